/*
 * Drives mencoder through a whole re-encode, as one task or as two chained passes, with a further
 * ffmpeg step when the sound is copied. startProcess checks the record, decides where this run
 * writes (m_written), builds the arguments and launches; completeTask either reports, starts the
 * ffmpeg step or finishes the output. m_pass, m_copySound and m_written together tell which step
 * is under way, so they must be set before the launch and m_written must move on with each step.
 * Both passes work under the second task's identifier, which gives them the same claim and the
 * same statistics file.
 */
#include "workers/ReencProcess.h"

#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/RecordFields.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/StepOutput.h"
#include "foundation/TaskStore.h"
#include "foundation/WorkerController.h"
#include "platform/ProcessorInfo.h"
#include "tools/MediaFacts.h"
#include "tools/ReencodeRules.h"
#include "workers/FilmCheck.h"
#include "workers/ParenthesisProgress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kRecord = QStringLiteral("encodage.plist");
const QString kAvi = QStringLiteral(".avi");
const QString kPicture = QStringLiteral(".picture.avi"); // the picture alone, before its sound
const QString kKey = QStringLiteral("reencode");
const QStringList kBinary{QStringLiteral("0"), QStringLiteral("1")};

// Anchors a pattern at both ends, so that "\d{1,4}:\d{1,4}" is not satisfied by a fragment of a
// longer text.
QRegularExpression whole(const char* pattern)
{
    return QRegularExpression(QStringLiteral("^") + QString::fromLatin1(pattern) +
                              QStringLiteral("$"));
}

// The encoder and its options for the codec of the table, with the pass's suffix.
QStringList videoEncoder(int codec, int bitrate, const QString& pass, bool severalProcessors)
{
    const QString rate = QString::number(bitrate);
    // Codecs 0 and 1 go through lavc, which spells the pass option "vpass"; xvid and x264 call it
    // "pass". Pass "2" thus gives ":vpass=2" for codec 1 and ":pass=2" for codec 3, while pass "0"
    // adds nothing. The suffix brings its own colon because it is glued to the end of the option
    // string.
    const bool lavc = codec <= 1;
    const QString suffix =
        pass == QLatin1String("0")
            ? QString()
            : (lavc ? QStringLiteral(":vpass=") : QStringLiteral(":pass=")) + pass;
    switch (codec) {
    case 0:
        return {QStringLiteral("lavc"), QStringLiteral("-lavcopts"),
                QStringLiteral("vcodec=msmpeg4:vbitrate=%1:keyint=75:vqmin=2:vqmax=4%2")
                    .arg(rate, suffix)};
    case 1:
        // The threads option stands in front with its own trailing colon, so leaving it out still
        // gives a well-formed string.
        return {
            QStringLiteral("lavc"), QStringLiteral("-lavcopts"),
            QStringLiteral("%1vcodec=mpeg4:vbitrate=%2:keyint=75:vmax_b_frames=2:v4mv:vqmin=2:"
                           "vqmax=4:vhq%3")
                .arg(severalProcessors ? QStringLiteral("threads=2:") : QString(), rate, suffix)};
    case 2:
        return {QStringLiteral("xvid"), QStringLiteral("-xvidencopts"),
                QStringLiteral("bitrate=%1:max_key_interval=75:max_bframes=0:vhq=3:me_quality=6%2")
                    .arg(rate, suffix)};
    // Reached for codec 3, the one remaining value that mencoderArguments accepts.
    default:
        return {QStringLiteral("x264"), QStringLiteral("-x264encopts"),
                QStringLiteral("bitrate=%1:cabac:deblock:frameref=3:subq=5%2").arg(rate, suffix)};
    }
}

} // namespace

ReencProcess::ReencProcess(WorkerController* controller, QObject* parent)
    : TaskWorker(controller, parent)
{}

ReencProcess::~ReencProcess() = default;

// A source of unknown length gives 0, as no size can be worked out. Otherwise 100 s at 1000 kbit/s
// of video and 128 of re-encoded sound give 100 x 1128 x 1000 / 8 = 14,100,000 bytes. With a
// copied sound and no known source bitrate, the same film counts 2 x 1000 + 448 = 2448 kbit/s, or
// 30,600,000 bytes. m_copySound must be settled before the call.
qint64 ReencProcess::expectedBytes(RecordFields& f, const QString& sourceDescription) const
{
    const MediaFacts::FfmpegInfo info = MediaFacts::parseFfmpeg(sourceDescription);
    if (!info.seconds)
        return 0;
    const QString audio = f.choice(QStringLiteral("processAudio"), {"0", "1", "2"});
    qint64 kilobits = f.integer(QStringLiteral("debitVideo"), 1, 50000);
    if (audio == QLatin1String("0"))
        kilobits += f.integer(QStringLiteral("debitAudio"), 8, 320);
    // A copied sound is about as large as in the source, and the picture is written twice: once
    // alone, once beside it.
    if (m_copySound)
        kilobits = 2 * kilobits + info.bitrate.value_or(448);
    return *info.seconds * kilobits * 1000 / 8;
}

