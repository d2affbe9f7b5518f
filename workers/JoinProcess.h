#pragma once

#include "foundation/TaskWorker.h"

#include <QTimer>
#include <memory>

class StepOutput;

// Joins AVI files with avimerge ("jointask"), following the growing output against the inputs'
// size, and deletes the inputs after a complete join when asked.
class JoinProcess : public TaskWorker
{
    Q_OBJECT
public:
    explicit JoinProcess(WorkerController* controller, QObject* parent = nullptr);
    ~JoinProcess() override;
    void startProcess(const QString& uid);
    const QString& pathFile() const { return m_pathFile; }

protected:
    void completeTask() override;
    QStringList expectedOutputs() const override { return {writtenFile()}; }
    // The file the program writes: the output's partial name.
    QString writtenFile() const;
    // How the kind is started, checked, and measured.
    virtual QString folderKey() const { return QStringLiteral("joinProcess1"); }
    virtual QString inputKey() const { return QStringLiteral("joinProcess2"); }
    virtual QString deleteKey() const { return QStringLiteral("delOthers"); }
    virtual bool byteWise() const { return false; }
    virtual void launchJoin();
    virtual void reportPercent(const QString& percent);

    QString m_idSaveTask;
    QString m_pathFile;
    QStringList m_filesToJoin;
    bool m_deleteFiles = false;
    QString m_finalName;                 // the name the film takes once its inputs are gone, or ""
    bool m_soundEndsWithPicture = false; // files encoded apart, such as a film's two halves
    QString m_suffix;                    // of the output: ".avi", ".vob"
    std::unique_ptr<StepOutput> m_output;

private:
    void measure();

    QTimer m_timer3;
    qint64 m_sizeToHave = 0;
};
