/*
 * Runs one command of the terminal front end and turns its outcome into an exit status. The
 * arguments become EncodeOptions, the source is analysed by a TevanorControl, and the options are
 * then replayed on an EncodeSettingsModel, which yields the settings a JobCreator makes jobs from.
 * The names of those jobs go on to runQueue, which runs the queue through a QueueRun and picks out
 * the tasks that belong to the command. The list m_producedFiles is shared by the steps: each
 * QueueRun receives it and printSummary reads it at the end. The order counts: options and
 * destination are checked before the analysis, and the settings are read only once the analysis is
 * over.
 */
#include "cli/CliApplication.h"

#include "analysis/CropDetection.h"
#include "analysis/EncodeRules.h"
#include "analysis/EncodeSettingsModel.h"
#include "analysis/JobCreator.h"
#include "analysis/SourceProbe.h"
#include "analysis/TevanorControl.h"
#include "cli/QueueRun.h"
#include "cli/ToolsCommand.h"
#include "foundation/Localizer.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TaskState.h"
#include "foundation/TaskStore.h"
#include "foundation/TextHelpers.h"
#include "platform/InstanceMessage.h"
#include "platform/MediaFile.h"
#include "queue/TaskController.h"
#include "queue/Tn3TaskView.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// The status of a --run whose task was queued but is left to the program that runs the queue.
constexpr int kQueuedNotRun = 3;

// Goes to stdout with status 0 when help is asked for, and to stderr with status 2 when the
// command is missing or unknown.
const char* const kUsage =
    "usage: tevanor3-cli COMMAND [options]\n"
    "\n"
    "  analyse SOURCE [--title N] [--json]      describe a DVD (folder, .iso, drive) or a VOB\n"
    "  encode SOURCE -o DEST [options] [--run]  queue an encode of the source (and run it)\n"
    "  audio SOURCE -o DEST [--per-chapter] …   queue the extraction of its sound\n"
    "  subtitles SOURCE -o DEST --sub-track N   queue the extraction of a subtitle track\n"
    "  queue list | run | delete UID | restart UID | clean\n"
    "  tools cut|join|joinvob|repair|sound|addtrack|ogm FILES …  queue a tool's task\n"
    "\n"
    "tevanor3-cli COMMAND --help tells more. Exit status: 0 done, 1 a task failed, 2 refused,\n"
    "3 queued but not run (another program runs the queue: it will run the task).\n";

// The defaults told here are applied elsewhere, the 700 MB in settingsFor for example, so a change
// there has to be made here too.
const char* const kEncodeHelp =
    "usage: tevanor3-cli encode SOURCE -o DEST [options] [--run]\n"
    "  --title N  --angle N              title and camera angle (default: the longest title)\n"
    "  --codec divx3|divx4|xvid|h264     --quality 0|1|2   --passes 1|2\n"
    "  --size MB | --bitrate KBIT        target size (default 700) or video bitrate\n"
    "  --width W [--height H] --aspect 4:3|16:9|2.35|free   (default: automatic size)\n"
    "  --crop auto|none|L:R:T:B [--adapt] --deinterlace --denoise --sharpen V\n"
    "  --fps RATE --fourcc CODE\n"
    "  --audio encode|copy|none --audio-codec mp3|ac3 --audio-bitrate K --channels 0|1|2\n"
    "  --abr --gain N --track N --second-track N\n"
    "  --subtitles none|burn|extract --sub-track N --srt FILE\n"
    "  --chapters A-B | --length SECONDS|hh:mm:ss   (default: the whole title)\n"
    "  --cut-in-two --two-halves --recap --keep-source\n"
    "  --tasks 1|2                        tasks run at once (--two-halves runs two)\n"
    "  --run                              run the queue until it is done, with its progress\n";

// For results only; messages go through err, so that the output of --json can be piped and parsed.
void out(const QString& text)
{
    // qPrintable points into a temporary that lives until the end of this statement, so the
    // pointer must not be kept in a variable.
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    // Standard output is buffered in blocks when it is a pipe or a file; the flush lets a reader
    // see each line during a long run.
    std::fflush(stdout);
}

// Also handed to QueueRun as the function it reports with, so its signature has to stay a plain
// QString.
void err(const QString& text)
{
    std::fputs(qPrintable(QStringLiteral("tevanor3-cli: ") + text + QLatin1Char('\n')), stderr);
}

// Looks at the whole list, so "encode film.vob --help" works as well as "encode --help", and the
// other options are then not even parsed.
bool helpAsked(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"));
}

// Waits in the event loop until `done` holds (or the timeout). It is looked at twenty times a
// second, and at once whenever `source` emits one of `wakes`: a caller that knows the signals of
// the end is not kept up to a tick late.
template <typename Predicate, typename Source = QObject, typename... Wakes>
void waitFor(Predicate done, int timeoutMs, const Source* source = nullptr, Wakes... wakes)
{
    QEventLoop loop;
    // Shared by the tick and the wake signals; looking once too often does no harm, since it only
    // asks the loop to quit when the condition holds.
    const auto look = [&] {
        if (done())
            loop.quit();
    };
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, look);
    tick.start(50);
    // Queued, so the condition is looked at once control is back in the loop and not in the middle
    // of the emission, when the sender may not have updated its state yet. The loop is the
    // receiver, so the connections end with it.
    if (source)
        (QObject::connect(source, wakes, &loop, look, Qt::QueuedConnection), ...);
    // A timeout ends the wait just as success does and nothing is returned: the caller has to
    // check afterwards what was reached.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // A quit asked before exec has no effect on the loop, so a condition that holds already must
    // keep it from being entered.
    if (!done())
        loop.exec();
}