// Reading goes on past a bad field, and ok() is asked once at the end, so a list built from bad
// values does not leave the method. A caller must check the fields before launching with the
// result.
QStringList ReencProcess::mencoderArguments(RecordFields& f, const Machine& machine,
                                            const QString& output)
{
    const QString source = f.path(QStringLiteral("fileToEnc"));
    const int bitrate = int(f.integer(QStringLiteral("debitVideo"), 1, 50000));
    const QString pass = f.choice(QStringLiteral("pass"), {"0", "1", "2"});
    const int codec = f.choice(QStringLiteral("codecVideo"), {"0", "1", "2", "3"}).toInt();
    const QString dimensions = f.matching(QStringLiteral("dimensions"), whole("\\d{1,4}:\\d{1,4}"));
    const QString bands =
        f.matching(QStringLiteral("bandesNoires"), whole(",expand=0:-\\d{1,4}:0:\\d{1,4}"), true);
    const bool deinterlace =
        f.choice(QStringLiteral("deinter"), kBinary, QStringLiteral("0")) == QLatin1String("1");
    const QString crop =
        f.matching(QStringLiteral("crop"), whole("crop=\\d{1,4}:\\d{1,4}:\\d{1,4}:\\d{1,4}"));
    const QString audio = f.choice(QStringLiteral("processAudio"), {"0", "1", "2"});
    QStringList arguments{source};
    arguments << ReencodeRules::sourceReading(source);
    arguments << QStringLiteral("-ovc");
    arguments << videoEncoder(codec, bitrate, pass, machine.severalProcessors);
    // Both passes have to name the same file here: the first writes the statistics that the second
    // reads.
    if (pass != QLatin1String("0"))
        arguments << QStringLiteral("-passlogfile") << machine.passLog;

    if (audio == QLatin1String("2")) {
        arguments << QStringLiteral("-nosound");
    } else {
        // The value itself is not used; the call is there for its range check.
        f.integer(QStringLiteral("pisteCount"), 0, 99);
        const int track = chosenTrack(f);
        if (audio == QLatin1String("1")) {
            // mencoder's copy of a sound read through libavformat gets a header that does not
            // time it (4 s of an MP3 for 12 s of picture, frames dropped to follow it): the
            // picture is made alone and ffmpeg puts the track beside it (soundCopyArguments).
            arguments << QStringLiteral("-nosound");
        } else {
            // The player's own id of the track, in the numbering of the reader the encoding uses.
            arguments << ReencodeRules::trackSelection(machine.sourceDescription, track);
            // canaux is an index into this table and not the mode itself: "2" gives mode=3. The
            // choice allows three values, one for each entry, so a value added there needs an
            // entry here.
            static const int modes[] = {0, 1, 3};
            const int mode = modes[f.choice(QStringLiteral("canaux"), {"0", "1", "2"}).toInt()];
            arguments << QStringLiteral("-oac") << QStringLiteral("mp3lame")
                      << QStringLiteral("-lameopts")
                      << QStringLiteral("br=%1:cbr:vol=%2:mode=%3")
                             .arg(f.integer(QStringLiteral("debitAudio"), 8, 320))
                             .arg(f.integer(QStringLiteral("gain"), 0, 10))
                             .arg(mode);
        }
    }
    // Every frame of the source is kept: by default mencoder drops and repeats frames to follow
    // the sound's clock, and a film lost its last fifth of a second so.
    arguments << QStringLiteral("-mc") << QStringLiteral("0") << QStringLiteral("-noskip");
    // Without a subtitle file -nosub is passed, which keeps mencoder from showing subtitles it
    // would pick up by itself.
    if (f.has(QStringLiteral("srtFile")))
        arguments << ReencodeRules::subtitleOptions(
            f.path(QStringLiteral("srtFile")),
            int(f.integer(QStringLiteral("subPos"), 0, 100, 100)),
            f.matching(QStringLiteral("subEnc"), whole("[A-Za-z0-9_.:-]{1,24}")));
    else
        arguments << QStringLiteral("-nosub");
    if (machine.noOpenDml)
        arguments << QStringLiteral("-noodml");
    arguments << QStringLiteral("-vf")
              << ReencodeRules::filterChain(deinterlace, crop, dimensions, bands)
              << QStringLiteral("-o") << output;
    return f.ok() ? arguments : QStringList();
}

