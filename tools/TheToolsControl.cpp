/*
 * Turns the choices of the tool panels and of the workshop into tasks on disk, and probes cut and
 * sound files with external programs. A create method checks the choices, compares the file's
 * first bytes with the kinds it accepts, builds a record and hands it to queue or queueChain,
 * where the task is written and announced. Probing runs in the background: the panel's file is
 * marked as inspecting, and no task is made from it until the last probe has cleared the mark.
 * Refusals go through refuse, which beeps. Output folders are checked again each time they are
 * read.
 */
#include "tools/TheToolsControl.h"

#include "foundation/FileSignature.h"
#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TaskStore.h"
#include "foundation/TextHelpers.h"
#include "foundation/ToolRun.h"
#include "platform/DesktopServices.h"
#include "platform/MediaFile.h"
#include "tools/ManualCut.h"
#include "tools/ReencodeRules.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>

namespace {

const QString kRecordName = QStringLiteral("encodage.plist");

QString t(const char* key)
{
    return tr_key(QString::fromLatin1(key));
}

// Settings may hold a path that starts with the home sign, which Qt does not expand: "~/Films"
// becomes the home folder followed by "/Films".
QString expanded(const QString& path)
{
    return path.startsWith(QLatin1Char('~')) ? QDir::homePath() + path.mid(1) : path;
}

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

using Kind = FileSignature::Kind;
const std::initializer_list<Kind> kAvi{Kind::Avi};
const std::initializer_list<Kind> kSounds{Kind::Mp3, Kind::Wav, Kind::Ogg, Kind::Asf, Kind::Ac3};

// The kinds a workshop file of `kind` may be, by what its first bytes say.
std::initializer_list<Kind> workshopKinds(int kind)
{
    // Static because an initializer_list does not own its elements: returning a list made in the
    // call would leave the caller with an array that is already gone. kAvi lives at file scope for
    // the same reason.
    static const std::initializer_list<Kind> quickTime{Kind::QuickTime};
    static const std::initializer_list<Kind> mpeg{Kind::MpegProgram, Kind::MpegVideo,
                                                  Kind::MpegTransport};
    // A kind that is neither AVI nor QuickTime is checked as MPEG, so a new workshop kind needs
    // its own case here.
    return kind == Workshop::Avi ? kAvi : kind == Workshop::QuickTime ? quickTime : mpeg;
}

} // namespace

TheToolsControl::TheToolsControl(QObject* parent)
    : QObject(parent), m_cutFolder(folderSetting(SettingsKeys::cutFolder, moviesFolder())),
      m_aviOutput(joinOutputSetting(SettingsKeys::joinFile, QStringLiteral("TheToolsControl55"))),
      m_vobOutput(joinOutputSetting(SettingsKeys::joinFile2, QStringLiteral("TheToolsControl54"))),
      m_repairFolder(folderSetting(SettingsKeys::repairFolder, moviesFolder())),
      // Every tool's output goes, unless told otherwise, where films go: the videos folder.
      m_soundFolder(folderSetting(SettingsKeys::soundFolder, moviesFolder())),
      m_muxFolder(folderSetting(SettingsKeys::muxFolder, moviesFolder())),
      m_ogmFolder(folderSetting(SettingsKeys::ogmFolder, moviesFolder())),
      m_workshopFolder(folderSetting(SettingsKeys::destinationAVIW, moviesFolder()))
{}

TheToolsControl::~TheToolsControl() = default;

// The setters change their member first and call this for the stored copy, so with m_remembers off
// a choice still holds for the life of this object.
void TheToolsControl::remember(const QString& key, const QString& value)
{
    if (m_remembers)
        Settings::setString(key, value);
}

namespace {

QString standardFolder(QStandardPaths::StandardLocation where)
{
    // A fresh account may not have it yet: it is made, as the desktop's own programs would.
    const QString folder = QStandardPaths::writableLocation(where);
    // mkpath also succeeds when the folder is already there. The home folder is the last resort,
    // when no location is known or it cannot be made.
    return !folder.isEmpty() && QDir().mkpath(folder) ? folder : QDir::homePath();
}

// A folder chosen or remembered is used while it exists; once gone, the default takes over.
QString usableFolder(const QString& folder, const QString& fallback)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : fallback;
}

} // namespace

QString TheToolsControl::moviesFolder()
{
    return standardFolder(QStandardPaths::MoviesLocation);
}

QString TheToolsControl::cutFolder() const
{
    return usableFolder(m_cutFolder, moviesFolder());
}

QString TheToolsControl::repairFolder() const
{
    return usableFolder(m_repairFolder, moviesFolder());
}

QString TheToolsControl::soundFolder() const
{
    return usableFolder(m_soundFolder, moviesFolder());
}

QString TheToolsControl::muxFolder() const
{
    return usableFolder(m_muxFolder, moviesFolder());
}

QString TheToolsControl::ogmFolder() const
{
    return usableFolder(m_ogmFolder, moviesFolder());
}

// Only the folder of the output has to exist, since the file itself is yet to be written. When the
// folder has gone, the default name in the videos folder is returned, but the member keeps the
// chosen path and is used again if the folder comes back.
QString TheToolsControl::joinOutput(bool vob) const
{
    const QString file = vob ? m_vobOutput : m_aviOutput;
    if (QFileInfo(QFileInfo(file).path()).isDir())
        return file;
    return moviesFolder() + QLatin1Char('/') +
           tr_key(vob ? QStringLiteral("TheToolsControl54") : QStringLiteral("TheToolsControl55"));
}

// The fallback is computed by the caller before this runs, so moviesFolder() may create the videos
// folder even when the stored folder is the one used.
QString TheToolsControl::folderSetting(const QString& key, const QString& fallback)
{
    const QString stored = expanded(Settings::string(key));
    return !stored.isEmpty() && QFileInfo(stored).isDir() ? stored : fallback;
}

// Like folderSetting, but for a whole file path: the test is on the parent folder. nameKey is the
// translation key of the default file name, not the name itself.
QString TheToolsControl::joinOutputSetting(const QString& key, const QString& nameKey)
{
    const QString stored = expanded(Settings::string(key));
    if (!stored.isEmpty() && QFileInfo(QFileInfo(stored).path()).isDir())
        return stored;
    return moviesFolder() + QLatin1Char('/') + tr_key(nameKey);
}