// A task of this second's name is there, or one of its members (a sound per chapter is named
// after it).
bool secondTaken(const QString& uid)
{
    // Every name starts with the empty string: without this test an empty uid would count as taken
    // as soon as the store holds one task.
    if (uid.isEmpty())
        return false;
    const QStringList tasks = TaskStore::listTasks();
    return std::any_of(tasks.begin(), tasks.end(),
                       [&uid](const QString& task) { return task.startsWith(uid); });
}

// Sleeps for what is left of the second: at 250 ms past it, 750 ms; exactly on it, the full 1000.
// The thread is blocked meanwhile and handles no events.
void waitForTheNextSecond()
{
    QThread::msleep(1000 - QTime::currentTime().msec());
}

// Jobs are named by the second they are made in: another program, or the command before this
// one, may have made one in this very second. The job is made in the next free second, trying a
// few. (A job per chapter would otherwise leave out the chapters already there.)
template <typename Make> JobCreator::Result inAFreeSecond(Make make)
{
    JobCreator::Result result;
    // Both reasons to wait use up an attempt, so the whole takes about five seconds at most, apart
    // from the time spent in make.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (secondTaken(TaskStore::newUid())) {
            waitForTheNextSecond();
            continue;
        }
        result = make();
        // Only a refusal without any error text, whose name is now in the store, is tried again:
        // someone else took the second between the look and the making. An error that is spelled
        // out would come back the same, so it is returned at once.
        if (result.created || !result.errors.isEmpty() || !secondTaken(result.uid))
            return result;
        waitForTheNextSecond();
    }
    // All attempts are used up: this is the last refusal, or the result as it was constructed if
    // each second was taken before make could be called.
    return result;
}

// Returns the position in the menu, which is what the model takes, not the number of the track; -1
// when there is none. With equal numbers the first entry wins.
int findTrack(const QStringList& menu, int number)
{
    // This pass goes through the whole menu before the next one starts, so a number standing in a
    // title itself wins over the same number in another track's label.
    for (int i = 0; i < menu.size(); ++i) {
        if (static_cast<int>(TextHelpers::leadingNumber(menu[i])) == number)
            return i;
    }
    // The number the track is shown with ("1-German (MPEG)") where its title has the player's.
    for (int i = 0; i < menu.size(); ++i) {
        if (static_cast<int>(TextHelpers::leadingNumber(SourceProbe::trackLabel(menu[i]))) ==
            number)
            return i;
    }
    return -1;
}

// A targetMb of 0 means that no size was aimed at, and leaves out the percentage.
QString describeFile(const QString& path, int targetMb)
{
    const qint64 bytes = QFileInfo(path).size();
    // Both values go into one arg call, which replaces them together: with chained calls a "%2"
    // inside the path would be taken for the place of the size. The later parts are appended for
    // the same effect.
    QString line =
        QStringLiteral("  %1  %2 MB").arg(path, QString::number(bytes / 1048576.0, 'f', 2));
    // A VobSub index or a subtitle text is no film: its size says it all.
    const auto description = MediaFile::describe(path);
    if (description && !description->streams.isEmpty()) {
        line += QStringLiteral("  %1").arg(
            TextHelpers::secondsToTimeText(qRound64(description->duration)));
        line += QStringLiteral("  ") + description->streams.join(QStringLiteral(", "));
    }
    // A MB is 1048576 bytes here as above: a file of 367001600 bytes is 350.00 MB, and 50.0 % of
    // the 700 MB aimed at.
    if (targetMb > 0)
        line += QStringLiteral("  (%1 % of the %2 MB aimed at)")
                    .arg(100.0 * bytes / (targetMb * 1048576.0), 0, 'f', 1)
                    .arg(targetMb);
    return line;
}

} // namespace

int CliApplication::run(const QStringList& arguments)
{
    // Without arguments value(0) is an empty string and mid(1) an empty list, so no comparison
    // below matches and the usage is printed with status 2.
    const QString command = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    TaskController::writePlayerKeys();
    // Done ahead of every command, as the steps that follow list the store and put jobs into it.
    TaskStore::createFolders();
    if (command == QLatin1String("analyse") || command == QLatin1String("analyze"))
        return analyse(rest);
    // The window open on this store shows at once what was queued here (and runs it, when its
    // queue runs: it then holds the queue's lock, and this front end does not run it).
    const auto told = [](int exitCode) {
        // The exit code is an argument, so the command has ended before the message leaves; with
        // --run that is after the whole run. It is sent whatever the status, also after a refusal
        // or a help text.
        InstanceMessage::send({QString::fromLatin1(InstanceMessage::tasksMarker())}, 1000);
        return exitCode;
    };
    if (command == QLatin1String("encode"))
        return told(encode(rest));
    if (command == QLatin1String("audio"))
        return told(audio(rest));
    if (command == QLatin1String("subtitles"))
        return told(subtitles(rest));
    // Not wrapped in told: these actions work on tasks that are in the store already and queue no
    // new one.
    if (command == QLatin1String("queue"))
        return queue(rest);
    if (command == QLatin1String("tools"))
        return told(
            ToolsCommand([this](const QStringList& jobs) { return runQueue(jobs, 0); }).run(rest));
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::fputs(kUsage, stderr);
    return 2;
}

