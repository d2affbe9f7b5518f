/*
 * Turns the settings of the main window into queue tasks on disk: an encode with its passes,
 * separate sound and cut, audio-only jobs, a subtitle extraction, or two half films and their
 * join. A job is checked first, then takes a uid, builds its records as maps and hands them to one
 * JobWriter, whose finish() either announces the tasks or deletes them. The tasks of an encode
 * share the uid and differ by a digit at its end; they pass files on through agreed paths in each
 * other's folders. Refusals are told by signals as well as by what the methods return.
 */
#include "analysis/JobCreator.h"

#include "analysis/EncodeRules.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/TaskState.h"
#include "foundation/TaskStore.h"
#include "foundation/TextHelpers.h"
#include "foundation/WallClock.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

// Also takes the boolean settings: they convert to int, so a record holds "1" or "0" for them.
QString number(int value)
{
    return QString::number(value);
}

QString waiting()
{
    return TaskStates::text(TaskState::Waiting);
}

// The fields every task's info record starts from. The status is translated here, when the task is
// made, so the stored text keeps the language of that moment. The state is Waiting unless the
// caller gives another, as the join does.
QVariantMap info(const QString& type, const QString& title, const QString& statusKey,
                 const QString& state = waiting())
{
    return {{QStringLiteral("type"), type},
            {QStringLiteral("titleTask"), title},
            {QStringLiteral("statusTask"), tr_key(statusKey)},
            {QStringLiteral("stateTask"), state}};
}

// Only the file name of the destination goes into the title, not its folders. `key` and `shortKey`
// are text keys handed on untranslated, with `head` and `tail`, to taskTitle().
QString titleFor(const QString& destination, const char* key, const char* shortKey, int head,
                 int tail)
{
    return TextHelpers::taskTitle(QFileInfo(destination).fileName(), QString::fromLatin1(key),
                                  QString::fromLatin1(shortKey), head, tail);
}

// Writes which part of the source to encode. The whole title leaves out "timeToEnc"; a time gives
// its seconds; chapters give both the range and its length, so chapters 3 to 5 are stored as "3-5"
// plus the seconds that lengthToEncode() finds for them.
void addRange(QVariantMap& record, const EncodeSettings& s, const SourceDescription& source)
{
    switch (s.what) {
    case EncodeSettings::What::Whole:
        record.insert(QStringLiteral("whathToEncode"), QStringLiteral("0"));
        break;
    case EncodeSettings::What::Time:
        record.insert(QStringLiteral("whathToEncode"), QStringLiteral("1"));
        record.insert(QStringLiteral("timeToEnc"), QString::number(s.timeSeconds));
        break;
    case EncodeSettings::What::Chapters:
        record.insert(QStringLiteral("whathToEncode"), QStringLiteral("2"));
        record.insert(QStringLiteral("chapterToEnc"),
                      QStringLiteral("%1-%2").arg(s.firstChapter).arg(s.lastChapter));
        record.insert(QStringLiteral("timeToEnc"),
                      QString::number(EncodeRules::lengthToEncode(s, source)));
        break;
    }
}

// The record of a sound encoded on its own. The track is a parameter because the same settings
// serve the main track and the second one, and the destination because the file may be an
// intermediate one in another task's folder. The range is that of the settings; createAudioTask()
// overwrites it for a single chapter.
QVariantMap audioRecord(const EncodeSettings& s, const SourceDescription& source,
                        const QString& destination, const QString& track)
{
    QVariantMap record{{QStringLiteral("destination"), destination},
                       {QStringLiteral("codecAudio"), number(s.acodec)},
                       {QStringLiteral("debitAudio"), number(s.abitrate)},
                       {QStringLiteral("canaux"), number(s.acanaux)},
                       {QStringLiteral("typeDebit"), number(s.adebit)},
                       {QStringLiteral("gain"), number(s.again)},
                       {QStringLiteral("pisteToEnc"), track}};
    addRange(record, s, source);
    return record;
}

} // namespace

