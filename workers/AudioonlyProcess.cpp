/*
 * Takes one sound track from a DVD title, a VOB or a film file and encodes it to MP3 or AC3 in two
 * stages. startProcess turns the task's two records into m_job, checks it, then launches stage
 * one, which writes a scratch file: the raw track cut out through SoundApart when m_cut is set,
 * otherwise an AVI with PCM sound from mencoder. stopProcess moves from stage one to stage two,
 * where ffmpeg encodes the scratch file into a partial output, and then to the finish. m_stage and
 * m_cut decide which file is expected and how progress text is read.
 */
#include "workers/AudioonlyProcess.h"

#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/PropertyList.h"
#include "foundation/RecordFields.h"
#include "foundation/ScratchFolder.h"
#include "foundation/StepOutput.h"
#include "foundation/TaskStore.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkerController.h"
#include "platform/MediaFile.h"
#include "tools/MediaFacts.h"
#include "workers/FfmpegProgress.h"
#include "workers/FilmCheck.h"
#include "workers/MencoderProgress.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

AudioonlyProcess::AudioonlyProcess(WorkerController* controller, QObject* parent)
    : TaskWorker(controller, parent)
{}

AudioonlyProcess::~AudioonlyProcess()
{
    // Without an id startProcess has not run, and the scratch name would belong to no task.
    if (!m_idTaskSave.isEmpty())
        removeScratch();
}

void AudioonlyProcess::removeScratch() const
{
    SoundApart::removeCut(scratchPath());
}

QString AudioonlyProcess::scratchPath() const
{
    // The suffix depends on m_cut and m_track.playerId, so the same task has another scratch name
    // once these change. Whatever lies under the old name must be removed before they do.
    return ScratchFolder::filePath(
        QStringLiteral("tevanortmp%1").arg(m_idTaskSave) +
        (m_cut ? SoundApart::rawSuffix(m_track.playerId) : QStringLiteral(".avi")));
}

QStringList AudioonlyProcess::expectedOutputs() const
{
    return {m_stage == 1 ? scratchPath() : m_output->partialPath(QLatin1Char('.') + m_job.codec)};
}

std::optional<AudioonlyProcess::Job>
AudioonlyProcess::readJob(const QVariantMap& encodage, const QVariantMap& source, QString* problem)
{
    static const QRegularExpression chapters(QStringLiteral("[0-9]{1,3}-[0-9]{1,3}"));
    RecordFields s(source, QStringLiteral("infoSource.plist"));
    RecordFields e(encodage, QStringLiteral("encodage.plist"));
    Job job;
    job.source = s.path(QStringLiteral("path"));
    // A "Fichier vob" source sets neither dvd nor videoFile: it has no title number and its track
    // id is not mapped.
    const QString type = s.choice(QStringLiteral("type"), {"VIDEO_TS", "Fichier vob", "avimpeg"});
    job.dvd = type == QLatin1String("VIDEO_TS");
    job.videoFile = type == QLatin1String("avimpeg");
    if (job.dvd)
        job.title = s.integer(QStringLiteral("angleSelected"), 1, 99);
    const QString duree = s.text(QStringLiteral("duree"));
    if (!duree.isEmpty() && !duree.startsWith(QLatin1String("--")))
        job.duration = s.timeText(QStringLiteral("duree"));
    // The record holds the player's track id less 127, so 1 becomes 128 and -127 becomes 0. For a
    // video file the result is still an index, which mapVideoFileTrack turns into an id.
    job.aid = e.leadingNumber(QStringLiteral("pisteToEnc"), -127, 99) + 127;
    job.gain = e.integer(QStringLiteral("gain"), -100, 100, 0);
    job.what = e.choice(QStringLiteral("whathToEncode"), {"0", "1", "2"}, QStringLiteral("0"));
    // "1" takes the first timeToEnc seconds, so the length is also the duration. "2" takes
    // chapters, and timeToEnc is then their recorded duration, which may be 0 and gives way to the
    // marks' own length when they can be read.
    if (job.what == QLatin1String("1")) {
        job.length = e.integer(QStringLiteral("timeToEnc"), 1, 999 * 3600);
        job.duration = job.length;
    } else if (job.what == QLatin1String("2")) {
        job.duration = e.integer(QStringLiteral("timeToEnc"), 0, 999 * 3600);
        job.chapters = e.matching(QStringLiteral("chapterToEnc"), chapters);
    }
    job.codec = e.choice(QStringLiteral("codecAudio"), {"0", "1"}) == QLatin1String("0")
                    ? QStringLiteral("mp3")
                    : QStringLiteral("ac3");
    job.bitrate = e.integer(QStringLiteral("debitAudio"), 8, 640);
    // Just "2" means mono; "0", "1" and a missing value give two channels.
    job.channels = e.choice(QStringLiteral("canaux"), {"0", "1", "2"}, QStringLiteral("0")) ==
                           QLatin1String("2")
                       ? QStringLiteral("1")
                       : QStringLiteral("2");
    job.destination = e.path(QStringLiteral("destination"));
    // Both records are read to the end before this one check. When both have a problem, the
    // source's is the one reported.
    if (!s.ok() || !e.ok()) {
        if (problem)
            *problem = s.ok() ? e.problem() : s.problem();
        return std::nullopt;
    }
    return job;
}