// On true, control holds the record of the title that was asked for; on false the reason has been
// printed. The event loop runs in here, so signals of other objects, a queue opened by encode for
// instance, are delivered meanwhile.
bool CliApplication::analyseSource(TevanorControl& control, const EncodeOptions& options)
{
    QString message;
    bool failed = false;
    QObject::connect(&control, &TevanorControl::alertRequested,
                     [&](const QString& key, const QString& info) {
                         message = tr_key(key) + QLatin1Char(' ') + tr_key(info);
                     });
    // Printed at once instead of being kept in message: the analysis is still to come, and the
    // user should know why nothing happens.
    QObject::connect(&control, &TevanorControl::analysisWaiting,
                     [](const QString& holder) { err(holder); });
    QObject::connect(&control, &TevanorControl::analysisFailed,
                     [&](const QString& key, const QString& info, bool) {
                         message = tr_key(key) + QLatin1Char(' ') + tr_key(info);
                         // Ends the wait below through the predicate, and tells a failure from an
                         // analysis that simply is no longer in progress.
                         failed = true;
                     });
    const QString source = QFileInfo(options.source).absoluteFilePath();
    if (!QFileInfo::exists(source)) {
        err(QStringLiteral("%1: no such file or folder").arg(options.source));
        return false;
    }
    // Has to come before analyseFile, since the detection runs beside the probes. With "none" or
    // margins given by hand no detection is needed.
    control.setDetectsBorders(options.crop == QLatin1String("auto"));
    switch (control.analyseFile(QDir::cleanPath(source))) {
    case TevanorControl::Acceptance::Started:
        break;
    case TevanorControl::Acceptance::Refused:
        err(QStringLiteral(
                "%1 is neither a DVD (a VIDEO_TS folder or a folder holding one, an .iso image, a "
                "drive) nor a .vob file")
                .arg(options.source));
        return false;
    // For any other answer the text is the one that alertRequested left in message during the
    // call.
    default:
        err(message);
        return false;
    }
    const auto analysed = [&] {
        return !control.analyseInProgress() || failed;
    };
    // Up to ten minutes for each analysis. The two signals only shorten the wait; the predicate
    // decides.
    waitFor(analysed, 600000, &control, &TevanorControl::analysisFinished,
            &TevanorControl::analysisFailed);
    // The end of the wait is no proof of success, so the record is looked at too. Without a
    // message from the analysis a general sentence is printed.
    if (failed || control.sourceRecord().isEmpty()) {
        err(message.isEmpty() ? QStringLiteral("the analysis of %1 failed").arg(options.source)
                              : message);
        return false;
    }
    // The first analysis picks a title by itself; a second one is needed only when --title names
    // another.
    const int chosen = control.sourceRecord().value(QStringLiteral("angleSelected")).toInt();
    if (options.title > 0 && options.title != chosen) {
        const qsizetype titles = control.titleTimes().size();
        // With three titles, --title 4 is refused here without a second analysis. An empty list of
        // titles says nothing about their number, so the title is then simply tried.
        if (titles > 0 && options.title > titles) {
            err(QStringLiteral("%1 has %2 title(s): there is no title %3")
                    .arg(options.source)
                    .arg(titles)
                    .arg(options.title));
            return false;
        }
        control.changeAngle(options.title);
        waitFor(analysed, 600000, &control, &TevanorControl::analysisFinished,
                &TevanorControl::analysisFailed);
        // The record is compared as well, because a change that did not take place without a
        // failure being signalled would leave the first title selected, and the wrong one would be
        // encoded.
        if (failed || control.sourceRecord().value(QStringLiteral("angleSelected")).toInt() !=
                          options.title) {
            err(QStringLiteral("title %1 cannot be analysed").arg(options.title));
            return false;
        }
    }
    return true;
}

// Describes the source and queues nothing. The status is 0 or 2, as no task is run that could
// fail.
int CliApplication::analyse(const QStringList& arguments)
{
    if (helpAsked(arguments)) {
        out(QStringLiteral("usage: tevanor3-cli analyse SOURCE [--title N] [--json]"));
        return 0;
    }
    EncodeOptions options;
    QString error;
    if (!options.parse(arguments, error)) {
        err(error);
        return 2;
    }
    // The analysis always says the borders it finds: their detection runs beside the probes,
    // whatever crop an encode's option would choose.
    options.crop = QStringLiteral("auto");
    TevanorControl control;
    control.setTakesStill(false); // a terminal shows no picture, and no job is made here
    if (!analyseSource(control, options))
        return 2;
    const QVariantMap record = control.sourceRecord();
    const CropDetection::Margins crop = CropDetection::detect(record, 0, control.bordersReport());
    const QSize size =
        EncodeRules::sourceSize(record.value(QStringLiteral("dimensions")).toString());
    // Written as width:height:x:y of the picture that remains, not as the LEFT:RIGHT:TOP:BOTTOM
    // that --crop takes. For 720x576 with margins of 8 left and right and 72 above and below it
    // gives 704:432:8:72.
    const QString cropText = QStringLiteral("%1:%2:%3:%4")
                                 .arg(size.width() - crop.left - crop.right)
                                 .arg(size.height() - crop.top - crop.bottom)
                                 .arg(crop.left)
                                 .arg(crop.top);
    // Returns before the readable lines, so that stdout holds one JSON document and nothing else.
    // Angles are given as a count, while titles, chapters and tracks are lists.
    if (options.json) {
        QJsonObject json;
        json.insert("path", record.value("path").toString());
        json.insert("type", record.value("type").toString());
        json.insert("titles", QJsonArray::fromStringList(control.titleTimes()));
        json.insert("title", record.value("angleSelected").toString().toInt());
        json.insert("duration", record.value("duree").toString());
        json.insert("angles", control.angleMenu().size());
        json.insert("chapters", QJsonArray::fromStringList(control.chapterTimes()));
        json.insert("audio",
                    QJsonArray::fromStringList(SourceProbe::trackLabels(control.audioMenu())));
        json.insert("subtitles", QJsonArray::fromStringList(control.subtitleMenu()));
        json.insert("size", record.value("dimensions").toString());
        json.insert("framerate", record.value("framerate").toString());
        json.insert("aspect", record.value("ratio").toString());
        json.insert("crop", cropText);
        out(QString::fromUtf8(QJsonDocument(json).toJson()));
        return 0;
    }
    out(QStringLiteral("Source    %1 (%2)")
            .arg(record.value("path").toString(), record.value("type").toString()));
    const QStringList titles = record.value("titlesTimes").toStringList();
    // Titles are shown counted from 1, as --title takes them and angleSelected stores them; the
    // list itself counts from 0.
    for (int i = 0; i < titles.size(); ++i)
        out(QStringLiteral("Title %1   %2%3")
                .arg(i + 1)
                .arg(titles[i], i + 1 == record.value("angleSelected").toInt()
                                    ? QStringLiteral("   <- chosen")
                                    : QString()));
    out(QStringLiteral("Duration  %1").arg(record.value("duree").toString()));
    out(QStringLiteral("Angles    %1").arg(control.angleMenu().size()));
    const QStringList chapters = control.chapterTimes();
    for (int i = 0; i < chapters.size(); ++i)
        out(QStringLiteral("Chapter %1 %2").arg(i + 1).arg(chapters[i]));
    // Each track as the window names it; --track takes the number it is shown with.
    out(QStringLiteral("Audio     %1")
            .arg(SourceProbe::trackLabels(control.audioMenu()).join(QStringLiteral(", "))));
    out(QStringLiteral("Subtitles %1").arg(control.subtitleMenu().join(QStringLiteral(", "))));
    out(QStringLiteral("Picture   %1, %2, %3")
            .arg(record.value("dimensions").toString(), record.value("framerate").toString(),
                 record.value("ratio").toString()));
    out(QStringLiteral("Crop      %1").arg(cropText));
    return 0;
}