// Judges the ending alone, without regard to case, so "FILM.AVI" passes for Cut. The contents are
// compared later, when the task is created. A panel with no entry in the table gets an empty list
// and accepts nothing.
bool TheToolsControl::accepts(Panel panel, const QString& path)
{
    static const QHash<int, QStringList> extensions = {
        {int(Panel::Cut), {QStringLiteral("avi")}},
        {int(Panel::JoinAvi), {QStringLiteral("avi")}},
        {int(Panel::JoinVob), {QStringLiteral("vob")}},
        {int(Panel::Repair), {QStringLiteral("avi")}},
        {int(Panel::Sound),
         {QStringLiteral("mp2"), QStringLiteral("mp3"), QStringLiteral("wma"),
          QStringLiteral("ogg"), QStringLiteral("ac3"), QStringLiteral("wav")}},
        {int(Panel::MuxVideo), {QStringLiteral("avi")}},
        {int(Panel::MuxAudio), {QStringLiteral("ac3"), QStringLiteral("mp3")}},
        {int(Panel::Ogm), {QStringLiteral("ogm")}}};
    return extensions.value(int(panel)).contains(QFileInfo(path).suffix().toLower());
}

// The one way to say no: it emits the signal, sounds the desktop's beep and returns a Result
// carrying the reason, which is empty when the caller gives none. Setters that answer with a bool
// call it for the beep and drop the Result.
TheToolsControl::Result TheToolsControl::refuse(const QString& reason)
{
    emit beepRequested();
    DesktopServices::instance().beep();
    Result result;
    result.reason = reason;
    return result;
}

// The short form for a task with a single record; it wraps the record in a map and goes on to the
// form below, which in turn makes a chain of one member.
TheToolsControl::Result TheToolsControl::queue(const QString& type, const QString& title,
                                               const QString& statusKey, const QString& recordName,
                                               const QVariantMap& record)
{
    return queue(type, title, statusKey, {{recordName, record}});
}

TheToolsControl::Result TheToolsControl::queue(const QString& type, const QString& title,
                                               const QString& statusKey,
                                               const QMap<QString, QVariantMap>& records)
{
    return queueChain({{type, title, statusKey, records}});
}

// Writes the members of a job in order, then announces them. The uid in the Result is that of the
// first member, which is also the stem from which the names of the following ones are made.
TheToolsControl::Result TheToolsControl::queueChain(const QList<Member>& members)
{
    const QString uid = TaskStore::newUid();
    Result result;
    result.uid = uid;
    // Two tasks of one second never share a folder: the second is refused, and says which
    // second was taken so that a caller may try the next one.
    if (TaskStore::taskExists(uid)) {
        Result refused = refuse(t("ToolsTasks1"));
        refused.uid = uid;
        refused.secondTaken = true;
        return refused;
    }
    // Every member is on disk before any is announced: a job is queued whole or not at all.
    QStringList made;
    for (const Member& member : members) {
        // The first member is named by the uid itself; with one already made, the next asks
        // chainMember for number 2.
        const QString name =
            made.isEmpty() ? uid : TaskStore::chainMember(uid, int(made.size()) + 1);
        if (!TaskStore::createTask(name,
                                   {{QStringLiteral("type"), member.type},
                                    {QStringLiteral("titleTask"), member.title},
                                    {QStringLiteral("statusTask"), tr_key(member.statusKey)},
                                    {QStringLiteral("stateTask"), t("ConstantString1")}},
                                   member.records)) {
            // Read before the members already written are deleted, so that the reason given is the
            // one of the creation that failed.
            const QString failure = TaskStore::lastWriteFailure();
            for (const QString& written : made)
                TaskStore::deleteTask(written);
            return refuse(failure);
        }
        made << name;
    }
    // Announced in the order of the chain, each by a notification and by this object's own signal.
    // Nothing can be refused from here on.
    for (const QString& name : made) {
        NotificationCenter::instance().post(NotificationNames::newTaskSend,
                                            {{QStringLiteral("uid"), name}});
        emit taskQueued(name);
    }
    result.created = true;
    return result;
}

// Runs a program and hands its whole output to `done` once it has ended. The handler keeps a
// reference to `slot`, so the slot must outlive the run: it is meant for a member such as
// m_cutRun, not for a local variable.
void TheToolsControl::runInBackground(std::unique_ptr<ToolRun>& slot, const QString& program,
                                      const QStringList& arguments, bool withErrors,
                                      std::function<void(const QString&)> done)
{
    // A newer run of the same panel replaces this one (it is stopped, its output dropped).
    slot = std::make_unique<ToolRun>();
    ToolRun* run = slot.get();
    // Shared by the two handlers below: one fills it, the other reads it at the end, and it goes
    // when both connections have gone.
    auto output = std::make_shared<QString>();
    connect(run, &ToolRun::chunkArrived, this, [output](const QString& text) { *output += text; });
    connect(run, &ToolRun::outputEnded, this, [&slot, run, output, done] {
        // The run is over but still inside its own signal: it goes once that has returned, so
        // that `done` may start the next one in the same place.
        if (slot.get() == run)
            slot.release()->deleteLater();
        // Called after the slot has been emptied. onCutProbed depends on this order, since it
        // starts avifix in the slot that ffmpeg has just left.
        done(*output);
    });
    ToolRun::Options options;
    options.mergeErrors = withErrors;
    run->startDirect(program, arguments, options);
}

// --- Cut ---

void TheToolsControl::inspectCutFile(const QString& path)
{
    // Starting from a fresh CutFile keeps the length, size or rate of the previous film from being
    // shown for this one. The inspecting mark then makes readyToCut refuse until the facts are in.
    m_cut = CutFile();
    m_cut.path = path;
    m_cut.name = fileName(path);
    m_cut.inspecting = true;
    // This value stands for no cut point chosen: readyToCut refuses it.
    m_mark = QStringLiteral("00:00:00");
    emit cutFileChanged();
    // No program searches a file that is no AVI: Create then says what it is.
    if (!FileSignature::refusal(path, kAvi).isEmpty()) {
        // Said as an inspection that ended, once the caller waits for it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_cut.inspecting = false;
                emit cutFileChanged();
                emit inspectionFinished();
            },
            Qt::QueuedConnection);
        return;
    }
    // Given an input and no output, ffmpeg only describes the file and ends with an error. The
    // description goes to its standard error, hence the `true`, which merges the two outputs.
    runInBackground(m_cutRun, MediaPrograms::path(QStringLiteral("ffmpeg")),
                    {QStringLiteral("-hide_banner"), QStringLiteral("-i"), path}, true,
                    [this](const QString& output) { onCutProbed(output); });
}