// The tasks of one job, all written to disk before any is announced: a job is queued whole, or
// not at all and with nothing of it left behind (a full disk, a folder that cannot be written).
class JobWriter
{
public:
    // The task with its records, the source record of the analysis among them, and its still.
    bool add(const QString& name, const QVariantMap& infoRecord, QMap<QString, QVariantMap> records,
             const SourceDescription* source, bool withPicture)
    {
        // After a first failure the later calls write nothing, so the first reason is kept and
        // callers may ignore what add() returns until finish().
        if (!m_failure.isEmpty())
            return false;
        // `records` is this call's own copy, so the source record is added without changing the
        // caller's map.
        if (source)
            records.insert(QStringLiteral("infoSource.plist"), source->record);
        if (!TaskStore::createTask(name, infoRecord, records)) {
            m_failure = TaskStore::lastWriteFailure();
            return false;
        }
        // Listed only once createTask() has succeeded, so finish() never deletes a task this
        // writer did not make; and listed before the still is written, so a task whose still fails
        // is in the list too.
        m_names << name;
        if (source && withPicture && !source->still.isEmpty()) {
            QFile picture(TaskStore::taskFilePath(name, QStringLiteral("screen.jpg")));
            // A short write counts as a failure, and the flush brings out an error of the buffered
            // data here, where it can still be reported, instead of at the closing of the file.
            if (!picture.open(QIODevice::WriteOnly) ||
                picture.write(source->still) != source->still.size() || !picture.flush()) {
                m_failure = TaskStore::lastWriteFailure();
                return false;
            }
        }
        return true;
    }
    // Announces every task written, in order; or, when one could not be written, removes them
    // all and gives the reason.
    bool finish(QStringList& members, QString* failure)
    {
        // An empty reason means that all went well. Call this once, after the last add(): nothing
        // else announces or removes the tasks written. `members` is appended to, and only on
        // success; `failure` may be null.
        if (!m_failure.isEmpty()) {
            for (const QString& name : m_names)
                TaskStore::deleteTask(name);
            if (failure)
                *failure = m_failure;
            return false;
        }
        // Announced only now, when the last task is on disk, so a listener never hears of a job
        // that is then withdrawn.
        for (const QString& name : m_names) {
            members << name;
            NotificationCenter::instance().post(NotificationNames::newTaskSend,
                                                {{QStringLiteral("uid"), name}});
        }
        return true;
    }

private:
    // The tasks written so far, in the order they are announced.
    QStringList m_names;
    // The reason of the first failure; add() stops working once it is set.
    QString m_failure;
};

JobCreator::JobCreator(QObject* parent) : QObject(parent)
{}