// Returns false with the reason in error, or true with s and source filled. Options that were not
// given leave the model's own value, except where a default is written out below. The order of the
// steps matters, since later edits depend on what earlier ones set.
bool CliApplication::settingsFor(const EncodeOptions& o, const TevanorControl& control,
                                 EncodeSettings& s, SourceDescription& source, QString& error)
{
    // The very edits a user makes in the main window, in its order; the model applies its rules
    // and refuses what it refuses.
    EncodeSettingsModel model;
    // The options of one command are not to be kept as the user's choices.
    model.setRemembersChoices(false);
    model.setSource(control.source());
    // Reads the model's latest refusal, so it has to be called right after the edit that was
    // refused, before any other edit.
    const auto refused = [&](const QString& option) {
        error = QStringLiteral("%1: %2").arg(option, model.refusal());
        return false;
    };
    if (!model.setDestination(QFileInfo(o.output).absoluteFilePath()))
        return refused(QStringLiteral("-o"));
    if (o.codec)
        model.setVideoCodec(*o.codec);
    if (o.quality)
        model.setQuality(*o.quality);
    // The option counts from 1 and the model from 0: --passes 2 is stored as 1. The angle below is
    // shifted in the same way.
    if (o.passes)
        model.setPasses(*o.passes - 1);
    if (o.angle)
        model.setAngle(*o.angle - 1);

    // Audio
    const QStringList tracks = model.source().audioMenu;
    if (o.track) {
        const int index = findTrack(tracks, *o.track);
        if (index < 0) {
            error = QStringLiteral("--track: the source has no audio track %1 (it has: %2)")
                        .arg(QString::number(*o.track),
                             SourceProbe::trackLabels(tracks).join(QStringLiteral(", ")));
            return false;
        }
        model.setAudioTrack(index);
    }
    // Any value other than copy or none ends as Encode, which is also the default.
    model.setAudioProcess(o.audio == QLatin1String("copy")   ? EncodeSettings::Audio::Copy
                          : o.audio == QLatin1String("none") ? EncodeSettings::Audio::None
                                                             : EncodeSettings::Audio::Encode);
    model.setAudioCodec(o.audioCodec == QLatin1String("ac3") ? 1 : 0);
    if (o.audioBitrate)
        model.setAudioBitrate(*o.audioBitrate);
    if (o.channels)
        model.setChannels(*o.channels);
    model.setBitrateMode(o.abr ? 1 : 0);
    if (o.gain)
        model.setGain(*o.gain);
    if (o.secondTrack) {
        // This menu is asked from the model after the first track has been set. The index counts
        // within it and not within tracks, so the two must not be mixed.
        const int index = findTrack(model.secondTrackMenu(), *o.secondTrack);
        if (index < 0) {
            error = QStringLiteral("--second-track: the source has no other audio track %1")
                        .arg(*o.secondTrack);
            return false;
        }
        model.setSecondTrack(true);
        // The setter's answer is not looked at: a refusal shows in the setting having stayed off.
        // The same goes for --per-chapter and for the subtitle process.
        if (!model.settings().secondTrack)
            return refused(QStringLiteral("--second-track"));
        model.setSecondTrackIndex(index);
    }
    if (o.perChapter) {
        model.setEachChapter(true);
        if (!model.settings().eachChapter)
            return refused(QStringLiteral("--per-chapter"));
    }

    // Subtitles
    if (o.subTrack) {
        // Set ahead of the subtitle process, so that the process is judged against the track that
        // was chosen.
        const int index = findTrack(model.source().subtitleMenu, *o.subTrack);
        if (index < 0) {
            error =
                QStringLiteral("--sub-track: the source has no subtitle track %1").arg(*o.subTrack);
            return false;
        }
        model.setSubtitleTrack(index);
    }
    if (!o.srt.isEmpty() && !model.setSrtFile(o.srt))
        return refused(QStringLiteral("--srt"));
    const auto subtitles = o.subtitles == QLatin1String("burn") ? EncodeSettings::Subtitles::Burn
                           : o.subtitles == QLatin1String("extract")
                               ? EncodeSettings::Subtitles::Extract
                               : EncodeSettings::Subtitles::None;
    model.setSubtitleProcess(subtitles);
    // The model keeps another process when it refuses this one; without the comparison the encode
    // would go on without the subtitles asked for.
    if (model.settings().subtitles != subtitles)
        return refused(QStringLiteral("--subtitles"));
    // A file given with --srt is what gets burnt, even when the source has subtitle tracks.
    // Without one, a model that offers the srt options has no track to burn, and the command stops
    // here instead of making a job without subtitles.
    if (subtitles == EncodeSettings::Subtitles::Burn) {
        if (!o.srt.isEmpty())
            model.fromSrtSub();
        else if (model.srtOptionsEnabled()) {
            error = QStringLiteral("--subtitles burn: the source has no subtitle track; give "
                                   "--srt FILE");
            return false;
        }
    }

    // What to encode
    // The two halves exist to run at once: they take two simultaneous tasks.
    if (o.twoHalves && o.tasks.value_or(2) < 2) {
        // Reached with --tasks 1 only when the option was really given: an absent one counts as 2
        // in the test.
        error = QStringLiteral("--two-halves runs both halves at once, on two simultaneous "
                               "tasks: it cannot be used with --tasks 1");
        return false;
    }
    if (o.twoHalves)
        model.setSimultaneousTasks(2);
    else if (o.tasks)
        model.setSimultaneousTasks(*o.tasks);
    if (o.twoHalves && (!o.chapters.isEmpty() || o.length)) {
        error = QStringLiteral("--two-halves encodes the whole title: it cannot be used with "
                               "--chapters or --length");
        return false;
    }
    if (!o.chapters.isEmpty()) {
        // "3-5" gives chapters 3 to 5 and "3" alone gives 3 to 3. Text that is no number becomes
        // 0, and the model is left to judge the range. When --chapters is given, --length is not
        // looked at.
        const QStringList range = o.chapters.split(QLatin1Char('-'));
        const int first = range.value(0).toInt();
        const int last = range.size() > 1 ? range[1].toInt() : first;
        if (!model.valideChapter(first, last))
            return refused(QStringLiteral("--chapters"));
    } else if (o.length) {
        // The length stays in seconds and goes in whole as the last argument: an hour and a half
        // is passed as 0, 0, 5400.
        if (!model.valideTime(0, 0, static_cast<int>(*o.length)))
            return refused(QStringLiteral("--length"));
    }

    // Picture
    if (o.width)
        model.activeMano();
    if (!o.aspect.isEmpty()) {
        // The position in this list is used as the index in the model's aspect menu, so both must
        // keep the same order. "free" is 3 and passes only when the menu has a fourth entry, which
        // is why the manual mode is switched on before this for --width.
        const int aspect = QStringList{"4:3", "16:9", "2.35", "free"}.indexOf(o.aspect);
        if (aspect < 0 || aspect >= model.aspectMenu().size()) {
            error = QStringLiteral("--aspect takes 4:3, 16:9 or 2.35, and free with --width");
            return false;
        }
        model.setAspect(aspect);
    }
    if (o.crop == QLatin1String("auto")) {
        // Uses the borders report of the analysis, which was asked for by the same "auto" in
        // analyseSource.
        const CropDetection::Margins m =
            CropDetection::detect(model.source().record, 0, control.bordersReport());
        if (!model.setCrop(m.left, m.right, m.top, m.bottom))
            model.setCrop(0, 0, 0, 0); // a detection that leaves no picture is no detection
    } else if (o.crop != QLatin1String("none")) {
        const QStringList m = o.crop.split(QLatin1Char(':'));
        // Exactly four unsigned numbers are wanted: "8:8:72" fails on the count, and "8:-8:72:72"
        // on the sign, which toUInt refuses. The check comes first because toInt would silently
        // turn bad text into 0.
        bool numbers = m.size() == 4;
        for (const QString& margin : m) {
            bool number = false;
            margin.toUInt(&number);
            numbers = numbers && number;
        }
        if (!numbers) {
            error = QStringLiteral("--crop takes auto, none or LEFT:RIGHT:TOP:BOTTOM");
            return false;
        }
        if (!model.setCrop(m[0].toInt(), m[1].toInt(), m[2].toInt(), m[3].toInt()))
            return refused(QStringLiteral("--crop"));
    }
    model.setAdapt(o.adapt);
    model.setDeinterlace(o.deinterlace);
    model.setDenoise(o.denoise);
    if (o.sharpen)
        model.setSharpen(true, *o.sharpen);
    if (!o.fps.isEmpty() && !model.setFramerate(true, o.fps))
        return refused(QStringLiteral("--fps"));
    if (!o.fourcc.isEmpty() && !model.setFourcc(true, o.fourcc))
        return refused(QStringLiteral("--fourcc"));

    // The bitrate, then the picture size that follows it
    if (o.bitrate) {
        // The size no longer leads once a bitrate is given. With the check off, encode also passes
        // 0 as the size aimed at, and the summary shows no percentage.
        model.setSizeCheck(false);
        model.changeBitrate(*o.bitrate);
    } else {
        model.setTargetSize(o.sizeMb.value_or(700));
    }
    // Comes after the bitrate, because the automatic picture size follows it and would otherwise
    // replace the width given. A height is read only together with a width.
    if (o.width) {
        model.setWidth(*o.width);
        if (o.height)
            model.setHeight(*o.height);
    }
    model.setCutInTwo(o.cutInTwo);
    // Asked for near the end, when the simultaneous tasks and the rest of the settings it is
    // judged by are in place.
    if (o.twoHalves && !model.setTwoHalves(true))
        return refused(QStringLiteral("--two-halves"));
    model.setRecap(o.recap);
    model.setKeepSource(o.keepSource);
    // Copied only now, so that the caller's objects stay untouched when any option is refused.
    s = model.settings();
    source = model.source();
    return true;
}