ChapterRange::Range AudioonlyProcess::chapterRange(const Job& job)
{
    // "3-5" gives 3 and 5, the first and last chapters wanted.
    return ChapterRange::range(job.marks, job.chapters.section(QLatin1Char('-'), 0, 0).toInt(),
                               job.chapters.section(QLatin1Char('-'), 1, 1).toInt());
}

QString AudioonlyProcess::chapterOptions(const Job& job)
{
    // editListPath is set in prepareChapterRange alone, so a source that did not go through it,
    // such as a VOB, falls back to the player's own -chapter option even if its marks were read.
    const ChapterRange::Range range = chapterRange(job);
    // Without the disc's marks, the range as the player takes it.
    if (range.options.isEmpty() || job.editListPath.isEmpty())
        return QStringLiteral(" -chapter ") + job.chapters;
    return range.editList.isEmpty()
               ? range.options
               : range.options + ChapterRange::editListOptions(job.editListPath);
}

QString AudioonlyProcess::stageOneCommand(const Job& job, const QString& scratch)
{
    QString c = TextHelpers::shellQuote(MediaPrograms::mencoder());
    if (job.dvd)
        c += QStringLiteral(" dvd://%1 -dvd-device").arg(job.title);
    c += QLatin1Char(' ') + TextHelpers::shellQuote(job.source);
    // The sound is decoded to PCM so that stage two encodes it once. mencoder needs a video stream
    // in its output, and frameno keeps that to frame numbers instead of pictures.
    c += QStringLiteral(" -aid %1 -oac pcm -ovc frameno").arg(job.aid);
    // The default AC3 decoder drops a DVD's sound after its first damaged frame. (liba52 takes
    // down mencoder's own AVI reader: an AVI keeps the default.)
    const bool avi = job.source.endsWith(QLatin1String(".avi"), Qt::CaseInsensitive);
    // The comma that ends "a52," lets the player fall back on its other decoders when the track is
    // not AC3.
    if (job.dvd || (job.videoFile && !avi) ||
        job.source.endsWith(QLatin1String(".vob"), Qt::CaseInsensitive))
        c += QStringLiteral(" -ac a52,");
    // The volume filter counts in decibels, four to a gain step: a gain of 2 gives volume=8, and
    // -3 gives volume=-12.
    if (job.gain != 0)
        c += QStringLiteral(" -af volume=%1").arg(4 * job.gain);
    if (job.what == QLatin1String("1"))
        c += QStringLiteral(" -endpos ") + TextHelpers::secondsToTimeText(job.length);
    else if (job.what == QLatin1String("2"))
        c += chapterOptions(job);
    c += QStringLiteral(" -o ") + TextHelpers::shellQuote(scratch);
    return c;
}

QStringList AudioonlyProcess::stageTwoArguments(const Job& job, const QString& scratch,
                                                const QString& output)
{
    // Today's ffmpeg reads "-ab 192" as 192 bit/s: the unit goes with the number. The format is
    // named because the partial file's name does not end in it.
    return {QStringLiteral("-i"),
            scratch,
            QStringLiteral("-y"),
            QStringLiteral("-vn"),
            QStringLiteral("-acodec"),
            job.codec,
            QStringLiteral("-ab"),
            QString::number(job.bitrate) + QLatin1Char('k'),
            QStringLiteral("-ac"),
            job.channels,
            QStringLiteral("-f"),
            job.codec,
            output};
}