// The record both passes of an encode share. With sound made apart, the video is not written to
// the user's destination but into the folder of the task that will add the track: the "4" task for
// AC3, else the "6" task for a second track. AC3 is tested first because its track is added before
// the second one.
QVariantMap JobCreator::encodageRecord(const EncodeSettings& s, const SourceDescription& source,
                                       const QString& uid)
{
    // Both need the sound to be encoded: the codec and second-track choices may still be set while
    // the sound is copied or left out, and must then have no effect. createEncodeChain() repeats
    // these conditions, and the two must stay the same, or the video would land where no task
    // looks for it.
    const bool ac3 = s.acodec == 1 && s.audio == EncodeSettings::Audio::Encode;
    const bool second = s.secondTrack && s.audio == EncodeSettings::Audio::Encode;
    QString destination = s.destination;
    if (ac3)
        destination = TaskStore::taskFilePath(uid + QLatin1Char('4'), QStringLiteral("tmp"));
    else if (second)
        destination = TaskStore::taskFilePath(uid + QLatin1Char('6'), QStringLiteral("tmp"));
    // Each filter brings its own leading comma, so they can be put together in a row: both on, at
    // strength 1.5, give ",hqdn3d,unsharp=lc3x3:1.5". The number is written with a point whatever
    // the user's locale.
    QString filters;
    if (s.reducBruit)
        filters += QStringLiteral(",hqdn3d");
    if (s.unsharp)
        filters += QStringLiteral(",unsharp=lc3x3:") + QString::number(s.unsharpValue, 'f', 1);
    // What the video encode does with the sound: "0" encodes it, "1" copies it, "2" leaves it out.
    // AC3 counts as left out because the "3" task encodes that track by itself; an MP3 main track
    // stays "0" even when a second track follows.
    QString processAudio = QStringLiteral("0");
    if (ac3 || s.audio == EncodeSettings::Audio::None)
        processAudio = QStringLiteral("2");
    else if (s.audio == EncodeSettings::Audio::Copy)
        processAudio = QStringLiteral("1");

    // "needDelDestin" is "YES" exactly when the destination is an intermediate file in a task
    // folder, and "NO" when it is the user's film. Note the two ways of writing a flag: "YES" or
    // "NO" here and for "bivx", "1" or "0" where number() is used.
    QVariantMap e{
        {QStringLiteral("destination"), destination},
        {QStringLiteral("needDelDestin"),
         ac3 || second ? QStringLiteral("YES") : QStringLiteral("NO")},
        {QStringLiteral("bivx"), second ? QStringLiteral("YES") : QStringLiteral("NO")},
        {QStringLiteral("fourcc"), s.changeFourcc ? s.fourccCode : QStringLiteral("**")},
        {QStringLiteral("createRecapFile"), number(s.createRecapFile)},
        {QStringLiteral("codecVideo"), number(s.videoCodec)},
        {QStringLiteral("QetV"), number(s.qvPopup)},
        {QStringLiteral("pass"), s.videoCodec == 3 ? QStringLiteral("0") : number(s.passpopup)},
        {QStringLiteral("debitVideo"), number(s.videoDeb)},
        {QStringLiteral("largeur"), number(s.largeur)},
        {QStringLiteral("hauteur"), number(s.hauteur)},
        {QStringLiteral("crop"),
         EncodeRules::cropFilter(
             s, EncodeRules::sourceSize(
                    source.record.value(QStringLiteral("dimensions")).toString()))},
        {QStringLiteral("deinterlace"), number(s.deinterlace)},
        {QStringLiteral("filters"), filters},
        {QStringLiteral("processAudio"), processAudio},
        {QStringLiteral("codecAudio"), number(s.acodec)},
        {QStringLiteral("canaux"), number(s.acanaux)},
        {QStringLiteral("typeDebit"), number(s.adebit)},
        {QStringLiteral("gain"), number(s.again)},
        {QStringLiteral("debitAudio"), number(s.abitrate)},
        {QStringLiteral("processSub"),
         s.subtitles == EncodeSettings::Subtitles::Burn      ? QStringLiteral("1")
         : s.subtitles == EncodeSettings::Subtitles::Extract ? QStringLiteral("2")
                                                             : QStringLiteral("0")},
        {QStringLiteral("forceOnly"), number(s.forceOnly)},
        {QStringLiteral("lisser"), number(s.lisser)},
        {QStringLiteral("whereSub"),
         s.subtitlesFromSrt ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("srcNum"),
         number(static_cast<int>(TextHelpers::leadingNumber(s.subtitleTrack)))},
        {QStringLiteral("paletteSRC"), s.palette},
        {QStringLiteral("srtFile"), s.srtFile}};
    addRange(e, s, source);
    // The optional keys are left out, not stored empty, when their choice is not made: the first
    // item of the angle menu writes no "realAngle", and an unforced frame rate no "framerate".
    if (s.angleIndex > 0)
        e.insert(QStringLiteral("realAngle"), s.angleTitle);
    if (s.checkFramerate)
        e.insert(QStringLiteral("framerate"), s.framerate);
    // The track's title; its leading number plus 127 is the stream the encoder takes.
    if (s.audio != EncodeSettings::Audio::None)
        e.insert(QStringLiteral("pisteToEnc"), s.audioTrack);
    return e;
}