// Both steps in one go, for the commands that open the queue after the job is made. encode calls
// them apart, to open its QueueRun in between.
bool CliApplication::prepare(const QStringList& arguments, const QString& subtitles,
                             const QString& crop, EncodeOptions& options, TevanorControl& control,
                             EncodeSettings& settings, SourceDescription& source)
{
    return readOptions(arguments, subtitles, crop, options) &&
           analyseAndSet(options, control, settings, source);
}

// The cheap checks, which need no source: a mistyped option is told at once and not after minutes
// of analysis.
bool CliApplication::readOptions(const QStringList& arguments, const QString& subtitles,
                                 const QString& crop, EncodeOptions& options)
{
    QString error;
    if (!options.parse(arguments, error)) {
        err(error);
        return false;
    }
    // The destination is checked before the analysis, by the rule the window applies.
    EncodeSettingsModel destination;
    destination.setRemembersChoices(false);
    if (options.output.isEmpty()) {
        err(QStringLiteral("no destination: give -o FILE"));
        return false;
    }
    // This model serves for the check alone and is thrown away; settingsFor sets the destination
    // again on the one whose settings are used.
    if (!destination.setDestination(QFileInfo(options.output).absoluteFilePath())) {
        err(QStringLiteral("-o: ") + destination.refusal());
        return false;
    }
    // Applied after the parsing, so the command's own choice wins over what was typed: audio
    // forces the crop to "none" and subtitles forces the process to "extract". Empty strings, as
    // encode passes them, change nothing.
    if (!subtitles.isEmpty())
        options.subtitles = subtitles;
    if (!crop.isEmpty())
        options.crop = crop;
    return true;
}