QStringList AudioonlyProcess::cutStageTwoArguments(const Job& job, const QString& scratch,
                                                   const QString& output,
                                                   const SoundApart::CutStart& cut, double seconds,
                                                   bool inFilm)
{
    // The gain is handed over as an amplitude factor, not in decibels: 5 steps are 20 dB, a factor
    // of 10, and -5 steps a factor of 0.1. A gain of 0 is passed as 0, not as the factor 1.
    SoundApart::Encoding encoding;
    encoding.codec = job.codec == QLatin1String("ac3") ? SoundApart::Encoding::Codec::Ac3
                                                       : SoundApart::Encoding::Codec::Mp3;
    encoding.kbps = int(job.bitrate);
    encoding.channels = job.channels.toInt();
    // Four decibels a step of the gain menu.
    encoding.gain = job.gain != 0 ? std::pow(10.0, 4.0 * double(job.gain) / 20.0) : 0;
    encoding.inAvi = inFilm;
    // ffmpeg applies an option to the file that follows it: the first -f names the raw format of
    // the scratch file, the last one that of the output.
    return QStringList{QStringLiteral("-nostdin"),
                       QStringLiteral("-f"),
                       SoundApart::rawFormat(job.aid),
                       QStringLiteral("-i"),
                       scratch,
                       QStringLiteral("-y")} +
           SoundApart::soundOptions(encoding, 0, cut.offsetMs, cut.rate, seconds) +
           QStringList{QStringLiteral("-f"), job.codec, output};
}

bool AudioonlyProcess::inFilm() const
{
    const int position = TaskStore::chainPosition(m_idTaskSave);
    return position == 3 || position == 5;
}

// Decides whether stage one can cut the track out instead of decoding it with mencoder, and fills
// m_track and m_seconds for the cut. m_seconds stays 0 when no length is set. After false,
// m_job.marks may already be read, and prepareChapterRange uses them again.
bool AudioonlyProcess::prepareCut()
{
    if (!m_job.dvd && !m_job.source.endsWith(QLatin1String(".vob"), Qt::CaseInsensitive))
        return false;
    m_track.source = m_job.source;
    m_track.disc = m_job.dvd;
    m_track.title = int(m_job.title);
    m_track.playerId = m_job.aid;
    m_track.chapter = 1;
    m_seconds = 0;
    if (m_job.what == QLatin1String("1"))
        m_seconds = double(m_job.length);
    if (m_job.what == QLatin1String("2")) {
        // A range whose marks cannot be read is the player's to take, as it takes the chapters.
        m_job.marks = ChapterRange::read(m_job.source, int(m_job.title));
        const ChapterRange::Range range = chapterRange(m_job);
        if (!m_job.dvd || range.options.isEmpty())
            return false;
        // The cut starts at the first chapter. A range that ends with the title sets no length, so
        // m_seconds stays 0; otherwise 90500 ms become 90.5 seconds.
        m_track.chapter = m_job.chapters.section(QLatin1Char('-'), 0, 0).toInt();
        if (!range.endsWithTitle)
            m_seconds = double(range.lengthMs) / 1000.0;
    }
    if (!SoundApart::canCut(m_track))
        return false;
    // The sound of a film goes with its picture, made before it: as long as it, from where it
    // starts.
    if (inFilm()) {
        // The picture's length replaces the one asked for, so that sound and picture end together.
        // If the span cannot be read, the earlier value stands.
        if (const auto picture = MediaFile::pictureSpan(m_job.destination + QStringLiteral(".avi")))
            m_seconds = picture->seconds();
        // The shift is read from a record beside the destination. A missing shiftMs counts as 0,
        // and a value beyond one second either way is held to it: 1500 becomes 1000.
        const QVariantMap first = PropertyList::readDictionary(
            QFileInfo(m_job.destination).path() + QStringLiteral("/firstPicture.plist"));
        m_track.pictureShiftMs =
            qBound(-1000.0, first.value(QStringLiteral("shiftMs")).toDouble(), 1000.0);
    }
    return true;
}