// Refuses before anything touches the disk: when the checks give messages, the result carries
// them, has no uid, and no task exists.
JobCreator::Result JobCreator::createTasks(const EncodeSettings& settings,
                                           const SourceDescription& source)
{
    Result result;
    result.errors = EncodeRules::readyToEncode(settings, source);
    if (!result.errors.isEmpty()) {
        emit beepRequested();
        emit errorSheetRequested(result.errors);
        return result;
    }
    return createEncodeChain(settings, source);
}

// Writes the tasks of one encode without checking the settings, which the callers have done. The
// suffixes give the chain: none for the encode, "2" second pass, "3" and "4" the AC3 track and its
// adding, "5" and "6" the same for the second track, "7" the cut. With AC3 and a second track, the
// video goes to tmp.avi in folder 4, task 4 writes the joined film into folder 6, and task 6
// writes the user's file.
JobCreator::Result JobCreator::createEncodeChain(const EncodeSettings& s,
                                                 const SourceDescription& source)
{
    Result result;
    const QString uid = TaskStore::newUid();
    result.uid = uid;
    // This refusal has no message: `errors` stays empty and `uid` is already set, so a caller must
    // look at `created` to know whether there is a job.
    if (TaskStore::taskExists(uid)) {
        emit beepRequested(); // two jobs in the same second
        return result;
    }
    const bool twoPasses = s.passpopup == 1;
    const QVariantMap encodage = encodageRecord(s, source, uid);
    const QVariantMap baseInfo =
        twoPasses ? info(QStringLiteral("encodetask2"),
                         titleFor(s.destination, "TevanorControl11", "TevanorControl12", 12, 11),
                         QStringLiteral("TevanorControl13"))
                  : info(QStringLiteral("encodetask"),
                         titleFor(s.destination, "TevanorControl9", "TevanorControl10", 11, 10),
                         QStringLiteral("TevanorControl13"));
    // The results of add() are not looked at below: the writer remembers the first failure, and
    // finish() answers for the whole chain.
    JobWriter writer;
    writer.add(uid, baseInfo, {{QStringLiteral("encodage.plist"), encodage}}, &source, true);
    if (twoPasses) {
        // The second pass differs from the first by its type and title only; it reads the same
        // encode record and has its own copy of it in its folder.
        QVariantMap secondInfo = baseInfo;
        secondInfo.insert(QStringLiteral("type"), QStringLiteral("encodetask3"));
        secondInfo.insert(QStringLiteral("titleTask"),
                          titleFor(s.destination, "TevanorControl14", "TevanorControl15", 12, 11));
        writer.add(uid + QLatin1Char('2'), secondInfo,
                   {{QStringLiteral("encodage.plist"), encodage}}, &source, true);
    }
    // The same tests as in encodageRecord(), which has already sent the video to folder 4 or
    // folder 6 by them.
    const bool encodeAudio = s.audio == EncodeSettings::Audio::Encode;
    const bool ac3 = encodeAudio && s.acodec == 1;
    const bool second = encodeAudio && s.secondTrack;
    const QString folder4 = TaskStore::taskFolder(uid + QLatin1Char('4'));
    const QString folder6 = TaskStore::taskFolder(uid + QLatin1Char('6'));
    if (ac3) {
        const QString track = s.audioTrack;
        // The sound is written beside the video in folder 4, as "tmp" without an extension; the
        // next task looks for it there as tmp.ac3.
        writer.add(uid + QLatin1Char('3'),
                   info(QStringLiteral("audioonlytask"), tr_key(QStringLiteral("TevanorControl16")),
                        QStringLiteral("TevanorControl17")),
                   {{QStringLiteral("encodage.plist"),
                     audioRecord(s, source, folder4 + QStringLiteral("/tmp"), track)}},
                   &source, true);
        // Joins the video and the AC3 sound from its own folder. When a second track follows, the
        // result is again intermediate: it goes to folder 6 and is marked for deletion. Otherwise
        // it is the user's film. It needs neither the source record nor a still, hence the null
        // source.
        writer.add(uid + QLatin1Char('4'),
                   info(QStringLiteral("addtracktask"), tr_key(QStringLiteral("TevanorControl18")),
                        QStringLiteral("TevanorControl19")),
                   {{QStringLiteral("muxage.plist"),
                     {{QStringLiteral("destination"),
                       second ? folder6 + QStringLiteral("/tmp") : s.destination},
                      {QStringLiteral("needDelDestin"),
                       second ? QStringLiteral("YES") : QStringLiteral("NO")},
                      {QStringLiteral("avipath"), folder4 + QStringLiteral("/tmp.avi")},
                      {QStringLiteral("audiopath"), folder4 + QStringLiteral("/tmp.ac3")},
                      {QStringLiteral("createRecapFile"), number(s.createRecapFile)}}}},
                   nullptr, false);
    }
    if (second) {
        const QString track = s.secondTrackTitle;
        // The second track uses the codec, bitrate and gain of the first; only the track differs.
        writer.add(uid + QLatin1Char('5'),
                   info(QStringLiteral("audioonlytask"), tr_key(QStringLiteral("TevanorControl20")),
                        QStringLiteral("TevanorControl21")),
                   {{QStringLiteral("encodage.plist"),
                     audioRecord(s, source, folder6 + QStringLiteral("/tmp"), track)}},
                   &source, true);
        // Last to add sound, so it writes to the user's destination. The video it reads in folder
        // 6 comes from task 4 with AC3, or straight from the encode with MP3; the extension of the
        // sound follows the same choice.
        writer.add(uid + QLatin1Char('6'),
                   info(QStringLiteral("addtracktask"), tr_key(QStringLiteral("TevanorControl22")),
                        QStringLiteral("TevanorControl23")),
                   {{QStringLiteral("muxage.plist"),
                     {{QStringLiteral("destination"), s.destination},
                      {QStringLiteral("needDelDestin"), QStringLiteral("NO")},
                      {QStringLiteral("avipath"), folder6 + QStringLiteral("/tmp.avi")},
                      {QStringLiteral("audiopath"),
                       folder6 + (ac3 ? QStringLiteral("/tmp.ac3") : QStringLiteral("/tmp.mp3"))},
                      {QStringLiteral("createRecapFile"), number(s.createRecapFile)}}}},
                   nullptr, false);
    }
    // Not for a half of a two-processor job: there the two halves are themselves the two files.
    // The mark is half the encoded length in whole seconds, so 5401 seconds are cut at 2700. The
    // destination is the film's folder, not its name, and "fileToSplit" holds a fixed text instead
    // of a path.
    if (s.make2Chunks && !s.optimizeForBipro) {
        writer.add(
            uid + QLatin1Char('7'),
            info(QStringLiteral("cuttask"),
                 titleFor(s.destination, "TevanorControl24", "TevanorControl25", 11, 11),
                 QStringLiteral("TevanorControl26")),
            {{QStringLiteral("cutProcess.plist"),
              {{QStringLiteral("fileToSplit"), QStringLiteral("voir path.plist")},
               {QStringLiteral("destination"), QFileInfo(s.destination).path()},
               {QStringLiteral("marquage"),
                TextHelpers::secondsToTimeText(EncodeRules::lengthToEncode(s, source) / 2)}}}},
            nullptr, false);
    }
    // On failure the tasks already written are gone, the reason is in `errors`, and `created`
    // stays false, though `uid` is set.
    if (!writer.finish(result.members, &result.errors)) {
        emit beepRequested();
        emit errorSheetRequested(result.errors);
        return result;
    }
    result.created = true;
    // The halves of a two-processor job do not ask for the reset, since the first one is queued
    // while the second is still to come.
    if (!s.reinitButton && !s.optimizeForBipro)
        emit sourceResetRequested();
    return result;
}

