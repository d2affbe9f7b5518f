#pragma once

#include "foundation/TaskWorker.h"
#include "workers/ChapterRange.h"
#include "workers/SoundApart.h"

#include <memory>
#include <optional>

class StepOutput;

// One audio track of a DVD title or a video file to an MP3 or AC3 file, in two stages: mencoder
// decodes it to PCM in a scratch file, then ffmpeg encodes that under the file's partial name,
// which takes its final name when it is complete. A DVD's track that tcprobe can cut (see
// SoundApart) is cut by it instead, from the range's first picture: the scratch file holds its
// frames, which ffmpeg encodes from that very picture on.
class AudioonlyProcess : public TaskWorker
{
    Q_OBJECT
public:
    // The values of the task's records, checked: nothing else reaches the command lines.
    struct Job
    {
        QString source;
        bool dvd = false;
        bool videoFile = false; // an AVI or MPEG file of the tools window ("avimpeg")
        qint64 title = 1;
        int aid = 128;
        qint64 gain = 0;
        QString what; // "0" the whole title, "1" a length, "2" chapters
        qint64 length = 0;
        QString chapters;
        QString codec; // "mp3" or "ac3"
        qint64 bitrate = 128;
        QString channels; // ffmpeg's "-ac": "1" or "2"
        QString destination;
        qint64 duration = 0; // seconds of sound to make: the reference of the progress
        // A DVD's chapter range: the title's marks, and where the range's edit list goes
        // (written by the caller with the text of ChapterRange::range).
        ChapterRange::Marks marks;
        QString editListPath;
    };

    AudioonlyProcess(WorkerController* controller, QObject* parent = nullptr);
    ~AudioonlyProcess() override;

    void startProcess(const QString& uid);
    void stopProcess() override; // the end of the running stage
    void userStop() override;    // the stop button: no further stage
    const QString& pathFile() const { return m_pathFile; }
    QString scratchPath() const;
    void removeScratch() const;

    // The records read as a job; nothing (and the reason naming the key) when a value is refused.
    static std::optional<Job> readJob(const QVariantMap& encodage, const QVariantMap& source,
                                      QString* problem);
    static QString stageOneCommand(const Job& job, const QString& scratch);
    static ChapterRange::Range chapterRange(const Job& job);
    static QString chapterOptions(const Job& job);
    static QStringList stageTwoArguments(const Job& job, const QString& scratch,
                                         const QString& output);
    // The same from the track's cut frames: laid on the picture's start (`cut`, what tcprobe
    // said of it), for `seconds` (0: all of them); `inFilm`: the sound is added to a film.
    static QStringList cutStageTwoArguments(const Job& job, const QString& scratch,
                                            const QString& output, const SoundApart::CutStart& cut,
                                            double seconds, bool inFilm);

protected:
    void handleChunk(const QString& text) override;
    void handleOutputEnded() override { stopProcess(); }
    QStringList expectedOutputs() const override;
    QString contentProblem() const override;

private:
    // The player's id of a video file's track; false (the task cancelled) when it has none.
    // Reads the title's chapter marks and writes the range's edit list; false when the task
    // was cancelled.
    bool prepareChapterRange(const QString& uid);
    bool mapVideoFileTrack();
    void startStageTwo();
    void endStageTwo();
    // Whether tcprobe cuts the track (m_track, m_seconds set then).
    bool prepareCut();
    bool inFilm() const; // a member of an encode's chain: its sound goes into the film

    QString m_idTaskSave;
    QString m_pathFile;
    Job m_job;
    int m_stage = 0;
    int m_sourceTrack = 1; // of a video file, from 1
    bool m_cut = false;    // tcprobe cuts the track
    SoundApart::Track m_track;
    double m_seconds = 0; // of sound to make (0: to the title's end)
    QString m_cutReport;
    std::unique_ptr<StepOutput> m_output;
};
