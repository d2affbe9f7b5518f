#pragma once

#include "foundation/TaskWorker.h"

#include <memory>

class StepOutput;

// Copies one sound track of a video file out as it is, with the player's -dumpaudio, into
// "{destination} (audio).{extension}".
class ExtactAudioFfmpeg : public TaskWorker
{
    Q_OBJECT
public:
    ExtactAudioFfmpeg(WorkerController* controller, QObject* parent = nullptr);
    ~ExtactAudioFfmpeg() override;

    void startProcess(const QString& uid);

    // The player's stream number of the track: in an AVI the streams are numbered in the file
    // (the first sound track is 1); in an MPEG file the number is the stream's own id, which
    // only the player's probe tells (`ids`, in track order).
    static int playerStream(bool avi, int trackIndex, const QList<int>& ids);
    static QStringList playerArguments(const QString& input, const QString& output, int stream);

protected:
    void completeTask() override;
    QStringList expectedOutputs() const override;
    QString contentProblem() const override;

private:
    QString m_suffix;
    QString m_input;
    int m_track = 1; // from 1, in the order ffmpeg lists the tracks
    std::unique_ptr<StepOutput> m_output;
};