// settingsFor reads the record, the menus and the borders report out of control, so it must not be
// called before the analysis has succeeded.
bool CliApplication::analyseAndSet(const EncodeOptions& options, TevanorControl& control,
                                   EncodeSettings& settings, SourceDescription& source)
{
    if (!analyseSource(control, options))
        return false;
    QString error;
    if (!settingsFor(options, control, settings, source, error)) {
        err(error);
        return false;
    }
    return true;
}

int CliApplication::encode(const QStringList& arguments)
{
    if (helpAsked(arguments)) {
        std::fputs(kEncodeHelp, stdout);
        return 0;
    }
    EncodeOptions options;
    TevanorControl control;
    EncodeSettings settings;
    SourceDescription source;
    if (!readOptions(arguments, {}, {}, options))
        return 2;
    // The queue is set up before the analysis, so that the job starts the moment it exists.
    std::unique_ptr<QueueRun> run;
    // Stays null without --run, and that is tested further down to decide whether anything runs
    // here. A count of 0 stands for --tasks not given.
    if (options.run)
        run = std::make_unique<QueueRun>(m_producedFiles,
                                         options.twoHalves ? 2 : options.tasks.value_or(0), err);
    if (!analyseAndSet(options, control, settings, source))
        return 2;
    // An empty text means that the settings are accepted. Nothing has been queued up to here, so
    // leaving with 2 has no trace in the store.
    const QString problems = EncodeRules::readyToEncode(settings, source);
    if (!problems.isEmpty()) {
        err(QStringLiteral("the settings are refused:\n") + problems);
        return 2;
    }
    out(QStringLiteral("Encode    %1 -> %2.avi")
            .arg(source.record.value("path").toString(), settings.destination));
    // passpopup counts from 0, hence the 1 added. The codec names must keep the order of the
    // model's codec index; value gives an empty name for an index outside the list.
    out(QStringLiteral("Video     %1, level %2, %3 pass(es), %4 kbit/s, %5x%6, crop %7")
            .arg(QStringList{"DivX 3", "DivX 4", "XviD", "H.264"}.value(settings.videoCodec))
            .arg(settings.qvPopup)
            .arg(settings.passpopup + 1)
            .arg(settings.videoDeb)
            .arg(settings.largeur)
            .arg(settings.hauteur)
            .arg(EncodeRules::cropFilter(
                settings, EncodeRules::sourceSize(source.record.value("dimensions").toString()))));
    out(QStringLiteral("Audio     %1%2")
            .arg(settings.audio == EncodeSettings::Audio::None ? QStringLiteral("none")
                                                               : settings.audioTrack,
                 settings.secondTrack ? QStringLiteral(" + ") + settings.secondTrackTitle
                                      : QString()));
    JobCreator creator;
    QStringList jobs;
    // The two halves are reported by signals as they get made, while createTasks in the other
    // branch gives its result at once. The flag done marks the last signal, whichever of the three
    // outcomes it is.
    if (settings.optimizeForBipro) {
        QString joinUid;
        bool done = false;
        QObject::connect(&creator, &JobCreator::twoProcessorJobCreated,
                         [&](const QString& one, const QString& two, const QString& join) {
                             jobs << one << two;
                             // An empty join name is left out: every name starts with it, so in
                             // runQueue it would make each task of the store count as this
                             // command's own.
                             if (!join.isEmpty())
                                 jobs << join;
                             done = true;
                         });
        QObject::connect(&creator, &JobCreator::twoHalvesRefused, [&](const QString& single) {
            out(QStringLiteral("Two halves: the middle of the title falls on its first chapter, "
                               "so one job was made instead"));
            // Still a success: the one job replaces the pair, and halfOnly stays false.
            jobs << single;
            done = true;
        });
        bool halfOnly = false;
        QObject::connect(&creator, &JobCreator::secondHalfRefused, [&](const QString& first) {
            err(QStringLiteral("the second half could not be queued: the first half (%1) runs "
                               "alone and will not be joined")
                    .arg(first));
            // Already running here: waited for, as the user has it and nothing else.
            if (!jobs.contains(first))
                jobs << first;
            halfOnly = done = true;
        });
        if (!creator.createTwoProcessorJob(settings, source)) {
            err(QStringLiteral("no job could be made"));
            return 2;
        }
        // The first half runs while the second and the join are made, a second apart each (they
        // are named by the second); a half that ends before its join exists is told to it then.
        if (run && run->controller().holdsRunnerLock()) {
            // jobs is passed by reference and the signal handlers above go on filling it during
            // the run, so runQueue must not copy it beforehand. The last argument keeps the run
            // open while jobs are still to come, even if the queue is empty for a moment.
            const int status = runQueue(*run, jobs, settings.sizeCheck ? settings.sizeMaxiFile : 0,
                                        [&done] { return !done; });
            // A lone first half gives 2 even when it ran well, since the film asked for was not
            // made.
            return halfOnly ? 2 : status;
        }
        // Nothing runs here, but the event loop must still turn until the creator has made the
        // remaining jobs: it is a local object and ends with this function.
        waitFor([&] { return done; }, 10000);
        if (halfOnly)
            return 2;
    } else {
        // Waiting for a free second is needed only here; the name of the job is the time at which
        // it is made.
        const JobCreator::Result result =
            inAFreeSecond([&] { return creator.createTasks(settings, source); });
        if (!result.created) {
            // A refusal without errors comes out of inAFreeSecond when the seconds it tried were
            // all taken.
            err(result.errors.isEmpty()
                    ? QStringLiteral("a job was created in this very second: try again")
                    : result.errors);
            return 2;
        }
        jobs << result.uid;
        out(QStringLiteral("Queued    %1").arg(result.members.join(QStringLiteral(" "))));
    }
    // When another program holds the queue, run exists without the lock and runQueue answers with
    // 3. The size aimed at is passed only while the size check is on.
    return run ? runQueue(*run, jobs, settings.sizeCheck ? settings.sizeMaxiFile : 0) : 0;
}