// Input 0 is the picture and input 1 the source, whose sound streams ffmpeg counts from 0: track 2
// becomes "1:a:1". With -n ffmpeg gives up when the output exists, and with -nostdin it does not
// wait for an answer from the keyboard.
QStringList ReencProcess::soundCopyArguments(const QString& picture, const QString& source,
                                             int track, const QString& output)
{
    return {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
            QStringLiteral("-i"),           picture,
            QStringLiteral("-i"),           source,
            QStringLiteral("-map"),         QStringLiteral("0:v:0"),
            QStringLiteral("-map"),         QStringLiteral("1:a:%1").arg(track - 1),
            QStringLiteral("-c"),           QStringLiteral("copy"),
            QStringLiteral("-f"),           QStringLiteral("avi"),
            QStringLiteral("-n"),           output};
}

// In an MPEG, -127 gives -127 + 127 + 1 = 1, the first track. In an AVI the first track is stored
// as -126, and the extra 1 taken away leads to 1 again. An AVI with -127 comes out as 0, which
// startProcess refuses. The file kind is told from the extension alone, in either case.
int ReencProcess::chosenTrack(RecordFields& f)
{
    // Stored as the track's index with 127 taken away, 126 for an AVI (the stream numbers of the
    // player's own AVI reader).
    const bool avi =
        f.text(QStringLiteral("fileToEnc")).endsWith(QLatin1String(".avi"), Qt::CaseInsensitive);
    return int(f.integer(QStringLiteral("pisteNum"), -127, 8000)) + 127 - (avi ? 1 : 0) + 1;
}

QString ReencProcess::contentProblem() const
{
    FilmCheck::Expected expected;
    // m_soundTrack stays 0 when the record asks for no sound, so a silent film is expected to have
    // no track.
    expected.soundTracks = m_soundTrack > 0 ? 1 : 0;
    expected.source = m_source;
    expected.sourceTrack = m_soundTrack;
    return FilmCheck::problem(m_written, expected);
}

QStringList ReencProcess::expectedOutputs() const
{
    // The first pass writes to /dev/null and leaves no film to look for.
    return m_pass == QLatin1String("1") ? QStringList() : QStringList{m_written};
}

void ReencProcess::startProcess(const QString& uid)
{
    const QVariantMap record = TaskStore::readRecord(uid, kRecord);
    const QString source = record.value(QStringLiteral("fileToEnc")).toString();
    const QString destination = record.value(QStringLiteral("destination")).toString();
    // Here destination names the film to write, not a folder, so it is the parent that must exist.
    const QString folder = QFileInfo(destination).path();
    const bool sourceMissing = source.isEmpty() || !QFileInfo(source).isFile();
    const bool folderMissing = destination.isEmpty() || !QFileInfo(folder).isDir();
    if (sourceMissing || folderMissing) {
        QString erreur;
        if (sourceMissing)
            erreur = tr_key(QStringLiteral("encodingProcess1")).arg(QFileInfo(source).fileName());
        if (folderMissing)
            erreur = tr_key(QStringLiteral("encodingProcess2")).arg(erreur, folder);
        setErreur(erreur.trimmed());
        cancelWithErreur();
        return;
    }
    if (refuseUnwritable(folder))
        return;
    RecordFields fields(record, kRecord);
    // The pass is checked ahead of the other fields because the owner, the claim and the output
    // path below depend on it.
    m_pass = fields.choice(QStringLiteral("pass"), {"0", "1", "2"});
    if (refuseMalformed(fields))
        return;

    // The two passes share the claim of the second's folder: the second writes the very file
    // the first named.
    const QString owner = m_pass == QLatin1String("1") ? TaskStore::chainMember(uid, 2) : uid;
    m_output = std::make_unique<StepOutput>(owner, kKey);
    // The second pass relies on the name claimed by the first. Without that claim the chain is
    // broken, and the task stops instead of claiming a name of its own.
    if (m_pass == QLatin1String("2") && !m_output->isClaimed()) {
        setErreur(tr_key(QStringLiteral("encodingProcess5")));
        cancelWithErreur();
        return;
    }
    // The picture-only name is claimed along with the film's, since a copied sound needs both
    // files at once.
    m_output->claim(destination, {kAvi, kPicture});
    const QString final = m_output->finalPath(kAvi);
    TaskStore::writePreview(uid, final);
    if (m_pass == QLatin1String("1"))
        TaskStore::writePreview(owner, final);
    // The first pass only measures: its picture is not kept. A copied sound joins the picture
    // once that is made.
    m_copySound =
        m_pass != QLatin1String("1") &&
        fields.choice(QStringLiteral("processAudio"), {"0", "1", "2"}) == QLatin1String("1");
    // There are three targets: nothing kept for the first pass, the picture alone when a copied
    // sound will follow, and the film itself in the other cases.
    m_written = m_pass == QLatin1String("1") ? QStringLiteral("/dev/null")
                : m_copySound                ? m_output->partialPath(kPicture)
                                             : m_output->partialPath(kAvi);
    if (m_pass != QLatin1String("1"))
        m_output->removePartials();

    Machine machine;
    if (fields.choice(QStringLiteral("processAudio"), {"0", "1", "2"}) != QLatin1String("2")) {
        // Looking the track up before the encoding stops a record that asks for track 3 of a film
        // with two. A malformed number is left to refuseMalformed below, hence the ok() in the
        // test, so that it is not reported as a missing track.
        m_soundTrack = chosenTrack(fields);
        machine.sourceDescription = MediaFacts::ffmpegDescription(source);
        const int tracks = int(MediaFacts::playerAudioIds(machine.sourceDescription).size());
        if (fields.ok() && (m_soundTrack < 1 || m_soundTrack > tracks)) {
            setErreur(tr_key(QStringLiteral("reencProcess5"))
                          .arg(QFileInfo(source).fileName())
                          .arg(m_soundTrack)
                          .arg(tracks));
            cancelWithErreur();
            return;
        }
    }
    m_source = source;
    machine.severalProcessors = ProcessorInfo::hasSeveralProcessors();
    // An unset key leaves mencoder's default; a value other than 0 adds -noodml.
    machine.noOpenDml =
        Settings::exists(SettingsKeys::openDML) && Settings::integer(SettingsKeys::openDML) != 0;
    // mencoder runs in the folder of its statistics, which the queue made with the task.
    const QString statsFolder = TaskStore::taskFolder(owner);
    QDir().mkpath(statsFolder);
    machine.passLog = QDir(statsFolder).filePath(QStringLiteral("xvid-twopass.stats"));
    const QStringList arguments = mencoderArguments(fields, machine, m_written);
    // Most of the record is read for the first time inside mencoderArguments, so the fields are
    // checked again here. On a bad one the list is empty and must not be launched.
    if (refuseMalformed(fields))
        return;
    // The first pass needs no room for a film. For a silent one the description has not been
    // fetched yet, which is why it may still be empty here.
    if (m_pass != QLatin1String("1")) {
        if (machine.sourceDescription.isEmpty())
            machine.sourceDescription = MediaFacts::ffmpegDescription(source);
        if (refuseWithoutRoom(folder, expectedBytes(fields, machine.sourceDescription)))
            return;
    }
    m_controller->processStarted(1);
    ToolRun::Options options;
    options.workingFolder = statsFolder;
    launchDirect(MediaPrograms::mencoder(), arguments, options);
}