void AudioonlyProcess::startProcess(const QString& uid)
{
    m_idTaskSave = uid;
    // The id must be set first, as the scratch name is made from it.
    removeScratch();
    const QVariantMap encodage = TaskStore::readRecord(uid, QStringLiteral("encodage.plist"));
    const QVariantMap source = TaskStore::readRecord(uid, QStringLiteral("infoSource.plist"));
    QString problem;
    const std::optional<Job> job = readJob(encodage, source, &problem);
    if (!job) {
        setErreur(problem);
        cancelWithErreur();
        m_controller = nullptr;
        return;
    }
    m_job = *job;
    const QString folder = QFileInfo(m_job.destination).path();
    const bool inputMissing = !QFileInfo::exists(m_job.source);
    const bool folderMissing = !QFileInfo(folder).isDir();
    if (inputMissing || folderMissing) {
        // Both problems fit in one message: the second text takes the first as an argument. With
        // just the folder missing that argument is empty, hence the trimming.
        QString erreur;
        if (inputMissing)
            erreur = tr_key(QStringLiteral("audioonlyProcess1")).arg(m_job.source);
        if (folderMissing)
            erreur = tr_key(QStringLiteral("audioonlyProcess2")).arg(erreur, folder);
        setErreur(erreur.trimmed());
        cancelWithErreur();
        return;
    }
    if (refuseUnwritable(folder))
        return;
    // This must come before prepareCut, which copies m_job.aid into the track to cut.
    if (m_job.videoFile && !mapVideoFileTrack())
        return;
    m_cut = prepareCut();
    // Chapters of a DVD that cannot be cut go to mencoder, which needs its options and perhaps an
    // edit list on disk before the launch.
    if (!m_cut && m_job.dvd && m_job.what == QLatin1String("2") && !prepareChapterRange(uid))
        return;
    // Rounded up to whole seconds, 61.2 to 62, for the progress and the final check. With no
    // length known, the record's duration stays.
    if (m_cut && m_seconds > 0)
        m_job.duration = qint64(std::ceil(m_seconds));
    // Done again because prepareCut may have changed the scratch name: the first call went by the
    // earlier m_cut.
    removeScratch();
    m_output = std::make_unique<StepOutput>(uid, QStringLiteral("sound"));
    m_output->claim(m_job.destination, {QLatin1Char('.') + m_job.codec});
    m_output->removePartials();
    m_pathFile = m_output->finalPath(QLatin1Char('.') + m_job.codec);
    m_controller->processStarted(1);
    m_stage = 1;
    ToolRun::Options options;
    options.mergeErrors = false;
    if (m_cut) {
        // Stage two reads from this report where the cut began, so nothing of an earlier run may
        // remain in it.
        m_cutReport.clear();
        options.libraryEnvironment = false;
        launchDirect(MediaPrograms::tcprobe(),
                     SoundApart::cutArguments(m_track, scratchPath(), m_seconds), options);
        return;
    }
    launchShell(stageOneCommand(m_job, scratchPath()), options);
}

bool AudioonlyProcess::prepareChapterRange(const QString& uid)
{
    // Read once already where the sound could not be cut.
    if (!m_job.marks.isValid())
        m_job.marks = ChapterRange::read(m_job.source, int(m_job.title));
    m_job.editListPath = TaskStore::taskFilePath(uid, QStringLiteral("chapters.edl"));
    const ChapterRange::Range range = chapterRange(m_job);
    // Without usable marks, the recorded duration stays and chapterOptions passes the chapters to
    // the player as they are.
    if (range.options.isEmpty())
        return true;
    // Rounded to the nearest second: 90499 ms give 90, 90500 give 91.
    m_job.duration = (range.lengthMs + 500) / 1000;
    if (range.editList.isEmpty())
        return true;
    if (ChapterRange::writeEditList(m_job.editListPath, range.editList))
        return true;
    setErreur(tr_key(QStringLiteral("encodingProcess6")).arg(m_job.editListPath));
    cancelWithErreur();
    m_controller = nullptr;
    return false;
}

bool AudioonlyProcess::mapVideoFileTrack()
{
    // The record holds the track's index with 127 taken away (126 for an AVI, whose first track
    // is stream 1 of mencoder's own AVI reader). An MPEG file's tracks go by their stream ids,
    // in the order ffmpeg lists them.
    const bool avi = m_job.source.endsWith(QLatin1String(".avi"), Qt::CaseInsensitive);
    // m_sourceTrack counts from 1. An AVI's id already does; another file's index 0 becomes track
    // 1, whose stream id is then ids.at(0). It is kept apart from m_job.aid because contentProblem
    // needs the place, not the id.
    m_sourceTrack = m_job.aid + (avi ? 0 : 1);
    if (avi)
        return true;
    const QList<int> ids = MediaFacts::playerAudioIds(MediaFacts::ffmpegDescription(m_job.source));
    if (m_sourceTrack >= 1 && m_sourceTrack <= ids.size()) {
        m_job.aid = ids.at(m_sourceTrack - 1);
        return true;
    }
    setErreur(tr_key(QStringLiteral("reencProcess5"))
                  .arg(QFileInfo(m_job.source).fileName())
                  .arg(m_sourceTrack)
                  .arg(ids.size()));
    cancelWithErreur();
    m_controller = nullptr;
    return false;
}

// Checks the partial file, before it takes its final name, for one sound track of the expected
// duration and no picture. Only a video file is also compared with its source track.
QString AudioonlyProcess::contentProblem() const
{
    FilmCheck::Expected expected;
    expected.picture = false;
    expected.soundTracks = 1;
    expected.seconds = double(m_job.duration);
    if (m_job.videoFile) {
        expected.source = m_job.source;
        expected.sourceTrack = m_sourceTrack;
    }
    return FilmCheck::problem(m_output->partialPath(QLatin1Char('.') + m_job.codec), expected);
}