int CliApplication::audio(const QStringList& arguments)
{
    if (helpAsked(arguments)) {
        out(QStringLiteral("usage: tevanor3-cli audio SOURCE -o DEST [--per-chapter] [--track N] "
                           "[--audio-codec mp3|ac3]\n"
                           "       [--audio-bitrate K] [--channels 0|1|2] [--gain N] [--chapters "
                           "A-B | --length S] [--run]"));
        return 0;
    }
    EncodeOptions options;
    TevanorControl control;
    EncodeSettings settings;
    SourceDescription source;
    // The crop is forced to "none", which also spares the border detection during the analysis: a
    // sound has no picture to crop.
    if (!prepare(arguments, {}, QStringLiteral("none"), options, control, settings, source))
        return 2;
    if (source.audioMenu.isEmpty()) {
        err(QStringLiteral("the source has no audio track"));
        return 2;
    }
    // eachChapter was accepted by the model, but the kind of source is checked once more before
    // anything is queued.
    if (settings.eachChapter && !source.isDvd()) {
        err(QStringLiteral("one file per chapter needs a DVD"));
        return 2;
    }
    JobCreator creator;
    const JobCreator::Result result =
        inAFreeSecond([&] { return creator.createAudioTasks(settings, source); });
    if (!result.created) {
        err(result.errors.isEmpty() ? QStringLiteral("no task could be created") : result.errors);
        return 2;
    }
    out(QStringLiteral("Queued    %1").arg(result.members.join(QStringLiteral(" "))));
    // All members are passed, as one file per chapter means several tasks. The 0 leaves the
    // summary without a percentage.
    return options.run ? runQueue(result.members, 0) : 0;
}

int CliApplication::subtitles(const QStringList& arguments)
{
    if (helpAsked(arguments)) {
        out(QStringLiteral("usage: tevanor3-cli subtitles SOURCE -o DEST --sub-track N [--run]"));
        return 0;
    }
    EncodeOptions options;
    TevanorControl control;
    EncodeSettings settings;
    SourceDescription source;
    // "extract" goes through the model like a typed option, so a source without usable subtitles
    // is refused by settingsFor and never reaches the creator.
    if (!prepare(arguments, QStringLiteral("extract"), QStringLiteral("none"), options, control,
                 settings, source))
        return 2;
    JobCreator creator;
    const JobCreator::Result result =
        inAFreeSecond([&] { return creator.createSubTasks(settings, source); });
    if (!result.created) {
        err(result.errors.isEmpty() ? QStringLiteral("no task could be created") : result.errors);
        return 2;
    }
    out(QStringLiteral("Queued    %1").arg(result.uid));
    return options.run ? runQueue({result.uid}, 0) : 0;
}

// Opens the queue only now, after the jobs were made, for the commands that need no run during the
// analysis. The QueueRun lasts until the summary is printed.
int CliApplication::runQueue(const QStringList& jobs, int targetMb, int simultaneousTasks)
{
    QueueRun run(m_producedFiles, simultaneousTasks, err);
    return runQueue(run, jobs, targetMb);
}