// The second step of the inspection: takes the length from ffmpeg's text, then starts avifix,
// whose end leads to onCutInspected. The inspecting mark stays set between the two.
void TheToolsControl::onCutProbed(const QString& output)
{
    const MediaFacts::FfmpegInfo info = MediaFacts::parseFfmpeg(output);
    // A duration of 50 hours or more is not believed: the container is asked instead.
    if (info.seconds && *info.seconds < 50 * 3600) {
        m_cut.seconds = *info.seconds;
        m_cut.duree = info.duration;
    }
    // Its standard output only: avifix says what it found there.
    runInBackground(m_cutRun, MediaPrograms::path(QStringLiteral("avifix")),
                    {QStringLiteral("-i"), m_cut.path}, false,
                    [this](const QString& output) { onCutInspected(output); });
}

// The last step of the inspection. Facts that are missing do not stop it: each is replaced by a
// text, looked for elsewhere or left at its starting value, and the end is signalled in all cases.
void TheToolsControl::onCutInspected(const QString& avifixOutput)
{
    const MediaFacts::AviInfo avi = MediaFacts::parseAvifix(avifixOutput);
    m_cut.fps = avi.fps.value_or(0);
    m_cut.rate =
        avi.fps ? QStringLiteral("%1 fps").arg(*avi.fps, 0, 'f', 2) : t("TheToolsControl9");
    if (avi.size)
        m_cut.dim = QStringLiteral("%1 x %2").arg(avi.size->width()).arg(avi.size->height());
    // Still negative only when ffmpeg gave no length or one of 50 hours or more.
    if (m_cut.seconds < 0) {
        if (const auto described = MediaFile::describe(m_cut.path);
            described && described->duration > 0) {
            // The fraction of a second is dropped, and the text is made from the whole number, so
            // the two agree when readyToCut compares the mark with both.
            m_cut.seconds = qint64(described->duration);
            m_cut.duree = TextHelpers::secondsToTimeText(m_cut.seconds);
        }
    }
    const QFileInfo file(m_cut.path);
    if (file.isFile()) {
        // In MiB: a file of 734003200 bytes gives 700.00. readyToCut and presetSize count in the
        // same unit.
        m_cut.sizeMiB = double(file.size()) / 1048576.0;
        m_cut.sizeText = t("TheToolsControl31").arg(m_cut.sizeMiB, 0, 'f', 2);
    }
    // Cleared before the signals, so that a listener that asks readyToCut at once gets the
    // finished state.
    m_cut.inspecting = false;
    emit cutFileChanged();
    emit inspectionFinished();
}

// Taken as given, even if the folder does not exist; cutFolder() decides at each reading whether
// it can be used. The other folder setters work the same way.
void TheToolsControl::setCutFolder(const QString& folder)
{
    m_cutFolder = folder;
    remember(SettingsKeys::cutFolder, folder);
}

void TheToolsControl::setMark(const QString& hhmmss)
{
    // One to three digits of hours, then two of minutes and two of seconds. Any other text sets
    // the mark to 00:00:00, without a beep. A matching text is converted to seconds and back
    // because readyToCut compares the mark as text, and one time must not have two spellings.
    static const QRegularExpression time(QStringLiteral("^\\d{1,3}:\\d{2}:\\d{2}$"));
    m_mark = time.match(hhmmss.trimmed()).hasMatch()
                 ? TextHelpers::secondsToTimeText(TextHelpers::timeTextToSeconds(hhmmss.trimmed()))
                 : QStringLiteral("00:00:00");
}

bool TheToolsControl::setMarkMiddle()
{
    if (!cutFileReady()) {
        refuse();
        return false;
    }
    m_mark = ManualCut::middle(m_cut.duree);
    return true;
}

bool TheToolsControl::setMarkTyped(int hours, int minutes, int seconds)
{
    // A file that is not ready and a time that ManualCut::typed does not take both end as an empty
    // marker, and so share one refusal that leaves the old mark in place.
    const auto marker =
        cutFileReady() ? ManualCut::typed(hours, minutes, seconds, m_cut.duree) : std::nullopt;
    if (!marker) {
        refuse();
        return false;
    }
    m_mark = *marker;
    return true;
}

bool TheToolsControl::setMarkAt(double seconds)
{
    if (!cutFileReady()) {
        refuse();
        return false;
    }
    // Not compared with the film's length here; readyToCut does that before a task is made.
    m_mark = ManualCut::markerAt(seconds);
    return true;
}

bool TheToolsControl::readyToCut(bool atTime, int sizeMb) const
{
    if (m_cut.path.isEmpty() || m_cut.inspecting)
        return false;
    // A cut at the very start or the very end would leave one part empty. When the length is
    // unknown (negative), the comparison with it is skipped and only the two texts are tested.
    if (atTime)
        return m_mark != m_cut.duree && m_mark != QLatin1String("00:00:00") &&
               (m_cut.seconds < 0 || TextHelpers::timeTextToSeconds(m_mark) < m_cut.seconds);
    // Compared with the whole MiB of the file, strictly: a file of 700.9 MiB counts as 700 and can
    // be cut at 699 at most. A negative size means that it was never read.
    return sizeMb > 0 && m_cut.sizeMiB >= 0 && sizeMb < int(m_cut.sizeMiB);
}

TheToolsControl::Result TheToolsControl::createCutTask(bool atTime, bool precisely, int sizeMb)
{
    // A file that is no film is said as such, before any cut point is judged against it.
    if (!m_cut.path.isEmpty() && !m_cut.inspecting)
        if (const QString wrong = FileSignature::refusal(m_cut.path, kAvi); !wrong.isEmpty())
            return refuse(wrong);
    if (!readyToCut(atTime, sizeMb))
        return refuse();
    QVariantMap record{{QStringLiteral("fileToSplit"), m_cut.path},
                       {QStringLiteral("destination"), cutFolder()}};
    // The same key holds a time for a cut at a mark and a number of megabytes for a cut by size.
    // The task's type, cuttask or cuttask2, tells which, so the two must be changed together.
    if (atTime) {
        record.insert(QStringLiteral("marquage"), m_mark);
        record.insert(QStringLiteral("precisement"),
                      precisely ? QStringLiteral("1") : QStringLiteral("0"));
    } else {
        record.insert(QStringLiteral("marquage"), QString::number(sizeMb));
    }
    const Result result =
        queue(atTime ? QStringLiteral("cuttask") : QStringLiteral("cuttask2"),
              TextHelpers::taskTitle(m_cut.name, QStringLiteral("TheToolsControl43"),
                                     QStringLiteral("TheToolsControl44"), 11, 11),
              QStringLiteral("TheToolsControl45"), QStringLiteral("cutProcess.plist"), record);
    // The panel is emptied only once the task exists; after a refusal the file and its mark remain
    // for another try.
    if (result.created) {
        m_cut = CutFile();
        m_mark = QStringLiteral("00:00:00");
        emit cutFileChanged();
    }
    return result;
}