// Adds one audio task to the writer: the range of the settings when `chapter` is empty, else that
// chapter alone. True when the task was written.
bool JobCreator::createAudioTask(const EncodeSettings& s, const SourceDescription& source,
                                 const QString& destination, const QString& chapter,
                                 const QString& base, JobWriter& writer)
{
    const QString name =
        chapter.isEmpty() ? base : TaskStore::chapterTaskName(base, chapter.toInt());
    // A name already taken skips this task with a beep. The writer is not told of a failure, so
    // the other chapters of the job are still queued.
    if (TaskStore::taskExists(name)) {
        emit beepRequested();
        return false;
    }
    QVariantMap record = audioRecord(s, source, destination, s.audioTrack);
    QString title = tr_key(QStringLiteral("TevanorControl37"));
    // These three keys replace the range audioRecord() took from the settings. Both markers of
    // "%1-%1" are filled by the one arg(), so chapter 4 gives "4-4"; with starts at 0, 10 and 25
    // minutes, chapter 2 lasts 900 seconds.
    if (!chapter.isEmpty()) {
        const int n = chapter.toInt();
        record.insert(QStringLiteral("chapterToEnc"), QStringLiteral("%1-%1").arg(n));
        record.insert(QStringLiteral("whathToEncode"), QStringLiteral("2"));
        record.insert(QStringLiteral("timeToEnc"),
                      QString::number(EncodeRules::chapterRangeLength(source.chapterTimes, n, n,
                                                                      source.durationSeconds())));
        title = tr_key(QStringLiteral("TevanorControl38")).arg(n);
    }
    return writer.add(
        name, info(QStringLiteral("audioonlytask"), title, QStringLiteral("TevanorControl17")),
        {{QStringLiteral("encodage.plist"), record}}, &source, true);
}

