#include "workers/ExtactAudioFfmpeg.h"

#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/RecordFields.h"
#include "foundation/StepOutput.h"
#include "foundation/TaskStore.h"
#include "foundation/WorkerController.h"
#include "tools/MediaFacts.h"
#include "workers/FilmCheck.h"

#include <QFileInfo>
#include <QRegularExpression>

ExtactAudioFfmpeg::ExtactAudioFfmpeg(WorkerController* controller, QObject* parent)
    : TaskWorker(controller, parent)
{}

ExtactAudioFfmpeg::~ExtactAudioFfmpeg() = default;

int ExtactAudioFfmpeg::playerStream(bool avi, int trackIndex, const QList<int>& ids)
{
    if (avi)
        return trackIndex + 1;
    return ids.value(trackIndex, trackIndex);
}

QStringList ExtactAudioFfmpeg::playerArguments(const QString& input, const QString& output,
                                               int stream)
{
    return {input,  QStringLiteral("-dumpaudio"), QStringLiteral("-dumpfile"),
            output, QStringLiteral("-aid"),       QString::number(stream)};
}

QStringList ExtactAudioFfmpeg::expectedOutputs() const
{
    return {m_output->partialPath(m_suffix)};
}

void ExtactAudioFfmpeg::startProcess(const QString& uid)
{
    const QVariantMap encodage = TaskStore::readRecord(uid, QStringLiteral("encodage.plist"));
    const QVariantMap source = TaskStore::readRecord(uid, QStringLiteral("infoSource.plist"));
    const QString input = source.value(QStringLiteral("path")).toString();
    const QString destination = encodage.value(QStringLiteral("destination")).toString();
    const QString folder = destination.isEmpty() ? QString() : QFileInfo(destination).path();
    if (refuseMissing(input, QStringLiteral("audioonlyProcess1"), folder,
                      QStringLiteral("audioonlyProcess2")))
        return;
    RecordFields fields(encodage, QStringLiteral("encodage.plist"));
    // The track's index from 0, stored with 127 taken away (126 for an AVI).
    const bool avi = input.endsWith(QLatin1String(".avi"), Qt::CaseInsensitive);
    const int track =
        int(fields.integer(QStringLiteral("pisteToEnc"), -127, 8000)) + 127 - (avi ? 1 : 0);
    // A name's ending only: "mp3", "ac3" … never a path or a "???" of an unknown format.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,5}$"));
    const QString extension = fields.matching(QStringLiteral("extension"), plain);
    if (refuseMalformed(fields))
        return;
    // An MPEG file's tracks go by their stream ids, in the order ffmpeg lists them (the order
    // the workshop numbers them; the player may meet them in another).
    const QList<int> ids =
        avi ? QList<int>{} : MediaFacts::playerAudioIds(MediaFacts::ffmpegDescription(input));
    m_input = input;
    m_track = qMax(0, track) + 1;
    m_suffix = QStringLiteral(" (audio).") + extension;
    m_output = std::make_unique<StepOutput>(uid, QStringLiteral("extractAudio"));
    m_output->claim(destination, {m_suffix});
    m_output->removePartials();
    m_controller->processStarted(2);
    launchDirect(MediaPrograms::dmplayer(),
                 playerArguments(input, m_output->partialPath(m_suffix),
                                 playerStream(avi, qMax(0, track), ids)),
                 ToolRun::Options{});
    armWatchdogFor({input});
}

QString ExtactAudioFfmpeg::contentProblem() const
{
    FilmCheck::Expected expected;
    expected.picture = false;
    expected.soundTracks = 1;
    expected.source = m_input;
    expected.sourceTrack = m_track;
    return FilmCheck::problem(m_output->partialPath(m_suffix), expected);
}

void ExtactAudioFfmpeg::completeTask()
{
    // A track the player did not find leaves an empty file: that is a failure, not a sound.
    finishWithOutput(*m_output);
}