void ReencProcess::handleChunk(const QString& text)
{
    if (!m_controller)
        return;
    const auto percent = parenthesisPercent(text);
    if (!percent)
        return;
    bool ok = false;
    // " 3%" becomes 3, while a bracket holding something else is dropped: "(12)" yields "12)" and
    // "(default)" yields "def", neither of which is a number.
    const int p = percent->trimmed().remove(QLatin1Char('%')).toInt(&ok);
    if (!ok || p > 100)
        return;
    m_controller->updateStatus(tr_key(QStringLiteral("reencProcess3")).arg(p));
    m_controller->updateProgressBar(*percent);
}

// With a copied sound this runs twice: once after mencoder has made the picture, and again after
// ffmpeg has joined the track. Comparing m_written with the picture's path tells the two apart.
void ReencProcess::completeTask()
{
    // The first pass only measures: it has nothing to put in place.
    if (m_pass == QLatin1String("1")) {
        if (m_controller)
            reportEnd();
        return;
    }
    const QString picture = m_output->partialPath(kPicture);
    if (m_copySound && m_written == picture && m_controller && m_task && !m_task->stoppedByUser() &&
        !m_task->failed({picture})) {
        // The picture is made: ffmpeg lays the source's track beside it, every frame as it is.
        m_written = m_output->partialPath(kAvi);
        ToolRun::Options options;
        options.libraryEnvironment = false;
        launchDirect(MediaPrograms::ffmpeg(),
                     soundCopyArguments(picture, m_source, m_soundTrack, m_written), options);
        return;
    }
    // A stop or a failure before the sound joined leaves no picture without sound behind.
    if (m_copySound && m_written == picture) {
        // The failure is reported first, so the partial picture is still on disk while reportEnd
        // runs.
        if (m_task && m_task->failed({picture})) {
            reportEnd();
            m_output->removePartials();
            return;
        }
        m_output->removePartials();
        if (m_controller)
            reportEnd();
        return;
    }
    // By now the picture has been used, or was never made because mencoder wrote the film
    // directly; removing a file that does not exist does no harm. It goes before finishWithOutput
    // because its name belongs to the same claim as the film.
    QFile::remove(picture);
    finishWithOutput(*m_output);
}
