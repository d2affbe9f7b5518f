#pragma once

#include "foundation/TaskWorker.h"

#include <memory>

class StepOutput;

// Splits an OGM file into its video, sound and subtitle streams with ogmdemux, into the
// destination folder, under names that never replace a file already there.
class OgmProcess : public TaskWorker
{
    Q_OBJECT
public:
    OgmProcess(WorkerController* controller, QObject* parent = nullptr);
    ~OgmProcess() override;

    void startProcess(const QString& uid);
    const QString& filePath() const { return m_filePath; }

    // The skip options for the kinds not wanted ("110": video and sound wanted gives "-nt").
    static QStringList skipOptions(const QString& whatToExtract);
    // The names ogmdemux gives to what it writes after its base ("-v1.avi", "-a2.ogg" …).
    static QStringList streamSuffixes();

protected:
    void completeTask() override;

private:
    QString m_filePath;
    std::unique_ptr<StepOutput> m_output;
};