// One task for the sound, or one for each chapter. Without a loaded source it only beeps.
// `created` tells whether at least one task was written: with a chapter count of 0 and a file per
// chapter there is none, and no message either.
JobCreator::Result JobCreator::createAudioTasks(const EncodeSettings& s,
                                                const SourceDescription& source)
{
    Result result;
    if (!source.loaded()) {
        emit beepRequested();
        return result;
    }
    const QString base = TaskStore::newUid();
    result.uid = base;
    JobWriter writer;
    bool made = false;
    if (!s.eachChapter) {
        made = createAudioTask(s, source, s.destination, QString(), base, writer);
    } else {
        for (int n = 1; n <= source.chapterCount; ++n) {
            // The call stands before `|| made` on purpose: the other way round, the first success
            // would short-circuit the test and no later chapter would get its task. The
            // two-argument arg() fills both places in one go, so a "%2" inside the destination
            // stays as it is.
            made = createAudioTask(s, source,
                                   tr_key(QStringLiteral("TevanorControl36"))
                                       .arg(s.destination, QString::number(n)),
                                   QString::number(n), base, writer) ||
                   made;
        }
    }
    if (!writer.finish(result.members, &result.errors)) {
        emit beepRequested();
        emit errorSheetRequested(result.errors);
        return result;
    }
    result.created = made;
    if (made && !s.reinitButton)
        emit sourceResetRequested();
    return result;
}

