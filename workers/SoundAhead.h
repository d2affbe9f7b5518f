#pragma once

#include "foundation/ToolRun.h"
#include "workers/SoundApart.h"

#include <QObject>
#include <QString>
#include <QStringList>

// The sound of a second pass, made while the pass encodes its picture: cut from the title for
// as long as the first pass's picture lasts and encoded, at a lower priority than the encoders,
// so that it takes the time of a processor they leave idle. The pass then lays it beside its
// own picture if that picture is the very one the first pass made; otherwise it makes the sound
// again after the picture, as it does without this.
class SoundAhead : public QObject
{
    Q_OBJECT
public:
    struct Plan
    {
        SoundApart::Track track;
        SoundApart::Encoding encoding;
        double pictureSeconds = 0;
        QString cutFile;        // the track's frames cut from the title
        QString soundFile;      // the sound encoded from them, ready to be copied into the film
        int niceIncrement = 10; // below the encoders
    };

    explicit SoundAhead(QObject* parent = nullptr);
    ~SoundAhead() override; // stops what still runs; the files stay for removeFiles()

    void start(const Plan& plan);
    // A second reader of the source beside the encoder costs nothing on a hard disk; on a disc
    // in its drive it would make the drive seek between the two all along the pass.
    static bool readsBesideTheEncoder(const QString& source);
    const Plan& plan() const { return m_plan; }
    bool isDone() const { return m_done; }
    bool succeeded() const { return m_succeeded; }
    // The commands it ran, one a line, as a shell would take them.
    QStringList commands() const { return m_commands; }
    bool pause();
    bool resume();
    // Ends what runs; finished() is not emitted then.
    void stop();
    void removeFiles() const;
    // ffmpeg's arguments that encode the cut frames into the plan's sound file.
    static QStringList encodeArguments(const Plan& plan, const SoundApart::CutStart& start);

signals:
    void finished(bool succeeded);

private:
    void startCut();
    void onCutEnded();
    void onEncodeEnded();
    void run(const QString& program, const QStringList& arguments);
    void finish(bool succeeded);

    enum class Step
    {
        Cut,
        Encode
    };
    Plan m_plan;
    Step m_step = Step::Cut;
    ToolRun* m_run = nullptr; // the step that runs, or ran last
    QString m_cutReport;
    QStringList m_commands;
    bool m_done = false;
    bool m_succeeded = false;
    bool m_paused = false; // a step that starts meanwhile starts paused
};