// Turns a menu title into megabytes. A whole number such as "700" is taken as it is, "0.5" means
// half of the current file, and any other title leaves the answer to currentValue.
int TheToolsControl::presetSize(const QString& title, double currentValue) const
{
    bool whole = false;
    const int megabytes = title.toInt(&whole);
    if (whole && megabytes != 0)
        return megabytes;
    // The size is cut to whole MiB before it is halved: 701.3 gives 350. With no size read the
    // answer is 0, which readyToCut refuses.
    if (title.toDouble() == 0.5)
        return m_cut.sizeMiB > 0 ? int(m_cut.sizeMiB) / 2 : 0;
    // Millions of bytes, as discs are sold, in MiB.
    return int(currentValue * 1000 * 1000 / 1048576.0);
}

// --- Join ---

int TheToolsControl::addToJoin(bool vob, const QStringList& paths)
{
    QStringList& list = vob ? m_vobs : m_avis;
    int refused = 0;
    // Each path is judged on its own: a refused one beeps and is counted, and the others are still
    // added. A path already in the list is added again.
    for (const QString& path : paths) {
        if (accepts(vob ? Panel::JoinVob : Panel::JoinAvi, path) && QFileInfo(path).isFile()) {
            list << path;
        } else {
            ++refused;
            emit beepRequested();
            DesktopServices::instance().beep();
        }
    }
    if (paths.size() > refused) {
        // The index is that of the first path just added, as the accepted ones are at the end.
        // With 2 files in the list and 3 given, 1 of them refused, the list holds 4 and the index
        // is 4 - 3 + 1 = 2. The test above ensures that at least one was accepted.
        remember(vob ? SettingsKeys::addedToJoin2 : SettingsKeys::addedToJoin,
                 QFileInfo(list.at(list.size() - paths.size() + refused)).path());
        emit joinListChanged(vob);
    }
    return refused;
}

bool TheToolsControl::removeFromJoin(bool vob, int row)
{
    // A reference, as in the other join methods: a copy would leave the member unchanged. The row
    // is checked first because removeAt needs a valid index.
    QStringList& list = vob ? m_vobs : m_avis;
    if (row < 0 || row >= list.size()) {
        refuse();
        return false;
    }
    list.removeAt(row);
    emit joinListChanged(vob);
    return true;
}

