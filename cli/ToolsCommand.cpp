/*
 * Turns a command line into one queued task, or into an inspection or FourCC change made on the
 * spot. run() sorts the words into files and m_options, from which the tool methods read their
 * choices through value(), integer() and flag(). A queuing tool checks its files first, hands its
 * choices to TheToolsControl, then creates the task through inAFreeSecond(), and finish() prints
 * its uid and calls the runner when --run was given. Inspections are asynchronous, so a local
 * event loop waits for them before their figures are used. Exit status 2 means refused, 1 an
 * inspection or change that failed or did not end, 0 done.
 */
#include "cli/ToolsCommand.h"

#include "foundation/TaskStore.h"
#include "tools/ReencodeCrop.h"
#include "tools/ReencodeRules.h"
#include "tools/TheToolsControl.h"
#include "tools/Workshop.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <cstdio>

namespace {

// The flush matters when stdout goes to a pipe or a file, where it is buffered in blocks: without
// it, "Queued" could come out long after the queue has begun to run.
void out(const QString& text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Messages go to stderr with the program's name in front, so that the output of inspect --json on
// stdout stays plain JSON.
void err(const QString& text)
{
    std::fputs(qPrintable(QStringLiteral("tevanor3-cli: ") + text + QLatin1Char('\n')), stderr);
}

// Options that take a value; everything else that starts with "--" is a flag.
const QStringList kValued{QStringLiteral("-o"),        QStringLiteral("--at"),
                          QStringLiteral("--size"),    QStringLiteral("--bitrate"),
                          QStringLiteral("--rate"),    QStringLiteral("--track"),
                          QStringLiteral("--gain"),    QStringLiteral("--codec"),
                          QStringLiteral("--passes"),  QStringLiteral("--width"),
                          QStringLiteral("--height"),  QStringLiteral("--crop"),
                          QStringLiteral("--bands"),   QStringLiteral("--srt"),
                          QStringLiteral("--sub-pos"), QStringLiteral("--sub-charset"),
                          QStringLiteral("--audio"),   QStringLiteral("--audio-bitrate")};

// The caller starts the inspection first, so inspectionFinished has to arrive later, through this
// event loop: a signal sent before the connection is missed and the wait then lasts the full 60
// seconds. A timeout is not told apart from a finished inspection.
void waitForInspection(TheToolsControl& tools)
{
    QEventLoop loop;
    QObject::connect(&tools, &TheToolsControl::inspectionFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Tasks are named by the second they are made in: another program may have made one in this
// very second. The next second is then tried, a few times.
template <typename Make> TheToolsControl::Result inAFreeSecond(Make make)
{
    // Make is called again for each attempt, up to five times, so it must be repeatable and leave
    // nothing behind when it reports secondTaken.
    TheToolsControl::Result result;
    for (int attempt = 0; attempt < 5; ++attempt) {
        result = make();
        if (!result.secondTaken)
            return result;
        // Sleeps just to the start of the next second: at 12:00:05.250 that is 750 ms, and at
        // exactly .000 a whole second. The thread is blocked meanwhile and handles no events.
        QThread::msleep(1000 - QTime::currentTime().msec());
    }
    // Reached after five taken seconds: the last result goes back with secondTaken still set.
    return result;
}

// An empty path stays empty, because the callers test isEmpty() to know whether the option was
// given at all. Relative paths are resolved against the current directory.
QString absolute(const QString& path)
{
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

} // namespace

// This text goes with kValued and the dispatch in run(). An option that takes a value but is
// absent from kValued would be read as a flag, and its value as one more file.
const char* ToolsCommand::usage()
{
    return "usage: tevanor3-cli tools TOOL FILES [options] [--run]\n"
           "  cut FILE.avi (--at hh:mm:ss [--precise] | --size MB) [-o FOLDER]\n"
           "  join A.avi B.avi … -o OUT.avi [--cat] [--delete-inputs]\n"
           "  joinvob A.vob B.vob … -o OUT.vob [--delete-inputs]\n"
           "  repair FILE.avi [-o FOLDER] [--skip-start]\n"
           "  sound FILE [-o FOLDER] [--ac3] [--mono] [--bitrate KBIT] [--rate HZ]\n"
           "  addtrack VIDEO.avi SOUND.mp3|ac3 [-o FOLDER]\n"
           "  ogm FILE.ogm [-o FOLDER] [--no-video] [--no-audio] [--no-subtitles]\n"
           "  inspect FILE.avi|mpg|mpeg|mov [--json]   what the workshop shows of it\n"
           "  fourcc FILE.avi CODE                     change its FourCC (XVID, DIVX, DX50 …)\n"
           "  rebuild FILE.avi|mov [--video-only] [-o FOLDER]\n"
           "  reencode FILE.avi|mpg (--size MB | --bitrate KBIT) [--codec "
           "msmpeg4|mpeg4|xvid|h264]\n"
           "           [--passes 1|2] [--width W [--height H]] [--crop auto|none|L:R:T:B "
           "[--adapt]]\n"
           "           [--bands N] [--deinterlace] [--srt FILE.srt [--sub-pos 0-100]\n"
           "           [--sub-charset UTF-8|ISO-8859-1|CP1252…]] [--audio mp3|copy|none]\n"
           "           [--track N] [--audio-bitrate KBIT] [--gain 0-10] [--mono] [-o FOLDER]\n"
           "  extract-audio FILE.avi|mpg [--track N] [-o FOLDER]   a sound track as it is\n"
           "           [--mp3 [--bitrate KBIT] [--gain 0-10] [--mono]]   or encoded to MP3\n"
           "  reencode-audio FILE.avi [--track N] [--bitrate KBIT] [--gain 0-10] [--mono] [-o "
           "FOLDER]\n"
           "  --run   run the queue until it is done\n";
}

// Reads a number, or gives the fallback when the option is absent. ok is only ever lowered, never
// set back to true, so one flag can gather a whole series of reads: after "--gain abc" (0, ok
// false), a valid "--track 2" leaves it false. The caller sets it to true before the first read
// and must test it before relying on the numbers.
int ToolsCommand::integer(const QString& option, int fallback, bool& ok) const
{
    const QString text = value(option);
    bool read = true;
    const int n = text.isEmpty() ? fallback : text.toInt(&read);
    ok = ok && read;
    return n;
}

// m_options is a flat list in which a value directly follows its option. The first match counts,
// so "-o A -o B" gives A. An absent option gives an empty string, the same as an option given an
// empty value.
QString ToolsCommand::value(const QString& option) const
{
    const qsizetype at = m_options.indexOf(option);
    return at < 0 ? QString() : m_options.value(at + 1);
}

// Reads the words, then hands over to the tool. The result is the exit status of the program.
int ToolsCommand::run(const QStringList& arguments)
{
    const QString tool = arguments.value(0);
    // A help word wins wherever it stands, before anything is checked. With no tool at all the
    // usage is an error, on stderr with status 2; when asked for, it is an answer, on stdout with
    // status 0. "--help" alone counts as asked for, since it then stands in the tool's place.
    if (tool.isEmpty() || arguments.contains(QStringLiteral("--help")) ||
        arguments.contains(QStringLiteral("-h"))) {
        std::fputs(usage(), tool.isEmpty() ? stderr : stdout);
        return tool.isEmpty() ? 2 : 0;
    }
    QStringList files;
    // Starts at 1 because word 0 is the tool.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (kValued.contains(argument)) {
            if (i + 1 >= arguments.size()) {
                err(QStringLiteral("%1 needs a value").arg(argument));
                return 2;
            }
            // The next word is taken as the value whatever it looks like, and the increment keeps
            // the loop from reading it again as a file or a flag.
            m_options << argument << arguments.at(++i);
        } else if (argument.startsWith(QLatin1String("--"))) {
            m_options << argument;
        } else {
            // Anything not starting with "--" and not in kValued lands here, a word with a single
            // dash included. Whether the file exists is left to the tool.
            files << absolute(argument);
        }
    }
    // The workshop's two commands queue nothing.
    if (tool == QLatin1String("inspect"))
        return inspect(files);
    // The code comes from the words as typed, since files holds it already turned into an absolute
    // path: for "fourcc a.avi XVID", word 2 is XVID. Any other number of names leaves the code
    // empty, which fourcc() refuses.
    if (tool == QLatin1String("fourcc"))
        return fourcc(files.mid(0, 1), files.size() == 2 ? arguments.value(2) : QString());
    TheToolsControl tools;
    tools.setRemembersChoices(false);
    const QString folder = absolute(value(QStringLiteral("-o")));
    // For the two joins -o names the file to write, which need not exist yet; join() checks its
    // folder instead. For the other tools it is a folder and has to be there already.
    if (!folder.isEmpty() && tool != QLatin1String("join") && tool != QLatin1String("joinvob") &&
        !QFileInfo(folder).isDir()) {
        err(QStringLiteral("the folder %1 does not exist").arg(folder));
        return 2;
    }
    // Stays 2 when no branch takes the tool, so an unknown name fails like any other wrong use.
    int status = 2;
    if (tool == QLatin1String("cut"))
        status = cut(tools, files);
    else if (tool == QLatin1String("join"))
        status = join(tools, files, false);
    else if (tool == QLatin1String("joinvob"))
        status = join(tools, files, true);
    else if (tool == QLatin1String("repair"))
        status = repair(tools, files);
    else if (tool == QLatin1String("sound"))
        status = sound(tools, files);
    else if (tool == QLatin1String("addtrack"))
        status = addTrack(tools, files);
    else if (tool == QLatin1String("ogm"))
        status = ogm(tools, files);
    else if (tool == QLatin1String("reencode"))
        status = reencode(tools, files);
    else if (tool == QLatin1String("rebuild") || tool == QLatin1String("extract-audio") ||
             tool == QLatin1String("reencode-audio"))
        status = workshopTask(tools, tool, files);
    else
        err(QStringLiteral("unknown tool %1").arg(tool));
    return status;
}

namespace {

// One task queued, or the reason it was not, and the queue run when asked.
int finish(const TheToolsControl::Result& result, const QString& refusal, bool run,
           const ToolsCommand::QueueRunner& runner)
{
    // A reason given by the creator is more exact than the caller's general refusal, which is used
    // only when there is none.
    if (!result.created) {
        err(result.reason.isEmpty() ? refusal : result.reason);
        return 2;
    }
    out(QStringLiteral("Queued    %1").arg(result.uid));
    // With --run the exit status is the one the runner gives for this single task; without it,
    // queuing is already success.
    return run ? runner({result.uid}) : 0;
}

// Asks for exactly count files, neither fewer nor more, and says which one is missing. A folder
// does not pass, since isFile() is false for it.
bool oneExistingFile(const QStringList& files, int count)
{
    if (files.size() != count) {
        err(QStringLiteral("give %1 file(s)").arg(count));
        return false;
    }
    for (const QString& file : files) {
        if (!QFileInfo(file).isFile()) {
            err(QStringLiteral("the file %1 cannot be found").arg(file));
            return false;
        }
    }
    return true;
}

// One existing file of a kind the workshop takes; false when not, with the reason said.
bool oneWorkshopFile(const QStringList& files)
{
    if (!oneExistingFile(files, 1))
        return false;
    // The kind is tested only once the file is known to exist, so a mistyped name is reported as
    // missing rather than as the wrong kind.
    if (Workshop::accepts(files.first()))
        return true;
    err(QStringLiteral("the workshop takes AVI, MPEG and QuickTime files"));
    return false;
}

} // namespace

int ToolsCommand::cut(TheToolsControl& tools, const QStringList& files)
{
    if (!oneExistingFile(files, 1))
        return 2;
    if (!TheToolsControl::accepts(TheToolsControl::Panel::Cut, files.first())) {
        err(QStringLiteral("only AVI files can be cut"));
        return 2;
    }
    if (!value(QStringLiteral("-o")).isEmpty())
        tools.setCutFolder(absolute(value(QStringLiteral("-o"))));
    // The file's length and size come from this inspection, and both refusal texts below quote
    // them, so it has to be over before they are built.
    tools.inspectCutFile(files.first());
    waitForInspection(tools);
    const bool atTime = !value(QStringLiteral("--at")).isEmpty();
    bool sizeOk = true;
    const int size = value(QStringLiteral("--size")).toInt(&sizeOk);
    // Exactly one of the two must be given: the sides are equal when both or neither are. sizeOk
    // counts only without --at, because reading an absent --size also fails. "--at 00:10:00"
    // therefore passes with size 0, while "--size abc" is refused.
    if (atTime == !value(QStringLiteral("--size")).isEmpty() || (!atTime && !sizeOk)) {
        err(QStringLiteral("give --at hh:mm:ss or --size MB"));
        return 2;
    }
    if (atTime)
        tools.setMark(value(QStringLiteral("--at")));
    // Built before the attempt and used only if the task is refused without a reason of its own.
    const QString refusal =
        atTime ? QStringLiteral("the cut point must lie inside the film (%1)")
                     .arg(tools.cutFile().duree)
               : QStringLiteral("the piece size must be above 0 and below the file's %1")
                     .arg(tools.cutFile().sizeText);
    return finish(inAFreeSecond([&] {
                      return tools.createCutTask(atTime, flag(QStringLiteral("--precise")), size);
                  }),
                  refusal, flag(QStringLiteral("--run")), m_run);
}

int ToolsCommand::join(TheToolsControl& tools, const QStringList& files, bool vob)
{
    const QString output = absolute(value(QStringLiteral("-o")));
    // Only the folder part is checked: for /films/all.avi it is /films. The file itself may be
    // absent.
    if (output.isEmpty() || !QFileInfo(QFileInfo(output).path()).isDir()) {
        err(QStringLiteral("give the joined file with -o, in a folder that exists"));
        return 2;
    }
    // A result above 0 means files were turned away. One such file stops the whole join, rather
    // than leaving a gap in the result.
    if (tools.addToJoin(vob, files) > 0) {
        err(vob ? QStringLiteral("only VOB files that exist can be joined")
                : QStringLiteral("only AVI files that exist can be joined"));
        return 2;
    }
    tools.setJoinOutput(vob, output);
    const bool remove = flag(QStringLiteral("--delete-inputs"));
    // --cat has a meaning only for AVI files, so the VOB creator is not given it. The number of
    // files is not checked here; the refusal text covers a list that is too short.
    return finish(inAFreeSecond([&] {
                      return vob ? tools.createJoinVobTask(remove)
                                 : tools.createJoinTask(flag(QStringLiteral("--cat")), remove);
                  }),
                  QStringLiteral("give two files or more to join"), flag(QStringLiteral("--run")),
                  m_run);
}

int ToolsCommand::repair(TheToolsControl& tools, const QStringList& files)
{
    if (!oneExistingFile(files, 1))
        return 2;
    // The setter is also the test of the file's kind, so it comes before the folder is set and the
    // task made.
    if (!tools.setRepairFile(files.first())) {
        err(QStringLiteral("only AVI files can be repaired"));
        return 2;
    }
    if (!value(QStringLiteral("-o")).isEmpty())
        tools.setRepairFolder(absolute(value(QStringLiteral("-o"))));
    return finish(
        inAFreeSecond([&] { return tools.createRepairTask(flag(QStringLiteral("--skip-start"))); }),
        QString(), flag(QStringLiteral("--run")), m_run);
}

int ToolsCommand::sound(TheToolsControl& tools, const QStringList& files)
{
    if (!oneExistingFile(files, 1))
        return 2;
    // The kind is tested before the inspection, so a wrong file is refused at once instead of
    // after a wait of up to a minute.
    if (!TheToolsControl::accepts(TheToolsControl::Panel::Sound, files.first())) {
        err(QStringLiteral("only mp2, mp3, wma, ogg, ac3 and wav files can be converted"));
        return 2;
    }
    if (!value(QStringLiteral("-o")).isEmpty())
        tools.setSoundFolder(absolute(value(QStringLiteral("-o"))));
    tools.inspectSoundFile(files.first());
    waitForInspection(tools);
    // Read first because both defaults depend on it: 192 kbit/s at 48000 Hz for AC3, otherwise 128
    // kbit/s at 44100 Hz. A value that is no number becomes 0 and goes to createSoundTask()
    // unchecked here.
    const bool ac3 = flag(QStringLiteral("--ac3"));
    const int bitrate = value(QStringLiteral("--bitrate")).isEmpty()
                            ? (ac3 ? 192 : 128)
                            : value(QStringLiteral("--bitrate")).toInt();
    const int rate = value(QStringLiteral("--rate")).isEmpty()
                         ? (ac3 ? 48000 : 44100)
                         : value(QStringLiteral("--rate")).toInt();
    return finish(inAFreeSecond([&] {
                      return tools.createSoundTask(ac3, flag(QStringLiteral("--mono")), bitrate,
                                                   rate);
                  }),
                  QStringLiteral("the bitrate must be one of %1 (at most 320 for MP3), the rate "
                                 "one of %2")
                      .arg(TheToolsControl::soundBitrates().join(QLatin1Char(' ')),
                           TheToolsControl::soundRates().join(QLatin1Char(' '))),
                  flag(QStringLiteral("--run")), m_run);
}

int ToolsCommand::addTrack(TheToolsControl& tools, const QStringList& files)
{
    if (!oneExistingFile(files, 2))
        return 2;
    // The order of the files matters: the first is the video, the second the sound. If the video
    // is refused, the sound is not tried.
    if (!tools.setMuxVideo(files.at(0)) || !tools.setMuxAudio(files.at(1))) {
        err(QStringLiteral("give an AVI file, then an MP3 or AC3 file"));
        return 2;
    }
    if (!value(QStringLiteral("-o")).isEmpty())
        tools.setMuxFolder(absolute(value(QStringLiteral("-o"))));
    return finish(inAFreeSecond([&] { return tools.createMuxTask(); }), QString(),
                  flag(QStringLiteral("--run")), m_run);
}

int ToolsCommand::ogm(TheToolsControl& tools, const QStringList& files)
{
    if (!oneExistingFile(files, 1))
        return 2;
    if (!tools.setOgmFile(files.first())) {
        err(QStringLiteral("only OGM files can be demultiplexed"));
        return 2;
    }
    if (!value(QStringLiteral("-o")).isEmpty())
        tools.setOgmFolder(absolute(value(QStringLiteral("-o"))));
    // The options exclude, while the creator takes what to keep, hence the negations: with no
    // option, picture, sound and subtitles are all asked for.
    return finish(inAFreeSecond([&] {
                      return tools.createOgmTask(!flag(QStringLiteral("--no-video")),
                                                 !flag(QStringLiteral("--no-audio")),
                                                 !flag(QStringLiteral("--no-subtitles")));
                  }),
                  QString(), flag(QStringLiteral("--run")), m_run);
}

namespace {

// Connects before it starts the inspection, then waits at most 60 seconds. Both the signal and the
// timer merely end the loop, so the answer is read from the file's inspecting mark, which is still
// set if the time ran out.
bool inspected(Workshop& workshop, const QString& path)
{
    QEventLoop loop;
    QObject::connect(&workshop, &Workshop::inspectionFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    workshop.inspect(path);
    loop.exec();
    return !workshop.file().inspecting;
}

} // namespace

int ToolsCommand::inspect(const QStringList& files)
{
    if (!oneWorkshopFile(files))
        return 2;
    Workshop workshop;
    if (!inspected(workshop, files.first())) {
        err(QStringLiteral("the inspection of %1 did not end").arg(files.first()));
        return 1;
    }
    const Workshop::File& file = workshop.file();
    // A non-empty text is the reason the file is no film. It is tested before the details are
    // used, so no empty table is printed.
    if (const QString notAFilm = Workshop::notAFilm(file); !notAFilm.isEmpty()) {
        err(notAFilm);
        return 2;
    }
    const Workshop::Actions actions = Workshop::actionsFor(file.kind);
    const Workshop::Details details = Workshop::details(file);
    // A kind of file without the FourCC action shows dashes, in the JSON as well as in the text.
    const QString fourcc = actions.fourcc ? file.fourcc : QStringLiteral("----");
    if (flag(QStringLiteral("--json"))) {
        QJsonArray tracks;
        for (const Workshop::Track& track : details.tracks)
            tracks.append(QJsonObject{{"frequency", track.frequency},
                                      {"channels", track.channels},
                                      {"codec", track.codec},
                                      {"bitrate", track.bitrate},
                                      {"rateType", track.rateType}});
        const QJsonObject json{{"path", file.path},
                               {"name", file.name},
                               {"duration", file.duree},
                               {"seconds", file.seconds},
                               {"rate", file.rate},
                               {"dimensions", file.dim},
                               {"size", file.sizeText},
                               {"fourcc", fourcc},
                               {"frames", details.frameCount},
                               {"videoBitrate", details.videoBitrate},
                               {"videoCodec", details.videoCodec},
                               {"audioTracks", tracks}};
        // toJson() ends its text with a newline and out() adds another, so the text is trimmed
        // first.
        out(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented)).trimmed());
        return 0;
    }
    out(QStringLiteral("File      %1").arg(file.path));
    out(QStringLiteral("Duration  %1").arg(file.duree));
    out(QStringLiteral("Picture   %1, %2, %3").arg(file.dim, file.rate, details.videoCodec));
    out(QStringLiteral("Size      %1").arg(file.sizeText));
    out(QStringLiteral("FourCC    %1").arg(fourcc));
    out(QStringLiteral("Frames    %1").arg(details.frameCount));
    out(QStringLiteral("Bit rate  %1").arg(details.videoBitrate));
    // Tracks are numbered from 1, as --track counts them, so a number read here can be given to
    // the other tools.
    for (int i = 0; i < details.tracks.size(); ++i) {
        const Workshop::Track& track = details.tracks.at(i);
        // The five texts are put in by one arg() call, so a percent sign inside one of them is not
        // taken as a place to fill.
        out(QStringLiteral("Sound %1   %2, %3, %4, %5, %6")
                .arg(i + 1)
                .arg(track.codec, track.frequency, track.channels, track.bitrate, track.rateType));
    }
    if (details.tracks.isEmpty())
        out(QStringLiteral("Sound     none"));
    return 0;
}

// Changes the file itself, with no task and no queue. The code and the file's kind are checked
// before the inspection, which may take time.
int ToolsCommand::fourcc(const QStringList& files, const QString& code)
{
    if (code.isEmpty()) {
        err(QStringLiteral("give the file and the new FourCC"));
        return 2;
    }
    if (!oneExistingFile(files, 1))
        return 2;
    if (Workshop::kindOf(files.first()) != Workshop::Avi) {
        err(QStringLiteral("only an AVI file has a FourCC"));
        return 2;
    }
    if (!Workshop::isFourcc(code)) {
        err(QStringLiteral("a FourCC is four letters or digits, not %1").arg(code));
        return 2;
    }
    Workshop workshop;
    if (const int status = inspectFilm(workshop, files.first()))
        return status;
    // Copied now, because the last line reads the workshop's file again after the change to show
    // both codes.
    const QString before = workshop.file().fourcc;
    QEventLoop loop;
    bool changed = false;
    // Connected before the change starts so that the answer cannot be missed. The loop is the
    // receiver, so the connection ends with it and the captured locals are not used after they are
    // gone.
    QObject::connect(&workshop, &Workshop::fourccChanged, &loop, [&](bool ok) {
        changed = ok;
        loop.quit();
    });
    // Only a change that has started sends an answer; waiting after any other result would just
    // use up the minute.
    if (workshop.changeFourcc(code) != Workshop::Change::Started) {
        err(QStringLiteral("the FourCC of %1 cannot be changed").arg(files.first()));
        return 2;
    }
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    // changed is still false after a timeout too, so that case is reported here as a failure with
    // status 1.
    if (!changed) {
        err(QStringLiteral("the FourCC was not changed: %1").arg(workshop.lastFailure()));
        return 1;
    }
    out(QStringLiteral("FourCC    %1 -> %2").arg(before, workshop.file().fourcc));
    return 0;
}

// The destination of -o, then the file inspected as the panel does: 0, or the exit status.
int ToolsCommand::inspectForTask(TheToolsControl& tools, Workshop& workshop, const QString& file)
{
    if (!value(QStringLiteral("-o")).isEmpty())
        tools.setWorkshopFolder(absolute(value(QStringLiteral("-o"))));
    return inspectFilm(workshop, file);
}

// Gives 0 for a film, 1 when the inspection did not end in time and 2 when the file is no film.
// The message is already printed, so callers just return any status other than 0.
int ToolsCommand::inspectFilm(Workshop& workshop, const QString& file)
{
    if (!inspected(workshop, file)) {
        err(QStringLiteral("the inspection of %1 did not end").arg(file));
        return 1;
    }
    // A file with no picture is no film: said as such, not as a length or a track missing.
    if (const QString notAFilm = Workshop::notAFilm(workshop.file()); !notAFilm.isEmpty()) {
        err(notAFilm);
        return 2;
    }
    return 0;
}

// The workshop's tasks: the file inspected as the panel does, then the same creator.
int ToolsCommand::workshopTask(TheToolsControl& tools, const QString& tool,
                               const QStringList& files)
{
    if (!oneWorkshopFile(files))
        return 2;
    Workshop workshop;
    if (const int status = inspectForTask(tools, workshop, files.first()))
        return status;
    // A reference into the workshop, which therefore has to live until the task is made at the
    // end.
    const Workshop::File& file = workshop.file();
    const int tracks = int(Workshop::details(file).tracks.size());
    bool ok = true;
    const QString trackText = value(QStringLiteral("--track"));
    const int track = trackText.isEmpty() ? 1 : trackText.toInt(&ok);
    // With no sound track the default track 1 is already above the count of 0, so it is refused
    // here with a text of its own. With two tracks, --track 3 is refused. A rebuild works without
    // a sound track and skips this test.
    if (tool != QLatin1String("rebuild") && (!ok || track < 1 || track > tracks)) {
        err(tracks == 0 ? QStringLiteral("%1 has no sound track").arg(file.name)
                        : QStringLiteral("--track is a number from 1 to %1").arg(tracks));
        return 2;
    }
    // Each read through this lambda lowers the same ok, so one test after both reads catches a bad
    // number in either.
    const auto number = [this, &ok](const QString& option, int fallback) {
        return integer(option, fallback, ok);
    };
    const int bitrate = number(QStringLiteral("--bitrate"), 128);
    const int gain = number(QStringLiteral("--gain"), 0);
    if (!ok || bitrate < 8 || bitrate > 320 || gain < 0 || gain > 10) {
        err(QStringLiteral("--bitrate is from 8 to 320 kbit/s, --gain from 0 to 10"));
        return 2;
    }
    // Only an extraction encoded to MP3 is held to the list, of which the first nine bitrates
    // count. For the other tools the range above is enough: 100 passes for reencode-audio even if
    // it is not in the list.
    if (tool == QLatin1String("extract-audio") && flag(QStringLiteral("--mp3")) &&
        !TheToolsControl::soundBitrates().mid(0, 9).contains(QString::number(bitrate))) {
        err(QStringLiteral("--bitrate of an MP3 is one of %1")
                .arg(TheToolsControl::soundBitrates().mid(0, 9).join(QLatin1Char(' '))));
        return 2;
    }
    const QString refusal = QStringLiteral("%1 cannot be given to this tool").arg(file.name);
    // The --mp3 case has to be tested before the plain extraction, which would otherwise take it.
    // What is left at the end is reencode-audio, the only other tool run() sends here.
    return finish(inAFreeSecond([&] {
                      if (tool == QLatin1String("rebuild"))
                          return tools.createRebuildTask(file,
                                                         flag(QStringLiteral("--video-only")));
                      if (tool == QLatin1String("extract-audio") && flag(QStringLiteral("--mp3")))
                          return tools.createExtractAndEncodeAudioTask(
                              file, track, bitrate, gain, flag(QStringLiteral("--mono")));
                      if (tool == QLatin1String("extract-audio"))
                          return tools.createExtractAudioTask(file, track);
                      return tools.createReencAudioTask(file, track, bitrate, gain,
                                                        flag(QStringLiteral("--mono")));
                  }),
                  refusal, flag(QStringLiteral("--run")), m_run);
}

int ToolsCommand::reencode(TheToolsControl& tools, const QStringList& files)
{
    if (!oneExistingFile(files, 1))
        return 2;
    // The workshop accepts QuickTime files for its other tools, so that kind is excluded
    // separately.
    if (!Workshop::accepts(files.first()) ||
        Workshop::kindOf(files.first()) == Workshop::QuickTime) {
        err(QStringLiteral("AVI and MPEG files can be re-encoded"));
        return 2;
    }
    Workshop workshop;
    if (const int status = inspectForTask(tools, workshop, files.first()))
        return status;
    const Workshop::File& file = workshop.file();
    const Workshop::Details details = Workshop::details(file);
    bool ok = true;
    // All numbers share one ok. It is tested after the general options, again after --size and
    // again after --bitrate, since those two are read later.
    const auto number = [this, &ok](const QString& option, int fallback) {
        return integer(option, fallback, ok);
    };
    TheToolsControl::Reencode r;
    static const QStringList codecs{QStringLiteral("msmpeg4"), QStringLiteral("mpeg4"),
                                    QStringLiteral("xvid"), QStringLiteral("h264")};
    // The codec is passed on as its place in the list, so the order of the list must not change:
    // msmpeg4 is 0, and xvid, the default, is 2. An unknown name gives -1 and is refused further
    // down.
    r.codec = int(codecs.indexOf(value(QStringLiteral("--codec")).isEmpty()
                                     ? QStringLiteral("xvid")
                                     : value(QStringLiteral("--codec"))));
    const int passes = number(QStringLiteral("--passes"), 1);
    r.twoPasses = passes == 2;
    static const QStringList audios{QStringLiteral("mp3"), QStringLiteral("copy"),
                                    QStringLiteral("none")};
    // Again a place in the list: mp3 is 0, copy 1, none 2. The calculation by size below compares
    // with 1 and 2, so the order counts there as well.
    r.audio = int(audios.indexOf(value(QStringLiteral("--audio")).isEmpty()
                                     ? QStringLiteral("mp3")
                                     : value(QStringLiteral("--audio"))));
    r.track = number(QStringLiteral("--track"), 1);
    r.audioBitrate = number(QStringLiteral("--audio-bitrate"), 128);
    r.gain = number(QStringLiteral("--gain"), 0);
    r.channels = flag(QStringLiteral("--mono")) ? 2 : 0;
    r.band = number(QStringLiteral("--bands"), 0);
    r.deinterlace = flag(QStringLiteral("--deinterlace"));
    r.srt = absolute(value(QStringLiteral("--srt")));
    // The fallback is the value the Reencode structure starts with, so an absent option leaves it
    // unchanged.
    r.subPos = number(QStringLiteral("--sub-pos"), r.subPos);
    if (!value(QStringLiteral("--sub-charset")).isEmpty())
        r.subEnc = value(QStringLiteral("--sub-charset")).toUpper();
    const QSize picture = file.picture;
    const int width = number(QStringLiteral("--width"), picture.width());
    // A typed height wins. A width alone gets the height that follows the picture's ratio, and
    // with neither the picture keeps its own size.
    const int height = value(QStringLiteral("--height")).isEmpty()
                           ? (value(QStringLiteral("--width")).isEmpty()
                                  ? picture.height()
                                  : ReencodeRules::heightFollowingRatio(picture, width))
                           : number(QStringLiteral("--height"), 0);
    r.size = QSize(width, height);
    // The crop as the crop window takes it: typed (even, leaving a picture) or detected, and
    // the size adapted to it on request.
    ReencodeCrop crop(file);
    const QString cropText = value(QStringLiteral("--crop"));
    if (cropText == QLatin1String("auto")) {
        crop.detect(0);
    } else if (!cropText.isEmpty() && cropText != QLatin1String("none")) {
        const QStringList sides = cropText.split(QLatin1Char(':'));
        QList<int> m;
        // A side that is no number still adds a 0 to m, so m has as many entries as sides. Because
        // numbers is false unless there are four sides, the test below stops before m[3] could be
        // read from a shorter list: "8:8:0" is refused without touching it.
        bool numbers = sides.size() == 4;
        for (const QString& side : sides) {
            bool read = false;
            m << side.toInt(&read);
            numbers = numbers && read;
        }
        if (!numbers || !crop.setMargins({m[0], m[1], m[2], m[3]})) {
            err(QStringLiteral("--crop takes auto, none or LEFT:RIGHT:TOP:BOTTOM leaving a "
                               "picture of %1x%2")
                    .arg(picture.width())
                    .arg(picture.height()));
            return 2;
        }
    }
    // The size can be adapted only once the margins are known, so this follows the crop and comes
    // before the crop is applied to the choices.
    if (flag(QStringLiteral("--adapt")))
        r.size = crop.adaptedSize(r.size);
    crop.applyTo(r);
    // Gathers the refusals for everything read so far: text that is no number, the -1 of an
    // unknown codec or sound choice, and values out of range. "--passes 3" is caught here, as
    // r.twoPasses alone would show it as one pass.
    if (!ok || r.codec < 0 || r.audio < 0 || (passes != 1 && passes != 2) || r.gain < 0 ||
        r.gain > 10 || r.audioBitrate < 8 || r.audioBitrate > 320) {
        err(QStringLiteral("an option has a value this tool does not take (see --help)"));
        return 2;
    }
    const bool bySize = !value(QStringLiteral("--size")).isEmpty();
    // Equal when both or neither are given; the picture's bitrate needs exactly one source.
    if (bySize == !value(QStringLiteral("--bitrate")).isEmpty()) {
        err(QStringLiteral("give --size MB or --bitrate KBIT"));
        return 2;
    }
    if (bySize) {
        // The sound's share: what it will be once re-encoded, what it is when copied.
        int sound = r.audio == 2 ? 0 : r.audioBitrate;
        // For a copied track the figure is the text before the first space: "192 kbit/s" gives
        // 192. A track number outside the list gives an empty text, and then, as for any figure
        // that cannot be read, the value of --audio-bitrate stands in.
        if (r.audio == 1) {
            const QString kbps =
                details.tracks.value(r.track - 1).bitrate.section(QLatin1Char(' '), 0, 0);
            bool known = false;
            const int copied = kbps.toInt(&known);
            sound = known ? copied : sound;
        }
        const auto bitrate =
            ReencodeRules::bitrateForSize(number(QStringLiteral("--size"), 0), file.seconds, sound);
        // bitrateForSize() may give no value, so it is tested before it is dereferenced.
        if (!ok || !bitrate) {
            err(QStringLiteral("the length of %1 is not known: give --bitrate").arg(file.name));
            return 2;
        }
        r.bitrate = *bitrate;
    } else {
        r.bitrate = number(QStringLiteral("--bitrate"), 0);
    }
    // Tested again because --bitrate was read after the last check: "abc" lowers ok, and 0 is
    // below the least bitrate. It also covers a bitrate worked out from a size too small for the
    // sound.
    if (!ok || r.bitrate < 1) {
        err(QStringLiteral("the picture needs a bitrate of 1 kbit/s or more"));
        return 2;
    }
    const ReencodeCrop::Margins& m = crop.margins();
    // Shows what was worked out, as the bitrate, the height and the crop may not have been typed.
    // It is printed before the task is made, so it appears even if the task is then refused.
    out(QStringLiteral("Video     %1 kbit/s, %2x%3, crop %4:%5:%6:%7")
            .arg(r.bitrate)
            .arg(r.size.width())
            .arg(r.size.height())
            .arg(m.left)
            .arg(m.right)
            .arg(m.top)
            .arg(m.bottom));
    // The task may be tried several times with the same r, which is complete by now and is not
    // changed between attempts.
    return finish(inAFreeSecond([&] { return tools.createReencodeTask(file, r); }),
                  QStringLiteral("%1 cannot be re-encoded with these choices").arg(file.name),
                  flag(QStringLiteral("--run")), m_run);
}