// An empty jobs stands for the whole queue, as "queue run" wants it. Gives 0 when all went well, 1
// for a failed or damaged task or a failed recap, and without the lock 3 if this command queued
// something, 2 if not.
int CliApplication::runQueue(QueueRun& run, const QStringList& jobs, int targetMb,
                             const std::function<bool()>& stillComing)
{
    TaskController& controller = run.controller();
    if (!controller.holdsRunnerLock()) {
        err(run.refusal());
        // What this command queued stays queued: a script must not queue it again.
        if (!jobs.isEmpty()) {
            err(QStringLiteral("queued, not run here: %1").arg(jobs.join(QLatin1Char(' '))));
            return kQueuedNotRun;
        }
        return 2;
    }
    // Tasks whose records cannot be run are said at once: they never start, and wait for no one.
    bool damaged = false;
    // Looks at every task of the store and not just at this command's: one damaged record makes
    // the status 1 even if the jobs asked for succeed.
    for (const Tn3TaskView* item : controller.items()) {
        if (item->isDamaged()) {
            damaged = true;
            err(QStringLiteral("%1 cannot be run: %2").arg(item->myUid(), item->errorText()));
        }
    }
    // The shortcut is for a queue that is not switched on. One that is may have taken up the job
    // already, as encode opens it before the job exists, so finding no next task proves nothing
    // there.
    if (!run.switchedOn() && controller.nextTask().isEmpty() && controller.tYellow() == 0) {
        out(QStringLiteral("nothing to run"));
        return damaged ? 1 : 0;
    }
    run.waitForTheEnd(stillComing);
    bool failed = false;
    for (const Tn3TaskView* item : controller.items()) {
        // Only the first 14 characters of a job's name are compared, so every member that shares
        // this beginning counts as part of the job. Failures of other tasks in the queue do not
        // change the status.
        const bool ours =
            jobs.isEmpty() || std::any_of(jobs.cbegin(), jobs.cend(), [&](const QString& job) {
                return item->myUid().startsWith(job.left(14));
            });
        // A failed task, or one that finished with its output far from what was planned.
        const bool ended =
            item->state() == TaskState::Deactivated || item->state() == TaskState::Finished;
        // Damaged tasks are left out because they were reported before the run and are counted
        // through their own flag.
        if (ours && ended && item->warningVisible() && !item->isDamaged()) {
            failed = true;
            err(QStringLiteral("%1 %2: %3").arg(item->myUid(), item->title(), item->errorText()));
        }
    }
    printSummary(jobs, targetMb);
    // The conditional binds more loosely than ||, so the three flags are tested together: any one
    // of them gives 1.
    return failed || damaged || run.recapFailed() ? 1 : 0;
}

void CliApplication::printSummary(const QStringList&, int targetMb) const
{
    const QString store = TaskStore::tasksFolder();
    QStringList files;
    for (const QString& file : m_producedFiles) {
        // Files inside the store are working parts of the tasks, and a file that has since been
        // moved or deleted is no product to show.
        if (!file.startsWith(store) && QFileInfo::exists(file))
            files << file;
    }
    out(QStringLiteral("\nProduced:"));
    if (files.isEmpty())
        out(QStringLiteral("  nothing"));
    // The size aimed at concerns the film, so only an .avi is compared with it, in either case of
    // letters; a sound or a subtitle file gets 0.
    for (const QString& file : files)
        out(describeFile(
            file, QFileInfo(file).suffix().compare(QLatin1String("avi"), Qt::CaseInsensitive) == 0
                      ? targetMb
                      : 0));
}

int CliApplication::queue(const QStringList& arguments)
{
    const QString action = arguments.value(0);
    if (helpAsked(arguments) || action.isEmpty()) {
        out(QStringLiteral(
            "usage: tevanor3-cli queue list | run | delete UID | restart UID | clean"));
        // The same text serves both cases: 0 when help was asked for, 2 when the action is
        // missing.
        return action.isEmpty() && !helpAsked(arguments) ? 2 : 0;
    }
    // Handled before the controller below is made: runQueue works with the controller of its own
    // QueueRun, and this function needs none then.
    if (action == QLatin1String("run"))
        return runQueue({}, 0);
    TaskController controller;
    controller.start();
    if (action == QLatin1String("list")) {
        // The name is padded to 20 characters and the state to 12 to line the columns up; longer
        // texts are not cut. An empty state is shown as "?" so that its column is never blank.
        for (const Tn3TaskView* item : controller.items()) {
            out(QStringLiteral("%1  %2  %3%4")
                    .arg(item->myUid().leftJustified(20),
                         (item->stateText().isEmpty() ? QStringLiteral("?") : item->stateText())
                             .leftJustified(12),
                         item->title(),
                         item->errorText().isEmpty()
                             ? QString()
                             : QStringLiteral("  (") + item->errorText() + QLatin1Char(')')));
        }
        out(controller.statusText());
        return 0;
    }
    if (action == QLatin1String("clean")) {
        controller.cleanTerminedTask();
        out(controller.statusText());
        return 0;
    }
    // The remaining actions need a task, so it is looked up before the action is known to exist:
    // an unknown action with a wrong UID is told about the UID. A missing UID is an empty string
    // here.
    Tn3TaskView* item = controller.item(arguments.value(1));
    if (!item) {
        err(QStringLiteral("no task %1").arg(arguments.value(1)));
        return 2;
    }
    if (action == QLatin1String("delete"))
        return item->deleteMe(true) ? 0 : 2;
    if (action == QLatin1String("restart")) {
        // A finished task has a restart of its own, which can be refused and then gives 2; for any
        // other state the status is 0.
        if (item->state() == TaskState::Finished)
            return item->restartTask() ? 0 : 2;
        item->changeMe(false); // a deactivated task waits again
        return 0;
    }
    err(QStringLiteral("unknown queue action %1").arg(action));
    return 2;
}