void AudioonlyProcess::handleChunk(const QString& text)
{
    if (!m_controller)
        return;
    const qint64 duration = m_job.duration;
    if (m_stage == 1 && m_cut) {
        // The text is gathered whole, even when it holds no progress, since startStageTwo looks
        // for the cut's start in it.
        m_cutReport += text;
        const std::optional<double> done = SoundApart::secondsWritten(text);
        if (!done)
            return;
        // 30 seconds of 120 show as 25.00; an unknown duration shows as 100 rather than dividing
        // by zero.
        const double percent = duration > 0 ? qMin(100.0, *done / double(duration) * 100.0) : 100.0;
        m_controller->updateProgressBar2(QString::number(percent, 'f', 2));
        m_controller->updateStatus(
            tr_key(QStringLiteral("encodingProcess7")).arg(percent, 0, 'f', 0));
        return;
    }
    if (m_stage == 1) {
        const auto progress = parseMencoderProgress(text, duration);
        if (!progress)
            return;
        m_controller->updateProgressBar2(QString::number(progress->percent, 'f', 2));
        m_controller->updateStatus(tr_key(QStringLiteral("audioonlyProcess3"))
                                       .arg(QString::number(progress->percent, 'f', 2),
                                            QString::number(int(progress->position)),
                                            QString::number(duration)));
        return;
    }
    const std::optional<qint64> seconds = parseFfmpegSeconds(text);
    if (!seconds)
        return;
    double percent = duration > 0 ? double(*seconds) / double(duration) * 100.0 : 100.0;
    if (percent > 100)
        percent = 100;
    m_controller->updateProgressBar2(QString::number(percent, 'f', 6));
    m_controller->updateStatus(tr_key(QStringLiteral("audioonlyProcess4"))
                                   .arg(QString::number(percent, 'f', 2), QString::number(*seconds),
                                        QString::number(duration)));
}

// Ends the stage in hand: after stage one it starts stage two or cancels the task, after stage two
// it finishes the output. A cleared m_controller means the task is already over, and nothing
// follows.
void AudioonlyProcess::stopProcess()
{
    disarmWatchdog();
    if (m_task)
        m_task->stop();
    if (!m_controller)
        return;
    if (m_stage == 1) {
        // Stage 2 on no sound would only hide what went wrong in stage 1.
        if (m_task && m_task->failed({scratchPath()})) {
            // The reason is asked for while the scratch file it is judged by still exists.
            const QString reason = m_task->failureReason({scratchPath()});
            removeScratch();
            WorkerController* controller = m_controller;
            // Cleared before the call, so that output or a stop that comes during or after it
            // finds the task over.
            m_controller = nullptr;
            controller->cancelTaskBecause(reason);
            return;
        }
        startStageTwo();
    } else {
        endStageTwo();
    }
}

void AudioonlyProcess::startStageTwo()
{
    m_controller->processStarted(1);
    // Set before the launch, because expectedOutputs and handleChunk go by it.
    m_stage = 2;
    ToolRun::Options options;
    options.libraryEnvironment = false;
    const QString output = m_output->partialPath(QLatin1Char('.') + m_job.codec);
    // The arguments must match what stage one wrote: raw sound needs its format and start given,
    // the AVI describes itself. A report without a start gives a default CutStart.
    launchDirect(MediaPrograms::ffmpeg(),
                 m_cut ? cutStageTwoArguments(
                             m_job, scratchPath(), output,
                             SoundApart::cutStart(m_cutReport).value_or(SoundApart::CutStart{}),
                             m_seconds, inFilm())
                       : stageTwoArguments(m_job, scratchPath(), output),
                 options);
}

void AudioonlyProcess::endStageTwo()
{
    removeScratch();
    QString final;
    finishWithOutput(*m_output, &final);
    // m_pathFile already holds the path planned in startProcess; it is replaced only when
    // finishing gives back a path.
    if (!final.isEmpty())
        m_pathFile = final;
}

void AudioonlyProcess::userStop()
{
    if (m_task) {
        // Signals are blocked before the stop, so that the tool's end does not lead on to the next
        // stage. The scratch file is removed after the tool has been told to stop, since it may
        // still be writing it.
        m_task->blockSignals(true); // drained and discarded
        m_task->stop();
    }
    removeScratch();
    WorkerController* controller = m_controller;
    m_controller = nullptr;
    if (controller)
        controller->processFinished(1);
}