// One task that extracts the subtitles, with a record of its own shape: there is no
// "whathToEncode" here, and the range shows by which keys are present. A time writes "timeToEnc",
// chapters write both keys, and the whole title neither.
JobCreator::Result JobCreator::createSubTasks(const EncodeSettings& s,
                                              const SourceDescription& source)
{
    Result result;
    result.errors = EncodeRules::readyToExtractSub(s, source);
    if (!result.errors.isEmpty()) {
        emit beepRequested();
        emit errorSheetRequested(result.errors);
        return result;
    }
    const QString uid = TaskStore::newUid();
    result.uid = uid;
    if (TaskStore::taskExists(uid)) {
        emit beepRequested();
        return result;
    }
    QVariantMap record{{QStringLiteral("destination"), s.destination},
                       {QStringLiteral("srcNum"),
                        number(static_cast<int>(TextHelpers::leadingNumber(s.subtitleTrack)))},
                       {QStringLiteral("paletteSRC"), s.palette}};
    if (s.what == EncodeSettings::What::Time) {
        record.insert(QStringLiteral("timeToEnc"), QString::number(s.timeSeconds));
    } else if (s.what == EncodeSettings::What::Chapters) {
        record.insert(QStringLiteral("chapterToEnc"),
                      QStringLiteral("%1-%2").arg(s.firstChapter).arg(s.lastChapter));
        record.insert(QStringLiteral("timeToEnc"),
                      QString::number(EncodeRules::lengthToEncode(s, source)));
    }
    JobWriter writer;
    writer.add(uid,
               info(QStringLiteral("subouttask"),
                    titleFor(s.destination, "TevanorControl31", "TevanorControl32", 11, 11),
                    QStringLiteral("TevanorControl33")),
               {{QStringLiteral("subProcess.plist"), record}}, &source, false);
    result.created = writer.finish(result.members, &result.errors);
    if (!result.created) {
        emit beepRequested();
        emit errorSheetRequested(result.errors);
    } else if (!s.reinitButton) {
        emit sourceResetRequested();
    }
    return result;
}

// Queues the film as two chapter ranges that can be encoded side by side, then a join. True means
// only that the first half, or the single job made instead, is queued: the second half and the
// join come later, and their outcome is told by signals.
bool JobCreator::createTwoProcessorJob(const EncodeSettings& settings,
                                       const SourceDescription& source)
{
    const QString problems = EncodeRules::readyToEncode(settings, source);
    if (!problems.isEmpty()) {
        emit beepRequested();
        emit errorSheetRequested(problems);
        return false;
    }
    const int nearest =
        EncodeRules::nearestChapterToMiddle(source.chapterTimes, source.durationSeconds());
    // The middle is nearest the first chapter's start: there is no first half to make.
    if (nearest < 1) {
        // One ordinary job is made instead. The flag has to be cleared, or createEncodeChain()
        // would leave out the cut and the reset request as it does for a half.
        EncodeSettings single = settings;
        single.optimizeForBipro = false;
        const Result result = createEncodeChain(single, source);
        if (result.created)
            emit twoHalvesRefused(result.uid);
        return result.created;
    }
    // The winner's index counts from 0, so as a chapter number it names the chapter before the
    // winner. With starts at 0, 20, 50 and 70 minutes of 100, the middle is 50 and the index 2:
    // the halves are chapters 1 to 2 and 3 to 4.
    EncodeSettings first = settings;
    first.what = EncodeSettings::What::Chapters;
    first.firstChapter = 1;
    first.lastChapter = nearest; // index of the winner minus one, as a chapter number
    const Result one = createEncodeChain(first, source);
    if (!one.created)
        return false;
    EncodeSettings secondHalf = first;
    secondHalf.firstChapter = nearest + 1;
    secondHalf.lastChapter = source.chapterCount;
    // Each half, and the join, a second after the one before: tasks are named by the second.
    WallClock::current().callAfter(
        1000, this, [this, secondHalf, source, settings, lastOne = one.uid] {
            const Result two = createEncodeChain(secondHalf, source);
            // The first half stays queued; the signal carries its uid so that the listener can
            // decide about it.
            if (!two.created) {
                emit secondHalfRefused(lastOne);
                return;
            }
            // The user wants two files, so the halves are left as they are, and the join's uid is
            // empty. It is empty as well when joinBoth() could not make its task.
            if (settings.make2Chunks) {
                emit twoProcessorJobCreated(lastOne, two.uid, QString());
                return;
            }
            WallClock::current().callAfter(
                1000, this, [this, settings, lastOne, lastTwo = two.uid] {
                    emit twoProcessorJobCreated(lastOne, lastTwo,
                                                joinBoth(settings, lastOne, lastTwo));
                });
        });
    return true;
}