void TheToolsControl::sortJoin(bool vob)
{
    QStringList& list = vob ? m_vobs : m_avis;
    // Character by character: upper case before lower case.
    std::sort(list.begin(), list.end(),
              [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    emit joinListChanged(vob);
}

void TheToolsControl::setJoinOutput(bool vob, const QString& file)
{
    (vob ? m_vobOutput : m_aviOutput) = file;
    remember(vob ? SettingsKeys::joinFile2 : SettingsKeys::joinFile, file);
}

TheToolsControl::Result TheToolsControl::createJoinTask(bool byCat, bool deleteInputs)
{
    if (!readyToJoin(false))
        return refuse();
    // All files are checked before anything is queued, and the first wrong one gives the reason.
    // The list stays as it was, so the user can take that file out.
    for (const QString& file : m_avis) {
        if (const QString wrong = FileSignature::refusal(file, kAvi); !wrong.isEmpty())
            return refuse(wrong);
    }
    // Wrapped in QVariant so that the list is stored as one value, in the order shown, which
    // sortJoin or the order of adding has set.
    QVariantMap record{{QStringLiteral("filesToJoin"), QVariant(m_avis)},
                       {QStringLiteral("destination"), joinOutput(false)}};
    if (deleteInputs)
        record.insert(QStringLiteral("delOthers"), QStringLiteral("1"));
    const Result result = queue(
        byCat ? QStringLiteral("jointask2") : QStringLiteral("jointask"),
        TextHelpers::taskTitle(fileName(joinOutput(false)), QStringLiteral("TheToolsControl51"),
                               QStringLiteral("TheToolsControl52"), 9, 9),
        QStringLiteral("TheToolsControl53"), QStringLiteral("joinProcess.plist"), record);
    if (result.created) {
        m_avis.clear();
        emit joinListChanged(false);
    }
    return result;
}

// The VOB counterpart of createJoinTask. It accepts MPEG program streams only, and its record asks
// for the deletion of the inputs under another key, needDel in place of delOthers. In both, the
// key is left out when the inputs are to be kept.
TheToolsControl::Result TheToolsControl::createJoinVobTask(bool deleteInputs)
{
    if (!readyToJoin(true))
        return refuse();
    for (const QString& file : m_vobs) {
        if (const QString wrong = FileSignature::refusal(file, {Kind::MpegProgram});
            !wrong.isEmpty())
            return refuse(wrong);
    }
    QVariantMap record{{QStringLiteral("filesToJoin"), QVariant(m_vobs)},
                       {QStringLiteral("destination"), joinOutput(true)}};
    if (deleteInputs)
        record.insert(QStringLiteral("needDel"), QStringLiteral("1"));
    const Result result = queue(
        QStringLiteral("jointaskvob"),
        TextHelpers::taskTitle(fileName(joinOutput(true)), QStringLiteral("TheToolsControl51"),
                               QStringLiteral("TheToolsControl52"), 9, 9),
        QStringLiteral("TheToolsControl53"), QStringLiteral("joinProcess.plist"), record);
    if (result.created) {
        m_vobs.clear();
        emit joinListChanged(true);
    }
    return result;
}

// --- Repair ---

bool TheToolsControl::setRepairFile(const QString& path)
{
    // Checks the ending and that the file exists; its contents wait for createRepairTask. A
    // refusal leaves the file chosen before in place.
    if (!accepts(Panel::Repair, path) || !QFileInfo(path).isFile()) {
        refuse();
        return false;
    }
    m_repairFile = path;
    remember(SettingsKeys::repairFile, path);
    return true;
}

// --- Workshop tasks ---

QString TheToolsControl::workshopFolder() const
{
    return usableFolder(m_workshopFolder, moviesFolder());
}

void TheToolsControl::setWorkshopFolder(const QString& folder)
{
    m_workshopFolder = folder;
    remember(SettingsKeys::destinationAVIW, folder);
}

// Makes either of two tasks, a rebuild or the extraction of the video alone. Both write the same
// record under the same name, so only the type tells them apart. The kind of the file decides
// whether the action is offered at all.
TheToolsControl::Result TheToolsControl::createRebuildTask(const Workshop::File& file,
                                                           bool videoOnly)
{
    const Workshop::Actions actions = Workshop::actionsFor(file.kind);
    if (file.path.isEmpty() || file.inspecting ||
        !(videoOnly ? actions.extractVideo : actions.rebuild))
        return refuse();
    if (const QString wrong = FileSignature::refusal(file.path, workshopKinds(file.kind));
        !wrong.isEmpty())
        return refuse(wrong);
    return queue(videoOnly ? QStringLiteral("AVIWTasks2") : QStringLiteral("AVIWTasks1"),
                 videoOnly ? TextHelpers::taskTitle(file.name, QStringLiteral("TheToolsControl25"),
                                                    QStringLiteral("TheToolsControl26"), 8, 8)
                           : TextHelpers::taskTitle(file.name, QStringLiteral("TheToolsControl22"),
                                                    QStringLiteral("TheToolsControl23"), 10, 9),
                 videoOnly ? QStringLiteral("TheToolsControl27")
                           : QStringLiteral("TheToolsControl24"),
                 QStringLiteral("repairProcess.plist"),
                 {{QStringLiteral("fileToRepair"), file.path},
                  {QStringLiteral("destination"), workshopFolder()}});
}

// The track is counted from 1 and written as such, unlike in the extraction tasks below, which
// store an offset number. The bitrate may be any value from 8 to 320, not only those of the menu.
TheToolsControl::Result TheToolsControl::createReencAudioTask(const Workshop::File& file, int track,
                                                              int bitrate, int gain, bool mono)
{
    const int tracks = int(Workshop::details(file).tracks.size());
    if (file.path.isEmpty() || file.inspecting || !Workshop::actionsFor(file.kind).audioOnly ||
        track < 1 || track > tracks || bitrate < 8 || bitrate > 320 || gain < 0 || gain > 10)
        return refuse();
    if (const QString wrong = FileSignature::refusal(file.path, workshopKinds(file.kind));
        !wrong.isEmpty())
        return refuse(wrong);
    // Mono is written as "2" here and "0" stands for the other case, whereas createSoundTask
    // writes "1" for mono. The codes belong to each task type and cannot be exchanged.
    return queue(
        QStringLiteral("AVIWTasks3"),
        TextHelpers::taskTitle(file.name, QStringLiteral("TheToolsControl19"),
                               QStringLiteral("TheToolsControl20"), 10, 9),
        QStringLiteral("TheToolsControl21"), QStringLiteral("rencodeProcess.plist"),
        {{QStringLiteral("fileToReencode"), file.path},
         {QStringLiteral("destination"), workshopFolder()},
         {QStringLiteral("numPiste"), QString::number(track)},
         {QStringLiteral("debitAudio"), QString::number(bitrate)},
         {QStringLiteral("gainAudio"), QString::number(gain)},
         {QStringLiteral("canauxAudio"), mono ? QStringLiteral("2") : QStringLiteral("0")}});
}

// Queues the copying of one track out of the file. Most of the work is finding the ending of the
// new file, which goes into the record apart from the destination, itself written without one.
TheToolsControl::Result TheToolsControl::createExtractAudioTask(const Workshop::File& file,
                                                                int track)
{
    const Workshop::Details details = Workshop::details(file);
    if (file.path.isEmpty() || file.inspecting || !Workshop::actionsFor(file.kind).extractAudio ||
        track < 1 || track > details.tracks.size())
        return refuse();
    if (const QString wrong = FileSignature::refusal(file.path, workshopKinds(file.kind));
        !wrong.isEmpty())
        return refuse(wrong);
    // The ending the track's own format asks for: from avifix's line for an AVI, from ffmpeg's
    // codec name for an MPEG file.
    // An extensible header (0xfffe, a six-channel AC3 today) names no format: ffmpeg's name of
    // the codec is taken instead.
    const QString format =
        file.kind == Workshop::Avi
            ? MediaFacts::parseAvifix(file.avifixOutput).tracks.value(track - 1).format
            : QString();
    // For a file that is not an AVI the format text is empty, so formatName is asked about nothing
    // and ffmpeg's codec name is expected to serve. That name is lowered in case because the check
    // below accepts small letters only.
    QString extension = MediaFacts::formatName(format).isEmpty()
                            ? details.tracks.value(track - 1).codec.toLower()
                            : MediaFacts::extensionForFormat(format);
    // Some codec names are not file endings: vorbis becomes ogg, and all the pcm_ names, such as
    // pcm_s16le, become wav.
    if (extension == QLatin1String("vorbis"))
        extension = QStringLiteral("ogg");
    else if (extension.startsWith(QLatin1String("pcm_")))
        extension = QStringLiteral("wav");
    // One to five small letters or digits. An empty text, or a codec name with an underscore or a
    // longer one, is refused here rather than becoming part of a file name.
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,5}$"));
    if (!plain.match(extension).hasMatch())
        return refuse(t("ToolsTasks3"));
    // The player's stream follows from this: 127 is added back by the worker.
    const int piste = track - 1 - (file.kind == Workshop::Avi ? 126 : 127);
    // completeBaseName drops only the last ending: "film.part1.avi" gives "film.part1".
    const QString base = QDir(workshopFolder()).filePath(QFileInfo(file.path).completeBaseName());
    return queue(QStringLiteral("extractOnlyAudio"), t("TheToolsControl14"),
                 QStringLiteral("TheToolsControl15"),
                 {{QStringLiteral("encodage.plist"),
                   {{QStringLiteral("destination"), base},
                    {QStringLiteral("extension"), extension},
                    {QStringLiteral("pisteToEnc"), QString::number(piste)},
                    {QStringLiteral("whathToEncode"), QStringLiteral("0")}}},
                  {QStringLiteral("infoSource.plist"),
                   {{QStringLiteral("type"), QStringLiteral("avimpeg")},
                    {QStringLiteral("duree"), file.duree},
                    {QStringLiteral("path"), file.path}}}});
}

// Like the extraction above, but the track is also encoded, so there is no ending to find. The
// menu's bitrates go up to 448, which is why the limit of 320 is tested besides the membership in
// the list.
TheToolsControl::Result TheToolsControl::createExtractAndEncodeAudioTask(const Workshop::File& file,
                                                                         int track, int bitrate,
                                                                         int gain, bool mono)
{
    const int tracks = int(Workshop::details(file).tracks.size());
    if (file.path.isEmpty() || file.inspecting || !Workshop::actionsFor(file.kind).extractAudio ||
        track < 1 || track > tracks || !soundBitrates().contains(QString::number(bitrate)) ||
        bitrate > 320 || gain < 0 || gain > 10)
        return refuse();
    if (const QString wrong = FileSignature::refusal(file.path, workshopKinds(file.kind));
        !wrong.isEmpty())
        return refuse(wrong);
    // The player's stream follows from this: 127 is added back by the worker.
    const int piste = track - 1 - (file.kind == Workshop::Avi ? 126 : 127);
    const QString base = QDir(workshopFolder()).filePath(QFileInfo(file.path).completeBaseName());
    return queue(
        QStringLiteral("audioonlytask"), t("TheToolsControl14"),
        QStringLiteral("TheToolsControl15"),
        {{QStringLiteral("encodage.plist"),
          {{QStringLiteral("destination"), base},
           {QStringLiteral("codecAudio"), QStringLiteral("0")},
           {QStringLiteral("debitAudio"), QString::number(bitrate)},
           {QStringLiteral("canaux"), mono ? QStringLiteral("2") : QStringLiteral("0")},
           {QStringLiteral("typeDebit"), QStringLiteral("0")},
           {QStringLiteral("gain"), QString::number(gain)},
           {QStringLiteral("pisteToEnc"), QString::number(piste)},
           {QStringLiteral("whathToEncode"), QStringLiteral("0")}}},
         {QStringLiteral("infoSource.plist"),
          {{QStringLiteral("type"), QStringLiteral("avimpeg")},
           // The worker's measure of progress; a length not read stays unknown.
           {QStringLiteral("duree"), file.seconds >= 0 ? file.duree : QStringLiteral("--:--:--")},
           {QStringLiteral("path"), file.path}}}});
}

// Checks the choices, writes them as one record and queues one task, or a chain of two for two
// passes. `r` is a copy because some choices are corrected on the way: the bands when there is a
// crop, and the sound when the file has no track.
TheToolsControl::Result TheToolsControl::createReencodeTask(const Workshop::File& file, Reencode r)
{
    const int tracks = int(Workshop::details(file).tracks.size());
    if (file.path.isEmpty() || file.inspecting || !Workshop::actionsFor(file.kind).reencode ||
        r.bitrate < 1 || file.picture.isEmpty())
        return refuse();
    if (const QString wrong = FileSignature::refusal(file.path, workshopKinds(file.kind));
        !wrong.isEmpty())
        return refuse(wrong);
    const QSize picture = file.picture;
    // Crop and black bands exclude each other, and the crop wins. reencodePreviewArguments applies
    // the same rule, so both must change together for the preview to match the result.
    if (r.cropped())
        r.band = 0;
    // The two margins of a side must add up to less than that side, or cropFilter would be left
    // with a width or height of 0 or less. For a width of 720, 360 + 358 passes and 360 + 360 does
    // not.
    if (r.size.width() < 16 || r.size.height() < 16 || r.size.width() > 4096 ||
        r.size.height() > 4096 || r.band < 0 || r.band > 1000 || r.cropLeft < 0 || r.cropTop < 0 ||
        r.cropRight < 0 || r.cropBottom < 0 || r.cropLeft + r.cropRight >= picture.width() ||
        r.cropTop + r.cropBottom >= picture.height() || r.codec < 0 || r.codec > 3)
        return refuse(t("ToolsTasks4"));
    // The value 2 means no sound, as the preview's -nosound shows. Setting it here also skips the
    // track check below, which no track could pass in a silent file.
    if (tracks == 0)
        r.audio = 2;
    if (r.audio != 2 && (r.track < 1 || r.track > tracks))
        return refuse(t("ToolsTasks4"));
    // The subtitle file must be given by an absolute path and be there when the task is queued.
    if (!r.srt.isEmpty() && (QFileInfo(r.srt).isRelative() || !QFileInfo(r.srt).isFile()))
        return refuse(t("ToolsTasks5").arg(r.srt));
    if (!r.srt.isEmpty() &&
        (r.subPos < 0 || r.subPos > 100 || !ReencodeRules::isSubtitleCharacterSet(r.subEnc)))
        return refuse(t("ToolsTasks6")
                          .arg(ReencodeRules::subtitleCharacterSets().join(QStringLiteral(", "))));

    // Decides the offset of the track number below. Track 1 is written as -126 for an AVI and -127
    // for the other kinds, so that adding 127 gives 1 and 0.
    const bool avi = file.kind == Workshop::Avi;
    QVariantMap encodage{
        {QStringLiteral("destination"),
         t("TheToolsControl7").arg(workshopFolder(), QFileInfo(file.path).completeBaseName())},
        {QStringLiteral("fileToEnc"), file.path},
        {QStringLiteral("debitVideo"), QString::number(r.bitrate)},
        {QStringLiteral("pass"), r.twoPasses ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("codecVideo"), QString::number(r.codec)},
        {QStringLiteral("dimensions"),
         QStringLiteral("%1:%2").arg(r.size.width()).arg(r.size.height())},
        {QStringLiteral("bandesNoires"), ReencodeRules::blackBands(r.band)},
        {QStringLiteral("deinter"), r.deinterlace ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("crop"),
         ReencodeRules::cropFilter(picture, r.cropLeft, r.cropTop, r.cropRight, r.cropBottom)},
        {QStringLiteral("debitAudio"), QString::number(r.audioBitrate)},
        {QStringLiteral("canaux"), QString::number(r.channels)},
        {QStringLiteral("gain"), QString::number(r.gain)},
        {QStringLiteral("processAudio"), QString::number(r.audio)},
        {QStringLiteral("pisteNum"), QString::number(r.track - 1 - (avi ? 126 : 127))},
        {QStringLiteral("pisteCount"), QString::number(qMax(1, tracks))}};
    // The three subtitle keys are present together or not at all; their position and character set
    // were checked above only when there is a file.
    if (!r.srt.isEmpty()) {
        encodage.insert(QStringLiteral("srtFile"), r.srt);
        encodage.insert(QStringLiteral("subPos"), QString::number(r.subPos));
        encodage.insert(QStringLiteral("subEnc"), r.subEnc);
    }
    const auto title = [&file](const char* longKey, const char* shortKey) {
        return TextHelpers::taskTitle(file.name, QString::fromLatin1(longKey),
                                      QString::fromLatin1(shortKey), 11, 10);
    };
    // The pass is "0" for a single encoding and "1" for the first of two. The member takes its own
    // copy of the record here, so the change to "2" below does not reach it.
    QList<Member> passes{{QStringLiteral("reencAviMpgFiles"),
                          r.twoPasses ? title("TheToolsControl4bis", "TheToolsControl5bis")
                                      : title("TheToolsControl4", "TheToolsControl5"),
                          QStringLiteral("TheToolsControl6"),
                          {{kRecordName, encodage}}}};
    if (r.twoPasses) {
        // The second pass follows the first in the same chain, with the same choices.
        encodage.insert(QStringLiteral("pass"), QStringLiteral("2"));
        // Same type, status and record name as the first member; the title and the pass number are
        // what differ.
        passes.append({QStringLiteral("reencAviMpgFiles"),
                       title("TheToolsControl4bis2", "TheToolsControl5bis2"),
                       QStringLiteral("TheToolsControl6"),
                       {{kRecordName, encodage}}});
    }
    return queueChain(passes);
}

// Builds the player's arguments for the same picture, track and subtitles that createReencodeTask
// would encode, without queuing anything. An empty list means that there is nothing to show: no
// file, a size under 16, or margins that leave no picture. It does not beep; the caller decides
// what to do.
QStringList TheToolsControl::reencodePreviewArguments(const Workshop::File& file, const Reencode& r)
{
    const QSize picture = file.picture;
    if (file.path.isEmpty() || picture.isEmpty() || r.size.width() < 16 || r.size.height() < 16 ||
        r.cropLeft < 0 || r.cropTop < 0 || r.cropRight < 0 || r.cropBottom < 0 ||
        r.cropLeft + r.cropRight >= picture.width() || r.cropTop + r.cropBottom >= picture.height())
        return {};
    const int tracks = int(Workshop::details(file).tracks.size());
    // Brought into range instead of refused, unlike in the task. The window's height grows by both
    // bands: 640 x 352 with bands of 40 opens at 640 x 432.
    const int band = r.cropped() ? 0 : qBound(0, r.band, 1000);
    // The window at the size of the new picture: the source's proportions would stretch it.
    QStringList arguments{file.path,
                          QStringLiteral("-framedrop"),
                          QStringLiteral("-x"),
                          QString::number(r.size.width()),
                          QStringLiteral("-y"),
                          QString::number(r.size.height() + 2 * band)};
    // The crop is in the chain even when all margins are 0: for 720 x 576 it is then
    // crop=720:576:0:0, the whole picture.
    arguments << QStringLiteral("-vf")
              << ReencodeRules::filterChain(
                     r.deinterlace,
                     ReencodeRules::cropFilter(picture, r.cropLeft, r.cropTop, r.cropRight,
                                               r.cropBottom),
                     QStringLiteral("%1:%2").arg(r.size.width()).arg(r.size.height()),
                     ReencodeRules::blackBands(band));
    // The film read as the encoding reads it, and the very track it takes.
    arguments << ReencodeRules::sourceReading(file.path);
    // The bounds passed to qBound need at least one track, which this test guarantees. A track out
    // of range is brought to the nearest one.
    if (tracks == 0 || r.audio == 2)
        arguments << QStringLiteral("-nosound");
    else
        arguments << ReencodeRules::trackSelection(file.ffmpegOutput, qBound(1, r.track, tracks));
    if (!r.srt.isEmpty())
        arguments << ReencodeRules::subtitleOptions(r.srt, r.subPos, r.subEnc);
    else
        arguments << QStringLiteral("-nosub");
    return arguments;
}

void TheToolsControl::setRepairFolder(const QString& folder)
{
    m_repairFolder = folder;
    remember(SettingsKeys::repairFolder, folder);
}

// Queues the repair of the chosen file. fromFiveSeconds only sets a flag in the record. After
// success the file is forgotten but the folder is kept for the next one.
TheToolsControl::Result TheToolsControl::createRepairTask(bool fromFiveSeconds)
{
    if (m_repairFile.isEmpty())
        return refuse();
    if (const QString wrong = FileSignature::refusal(m_repairFile, kAvi); !wrong.isEmpty())
        return refuse(wrong);
    const Result result = queue(
        QStringLiteral("repairtask"),
        TextHelpers::taskTitle(fileName(m_repairFile), QStringLiteral("TheToolsControl39"),
                               QStringLiteral("TheToolsControl40"), 10, 9),
        QStringLiteral("TheToolsControl41"), QStringLiteral("repairProcess.plist"),
        {{QStringLiteral("fileToRepair"), m_repairFile},
         {QStringLiteral("destination"), repairFolder()},
         {QStringLiteral("platine"), fromFiveSeconds ? QStringLiteral("1") : QStringLiteral("0")}});
    if (result.created)
        m_repairFile.clear();
    return result;
}

// --- Sound ---

void TheToolsControl::inspectSoundFile(const QString& path)
{
    // As for the cut, a fresh record drops the previous file's facts, and the inspecting mark
    // blocks createSoundTask until the probe has ended.
    m_sound = SoundFile();
    m_sound.path = path;
    m_sound.name = fileName(path);
    m_sound.inspecting = true;
    // Only the folder is remembered, not the file.
    remember(SettingsKeys::soundFile, QFileInfo(path).path());
    emit soundFileChanged();
    if (!FileSignature::refusal(path, kSounds).isEmpty()) {
        // An empty output takes the ordinary ending, so the mark is cleared and both signals are
        // sent. The call is queued so that this happens after the present method has returned.
        QMetaObject::invokeMethod(
            this, [this] { onSoundInspected({}); }, Qt::QueuedConnection);
        return;
    }
    runInBackground(m_soundRun, MediaPrograms::path(QStringLiteral("ffmpeg")),
                    {QStringLiteral("-hide_banner"), QStringLiteral("-i"), path}, true,
                    [this](const QString& output) { onSoundInspected(output); });
}

// Ends the sound inspection. Each fact is handled on its own: one that ffmpeg did not give gets
// the same replacement text, and the others are still shown.
void TheToolsControl::onSoundInspected(const QString& output)
{
    const MediaFacts::FfmpegInfo info = MediaFacts::parseFfmpeg(output);
    m_sound.duree = info.seconds ? info.duration : t("TheToolsControl30");
    m_sound.freq = info.frequency.isEmpty() ? t("TheToolsControl30")
                                            : QStringLiteral("%1 Hz").arg(info.frequency);
    m_sound.debit =
        info.bitrate ? QStringLiteral("%1 kbits/sec").arg(*info.bitrate) : t("TheToolsControl30");
    m_sound.inspecting = false;
    emit soundFileChanged();
    emit inspectionFinished();
}

void TheToolsControl::setSoundFolder(const QString& folder)
{
    m_soundFolder = folder;
    remember(SettingsKeys::soundFolder, folder);
}

// One list for both codecs, so it holds values that MP3 does not take: 384 and 448 are refused by
// the methods that make MP3 tasks. The numbers are texts, so callers compare them after
// QString::number.
QStringList TheToolsControl::soundBitrates()
{
    return {QStringLiteral("64"),  QStringLiteral("96"),  QStringLiteral("112"),
            QStringLiteral("128"), QStringLiteral("160"), QStringLiteral("192"),
            QStringLiteral("224"), QStringLiteral("256"), QStringLiteral("320"),
            QStringLiteral("384"), QStringLiteral("448")};
}

// Also shared by both codecs: createSoundTask refuses 22050 for AC3.
QStringList TheToolsControl::soundRates()
{
    return {QStringLiteral("22050"), QStringLiteral("32000"), QStringLiteral("44100"),
            QStringLiteral("48000")};
}

TheToolsControl::Result TheToolsControl::createSoundTask(bool ac3, bool mono, int bitrate, int rate)
{
    if (m_sound.path.isEmpty() || m_sound.inspecting)
        return refuse();
    if (const QString wrong = FileSignature::refusal(m_sound.path, kSounds); !wrong.isEmpty())
        return refuse(wrong);
    // MP3 stops at 320 kbit/s, AC3 has no rate below 32 kHz; the menus hold no other values.
    if (!soundBitrates().contains(QString::number(bitrate)) ||
        !soundRates().contains(QString::number(rate)) || (!ac3 && bitrate > 320) ||
        (ac3 && rate < 32000))
        return refuse(
            t("ToolsTasks7")
                .arg(soundBitrates().join(QLatin1Char(' ')), soundRates().join(QLatin1Char(' '))));
    // The length is written in seconds here, while the extraction and encoding task writes it as
    // text under the same key.
    const Result result =
        queue(QStringLiteral("soundtask"),
              TextHelpers::taskTitle(m_sound.name, QStringLiteral("TheToolsControl19"),
                                     QStringLiteral("TheToolsControl20"), 11, 11),
              QStringLiteral("TheToolsControl42"), QStringLiteral("soundProcess.plist"),
              {{QStringLiteral("fileToEnc"), m_sound.path},
               {QStringLiteral("destination"), soundFolder()},
               {QStringLiteral("audioCodec"), ac3 ? QStringLiteral("1") : QStringLiteral("0")},
               {QStringLiteral("audioCanal"), mono ? QStringLiteral("1") : QStringLiteral("0")},
               {QStringLiteral("audioDebit"), QString::number(bitrate)},
               {QStringLiteral("audioFreq"), QString::number(rate)},
               {QStringLiteral("duree"),
                QString::number(TextHelpers::timeTextToSeconds(m_sound.duree))}});
    if (result.created) {
        m_sound = SoundFile();
        emit soundFileChanged();
    }
    return result;
}

// --- Add a track ---

bool TheToolsControl::setMuxVideo(const QString& path)
{
    // The ending and the existence of the file are checked now, its contents in createMuxTask,
    // because the file may still change before the task is made.
    if (!accepts(Panel::MuxVideo, path) || !QFileInfo(path).isFile()) {
        refuse();
        return false;
    }
    m_muxVideo = path;
    remember(SettingsKeys::vMux, path);
    return true;
}

bool TheToolsControl::setMuxAudio(const QString& path)
{
    if (!accepts(Panel::MuxAudio, path) || !QFileInfo(path).isFile()) {
        refuse();
        return false;
    }
    m_muxAudio = path;
    remember(SettingsKeys::aMux, path);
    return true;
}

void TheToolsControl::setMuxFolder(const QString& folder)
{
    m_muxFolder = folder;
    remember(SettingsKeys::muxFolder, folder);
}

// Needs both files, and checks the video before the sound, so when both are wrong the reason given
// is the video's. The sound may be MP3 or AC3 by its contents.
TheToolsControl::Result TheToolsControl::createMuxTask()
{
    if (m_muxVideo.isEmpty() || m_muxAudio.isEmpty())
        return refuse();
    if (const QString wrong = FileSignature::refusal(m_muxVideo, kAvi); !wrong.isEmpty())
        return refuse(wrong);
    if (const QString wrong = FileSignature::refusal(m_muxAudio, {Kind::Mp3, Kind::Ac3});
        !wrong.isEmpty())
        return refuse(wrong);
    const Result result = queue(QStringLiteral("addtracktask"), t("TheToolsControl32"),
                                QStringLiteral("TheToolsControl33"), QStringLiteral("muxage.plist"),
                                {{QStringLiteral("destination"), muxFolder()},
                                 {QStringLiteral("needDelDestin"), QStringLiteral("NO")},
                                 {QStringLiteral("avipath"), m_muxVideo},
                                 {QStringLiteral("audiopath"), m_muxAudio},
                                 {QStringLiteral("createRecapFile"), QStringLiteral("0")},
                                 {QStringLiteral("needAddName"), QStringLiteral("1")}});
    // Both are forgotten together, so the next task has to choose its video and its sound again.
    if (result.created) {
        m_muxVideo.clear();
        m_muxAudio.clear();
    }
    return result;
}

// --- OGM ---

bool TheToolsControl::setOgmFile(const QString& path)
{
    if (!accepts(Panel::Ogm, path) || !QFileInfo(path).isFile()) {
        refuse();
        return false;
    }
    m_ogmFile = path;
    remember(SettingsKeys::ogmFile, path);
    return true;
}

void TheToolsControl::setOgmFolder(const QString& folder)
{
    m_ogmFolder = folder;
    remember(SettingsKeys::ogmFolder, folder);
}

TheToolsControl::Result TheToolsControl::createOgmTask(bool video, bool audio, bool subtitles)
{
    if (m_ogmFile.isEmpty())
        return refuse();
    // OGM is an Ogg container, so the file is expected to begin as Ogg does.
    if (const QString wrong = FileSignature::refusal(m_ogmFile, {Kind::Ogg}); !wrong.isEmpty())
        return refuse(wrong);
    if (!video && !audio && !subtitles)
        return refuse(t("TheToolsControl37"));
    // whatToExtract is three digits in a fixed order, video, audio and subtitles: video with
    // subtitles gives "101". "000" cannot occur, since the check above asks for at least one.
    const Result result = queue(
        QStringLiteral("demuxogmtask"),
        TextHelpers::taskTitle(fileName(m_ogmFile), QStringLiteral("TheToolsControl34"),
                               QStringLiteral("TheToolsControl35"), 10, 9),
        QStringLiteral("TheToolsControl36"), QStringLiteral("demuxProcess.plist"),
        {{QStringLiteral("toDemux"), m_ogmFile},
         {QStringLiteral("destination"), ogmFolder()},
         {QStringLiteral("whatToExtract"),
          QStringLiteral("%1%2%3").arg(video ? 1 : 0).arg(audio ? 1 : 0).arg(subtitles ? 1 : 0)}});
    if (result.created)
        m_ogmFile.clear();
    return result;
}
