/*
 * Turns one sound file into an MP3 or AC3 file beside a destination folder. startProcess() checks
 * the task's record, claims an output name and launches ffmpeg on a partial file, or a shell line
 * that first decodes an Ogg to a scratch WAV. The tool's text then reaches handleChunk(), which
 * turns it into a percentage when the duration is known. contentProblem() describes the sound the
 * partial file must hold, and completeTask() drops the WAV and hands the output over. The methods
 * that use m_output need startProcess() to have claimed it first.
 */
#include "workers/SoundProcess.h"

#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/RecordFields.h"
#include "foundation/ScratchFolder.h"
#include "foundation/StepOutput.h"
#include "foundation/TaskStore.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkerController.h"
#include "workers/FfmpegProgress.h"
#include "workers/FilmCheck.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString kRecord = QStringLiteral("soundProcess.plist");

} // namespace

SoundProcess::SoundProcess(WorkerController* controller, QObject* parent)
    : TaskWorker(controller, parent)
{}

// Defined here because the header only forward-declares StepOutput, and unique_ptr needs the full
// type to delete it.
SoundProcess::~SoundProcess() = default;

// The uid in the name lets startProcess() and completeTask() find the same file, and keeps tasks
// of different uids apart.
QString SoundProcess::scratchWav(const QString& uid)
{
    return ScratchFolder::filePath(QStringLiteral("tn3tmp%1.wav").arg(uid));
}

// `input` is passed apart from s.input because an Ogg's encoder reads the decoded WAV. -y
// overwrites without a prompt, and -vn leaves out any picture the sound file carries.
QStringList SoundProcess::ffmpegArguments(const Settings& s, const QString& input,
                                          const QString& output)
{
    // Today's ffmpeg wants the bitrate's unit ("-ab 192k").
    return {QStringLiteral("-i"),
            input,
            QStringLiteral("-y"),
            QStringLiteral("-vn"),
            QStringLiteral("-acodec"),
            s.ac3 ? QStringLiteral("ac3") : QStringLiteral("mp3"),
            QStringLiteral("-ac"),
            s.mono ? QStringLiteral("1") : QStringLiteral("2"),
            QStringLiteral("-ar"),
            QString::number(s.rate),
            QStringLiteral("-ab"),
            QStringLiteral("%1k").arg(s.bitrate),
            output};
}

QString SoundProcess::oggCommand(const Settings& s, const QString& wav, const QString& output)
{
    // "-aofile" is gone from today's player: "-ao pcm:file=".
    const QString decode = QStringLiteral("%1 %2 -vo null -ao %3")
                               .arg(TextHelpers::shellQuote(MediaPrograms::dmplayer()),
                                    TextHelpers::shellQuote(s.input),
                                    TextHelpers::shellQuote(QStringLiteral("pcm:file=") + wav));
    // With && the encoder runs only if the player exits with 0.
    return decode + QStringLiteral(" && ") +
           TextHelpers::shellCommand(MediaPrograms::path(QStringLiteral("ffmpeg")),
                                     ffmpegArguments(s, wav, output));
}

// 45 s of 180 gives 25; 200 s of 180 is held at 100.
double SoundProcess::percent(qint64 seconds, qint64 total)
{
    if (total <= 0)
        return 0;
    return qMin(100.0, 100.0 * double(seconds) / double(total));
}

QStringList SoundProcess::expectedOutputs() const
{
    return {m_output->partialPath(m_suffix)};
}

void SoundProcess::startProcess(const QString& uid)
{
    m_uid = uid;
    const QVariantMap record = TaskStore::readRecord(uid, kRecord);
    const QString input = record.value(QStringLiteral("fileToEnc")).toString();
    const QString destination = record.value(QStringLiteral("destination")).toString();
    const bool inputMissing = input.isEmpty() || !QFileInfo(input).isFile();
    const bool folderMissing = destination.isEmpty() || !QFileInfo(destination).isDir();
    if (inputMissing || folderMissing) {
        // With both missing, the first message becomes part of the second, so one text gives both
        // reasons.
        QString erreur;
        if (inputMissing)
            erreur = tr_key(QStringLiteral("soundProcess1")).arg(input);
        if (folderMissing)
            erreur = tr_key(QStringLiteral("soundProcess2")).arg(erreur, destination);
        setErreur(erreur.trimmed());
        cancelWithErreur();
        return;
    }
    RecordFields fields(record, kRecord);
    Settings s;
    s.input = fields.path(QStringLiteral("fileToEnc"));
    // The value is dropped: the call is there so that `fields` checks this key too before
    // refuseMalformed().
    fields.path(QStringLiteral("destination"));
    s.ac3 = fields.integer(QStringLiteral("audioCodec"), 0, 9, 0) != 0;
    s.mono = fields.integer(QStringLiteral("audioCanal"), 0, 9, 0) != 0;
    s.bitrate = int(fields.integer(QStringLiteral("audioDebit"), 8, 640));
    s.rate = int(fields.integer(QStringLiteral("audioFreq"), 8000, 192000));
    const qint64 duree = fields.integer(QStringLiteral("duree"), 0, 999 * 3600, 0);
    // Leaves before any name is claimed or any file removed.
    if (refuseMalformed(fields))
        return;

    m_source = input;
    m_suffix = s.ac3 ? QStringLiteral(".ac3") : QStringLiteral(".mp3");
    m_output = std::make_unique<StepOutput>(uid, QStringLiteral("sound"));
    // "a.b.wav" gives the base "a.b(new)". Both parts go into one arg() call, so a "%2" in the
    // folder's name is not taken for a placeholder.
    m_output->claim(
        QStringLiteral("%1/%2(new)").arg(destination, QFileInfo(input).completeBaseName()),
        {m_suffix});
    m_output->removePartials();
    m_fileToCreate = m_output->finalPath(m_suffix);
    QFile::remove(scratchWav(uid));
    if (input.endsWith(QLatin1String("ogg"), Qt::CaseInsensitive)) {
        // No percentage for an Ogg, even when the record has a duration: -1 makes handleChunk()
        // ignore the output.
        m_dureeTotal = -1;
        m_controller->processStarted(2);
        launchShell(oggCommand(s, scratchWav(uid), m_output->partialPath(m_suffix)),
                    ToolRun::Options{});
        armWatchdogFor({input});
        return;
    }
    // A duration of 0 counts as unknown and is stored as -1.
    m_dureeTotal = duree > 0 ? duree : -1;
    m_controller->processStarted(m_dureeTotal > 0 ? 1 : 2);
    launchDirect(MediaPrograms::path(QStringLiteral("ffmpeg")),
                 ffmpegArguments(s, input, m_output->partialPath(m_suffix)), ToolRun::Options{});
    armWatchdogFor({input});
}

void SoundProcess::handleChunk(const QString& text)
{
    if (m_dureeTotal < 0 || !m_controller)
        return;
    const auto seconds = parseFfmpegSeconds(text);
    if (!seconds)
        return;
    m_controller->updateProgressBar2(QString::number(percent(*seconds, m_dureeTotal), 'f', 6));
}

QString SoundProcess::contentProblem() const
{
    FilmCheck::Expected expected;
    expected.picture = false;
    expected.soundTracks = 1;
    // An unknown duration, -1, is passed as 0 rather than as a negative length.
    expected.seconds = double(qMax<qint64>(0, m_dureeTotal));
    expected.source = m_source;
    return FilmCheck::problem(m_output->partialPath(m_suffix), expected);
}

void SoundProcess::completeTask()
{
    QFile::remove(scratchWav(m_uid));
    finishWithOutput(*m_output, &m_fileToCreate);
}