// Makes the task that joins the two halves and ties it to the end of each. Gives the join's uid,
// or an empty string when its name is taken or it could not be written; the halves are left alone
// then.
QString JobCreator::joinBoth(const EncodeSettings& s, const QString& lastOne,
                             const QString& lastTwo)
{
    const QString join = TaskStore::newUid();
    if (TaskStore::taskExists(join)) {
        emit beepRequested();
        return {};
    }
    QStringList members;
    const QString destination = tr_key(QStringLiteral("TevanorControl30")).arg(s.destination);
    JobWriter writer;
    // Unlike the other tasks it starts deactivated, since its input does not exist until both
    // halves have ended.
    writer.add(join,
               info(QStringLiteral("jointask"),
                    titleFor(s.destination, "TevanorControl27", "TevanorControl28", 9, 9),
                    QStringLiteral("TevanorControl29"), TaskStates::text(TaskState::Deactivated)),
               {{QStringLiteral("joinProcess.plist"),
                 {{QStringLiteral("destination"), destination},
                  {QStringLiteral("taskToFinishBefore"), QStringList{lastOne, lastTwo}},
                  {QStringLiteral("delOthers"), QStringLiteral("1")},
                  // The film takes the name the user gave once its halves are gone.
                  {QStringLiteral("finalName"), s.destination + QStringLiteral(".avi")},
                  // The halves are encoded apart: the first one's sound may go on a little past
                  // its picture, and would put the second one's late.
                  {QStringLiteral("soundEndsWithPicture"), QStringLiteral("1")}}}},
               nullptr, false);
    QString failure;
    if (!writer.finish(members, &failure)) {
        emit beepRequested();
        emit errorSheetRequested(failure);
        return {};
    }
    // The suffix found for the first half serves both: the halves come from the same settings but
    // for their chapters, so their chains end on the same task, for example "4" with AC3 and no
    // second track.
    const QString suffix = TaskStore::lastMemberSuffix(lastOne);
    const auto numbers = TaskStore::joinNumbers(lastOne, lastTwo);
    // Done only after the join is on disk, so that no half is given a join that failed to be
    // written. Each half gets its own number, its place in the join.
    TaskStore::writeAfterTask(lastOne + suffix, join, numbers.first);
    TaskStore::writeAfterTask(lastTwo + suffix, join, numbers.second);
    // A half may run, and end, while its join is being made: it could not tell the join then,
    // and is told to it now, as its end would have.
    for (const auto& [half, number] :
         {std::pair{lastOne, numbers.first}, std::pair{lastTwo, numbers.second}}) {
        const QString last = half + suffix;
        const QString film = TaskStore::readPreview(last);
        // Only a half that has finished and whose film is there is reported here; one still
        // waiting or running is left to its own end, with the record just written.
        if (TaskStates::fromText(
                TaskStore::readInfo(last).value(QStringLiteral("stateTask")).toString()) ==
                TaskState::Finished &&
            QFileInfo::exists(film))
            NotificationCenter::instance().post(NotificationNames::needJoin2chunks,
                                                {{QStringLiteral("uid"), half.left(14)},
                                                 {QStringLiteral("path"), film},
                                                 {QStringLiteral("myUid"), join},
                                                 {QStringLiteral("number"), number}});
    }
    return join;
}
