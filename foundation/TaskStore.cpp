/*
 * Keeps each task as a folder of small records below the tasks folder, and builds, lists, reads,
 * changes and deletes them. A task's name carries its place in a chain: the first 14 characters
 * are shared by the chain, and one digit after them gives the position. Paths are put together
 * from the name alone, so the methods that touch a task's folder check the name first. A failed
 * record write leaves its errno in a variable shared by the whole store, from which
 * lastWriteFailure makes a message.
 */
#include "foundation/TaskStore.h"

#include "foundation/Localizer.h"
#include "foundation/PropertyList.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TaskKinds.h"
#include "foundation/WallClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

const QString kInfo = QStringLiteral("info.plist");
// A later success does not clear it, so it has to be read right after the failure it belongs to.
int s_lastWriteError = 0; // errno of the last write of the store that failed
const QString kAfterTask = QStringLiteral("afterTask.plist");
const QString kPath = QStringLiteral("path.plist");
const QString kDestPrec = QStringLiteral("destPrec.plist");
const QString kPreview = QStringLiteral("preview.plist");
const QString kDateDeb = QStringLiteral("dateDeb.plist");
const QString kCommand = QStringLiteral("commande.txt");
const QString kDestinationFinale = QStringLiteral("destinationFinale");

// Expands only the user's own home: "~/Films" becomes the home path plus "/Films", while
// "~name/Films" stays as it is.
QString expandTilde(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// A task name is one folder name: anything that could lead out of tasks.bundle is refused.
bool isSafeName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace

QString TaskStore::supportFolder()
{
    return QDir::homePath() + QStringLiteral("/Library/Application Support/Tevanor 3");
}

QString TaskStore::encFolder()
{
    return supportFolder() + QStringLiteral("/enc");
}

QString TaskStore::encTmpFolder()
{
    return supportFolder() + QStringLiteral("/enc/tmp");
}

QString TaskStore::libFolder()
{
    return supportFolder() + QStringLiteral("/lib");
}

QString TaskStore::storageFolder()
{
    if (Settings::storageInCustomFolder()) {
        const QString chosen = Settings::string(SettingsKeys::emplacementPath);
        // A choice without a folder would put tasks in the working folder: keep the default.
        if (!chosen.isEmpty())
            return expandTilde(chosen);
    }
    return supportFolder();
}

QString TaskStore::tasksFolder()
{
    return storageFolder() + QStringLiteral("/tasks.bundle");
}

QString TaskStore::recapsFolder()
{
    return storageFolder() + QStringLiteral("/recaps.bundle");
}

QString TaskStore::taskFolder(const QString& name)
{
    return tasksFolder() + QLatin1Char('/') + name;
}

QString TaskStore::taskFilePath(const QString& name, const QString& fileName)
{
    return taskFolder(name) + QLatin1Char('/') + fileName;
}

// Cut to the chain prefix, so all members of a chain share one recap folder.
QString TaskStore::recapFolder(const QString& uid14)
{
    return recapsFolder() + QLatin1Char('/') + chainPrefix(uid14);
}

bool TaskStore::createFolders()
{
    bool ok = true;
    for (const QString& folder :
         {supportFolder(), encFolder(), encTmpFolder(), tasksFolder(), recapsFolder()})
        ok = QDir().mkpath(folder) && ok;
    return ok;
}

QString TaskStore::newUid()
{
    return newUid(WallClock::current().now());
}

// Gives exactly 14 digits, the length chainPrefix cuts to. Two calls within the same second give
// the same uid; createTask refuses a name that is already taken.
QString TaskStore::newUid(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString TaskStore::chainPrefix(const QString& name)
{
    return name.left(14);
}

// Only a name of 14 characters plus one digit has a position. The base folder gives 0, and so does
// a chapter task, whose name is longer.
int TaskStore::chainPosition(const QString& name)
{
    if (name.size() != 15)
        return 0;
    const QChar last = name.back();
    return last.isDigit() ? last.digitValue() : 0;
}

// Position must stay within 0 to 9: with 10 the name has 16 characters and chainPosition reads it
// as 0. A uid that already has a position is cut first, so member 2 can lead to member 4.
QString TaskStore::chainMember(const QString& uid, int position)
{
    return chainPrefix(uid) + QString::number(position);
}

QString TaskStore::chapterTaskName(const QString& uid, int chapter)
{
    return chainPrefix(uid) + QStringLiteral("chapt") + QString::number(chapter);
}

bool TaskStore::taskExists(const QString& name)
{
    return isSafeName(name) && QFileInfo::exists(taskFolder(name));
}

bool TaskStore::createTask(const QString& name, const QVariantMap& info,
                           const QMap<QString, QVariantMap>& records)
{
    if (!isSafeName(name) || !QDir().mkpath(tasksFolder()))
        return false;
    QDir tasks(tasksFolder());
    if (tasks.exists(name))
        return false;
    // mkdir fails when the folder exists, so if two callers pass the check above together, only
    // one of them gets the folder.
    if (::mkdir(QFile::encodeName(taskFolder(name)).constData(), 0777) != 0) {
        s_lastWriteError = errno;
        return false;
    }
    // "info.plist" last: a folder left half made by a crash then has no kind and runs nothing.
    bool ok = true;
    // Stops at the first record that fails; the folder is then removed whole, so a failed creation
    // leaves no partial task behind.
    for (auto it = records.cbegin(); ok && it != records.cend(); ++it)
        ok = writeRecord(name, it.key(), it.value());
    ok = ok && writeRecord(name, kInfo, info);
    if (!ok)
        QDir(taskFolder(name)).removeRecursively();
    return ok;
}

QStringList TaskStore::listTasks()
{
    QDir tasks(tasksFolder());
    if (!tasks.exists())
        return {};
    QFile::remove(tasks.filePath(QStringLiteral(".DS_Store")));
    QStringList names = tasks.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    // Dropped from the list as well, in case the file could not be removed.
    names.removeAll(QStringLiteral(".DS_Store"));
    // Byte order of the UTF-8 names, whatever the locale: chains then follow their base folder.
    std::vector<std::pair<QByteArray, QString>> keyed;
    keyed.reserve(names.size());
    for (const QString& name : names)
        keyed.emplace_back(name.toUtf8(), name);
    std::sort(keyed.begin(), keyed.end());
    QStringList sorted;
    sorted.reserve(names.size());
    // The entries are moved out, so keyed must not be used after this loop.
    for (auto& entry : keyed)
        sorted.append(std::move(entry.second));
    return sorted;
}

bool TaskStore::deleteTask(const QString& name)
{
    if (!isSafeName(name))
        return false;
    QFileInfo folder(taskFolder(name));
    // A name with nothing behind it counts as deleted. exists() is false for a broken link, hence
    // the second test.
    if (!folder.exists() && !folder.isSymLink())
        return true;
    // A link is removed itself and the folder it points to is kept.
    if (folder.isSymLink() || !folder.isDir())
        return QFile::remove(folder.filePath());
    return QDir(folder.filePath()).removeRecursively();
}

QStringList TaskStore::laterMembers(const QString& name, const QStringList& tasks)
{
    const QString prefix = chainPrefix(name);
    const int position = chainPosition(name);
    QStringList members;
    for (const QString& task : tasks) {
        // With the name at position 2, members 4 and 6 are returned and 2 is not. From the base
        // folder, at 0, each numbered member from 1 up counts as later. Chapter tasks have
        // position 0 and are never returned. The result keeps the order of the given list.
        if (task != name && task.contains(prefix, Qt::CaseInsensitive) &&
            chainPosition(task) > position)
            members.append(task);
    }
    return members;
}

QStringList TaskStore::laterMembers(const QString& name)
{
    return laterMembers(name, listTasks());
}

// Returns the members that are gone; one that could not be deleted is left out and does not stop
// the others.
QStringList TaskStore::deleteLaterMembers(const QString& name)
{
    QStringList deleted;
    for (const QString& member : laterMembers(name)) {
        if (deleteTask(member))
            deleted.append(member);
    }
    return deleted;
}

QVariantMap TaskStore::readRecord(const QString& name, const QString& fileName)
{
    if (!isSafeName(name))
        return {};
    return PropertyList::readDictionary(taskFilePath(name, fileName));
}

bool TaskStore::writeRecord(const QString& name, const QString& fileName, const QVariantMap& record)
{
    if (!isSafeName(name))
        return false;
    if (PropertyList::writeDictionary(taskFilePath(name, fileName), record))
        return true;
    // Copied at once, as the next write through PropertyList may change it.
    s_lastWriteError = PropertyList::lastWriteError();
    return false;
}

// Merges the changes into the stored record: keys not named in them keep their values, and new
// keys are added. When nothing could be read, the record written holds the changes alone.
bool TaskStore::changeRecord(const QString& name, const QString& fileName,
                             const QVariantMap& changes)
{
    QVariantMap record = readRecord(name, fileName);
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        record.insert(it.key(), it.value());
    return writeRecord(name, fileName, record);
}

namespace {

QString problemText(PropertyList::Problem problem)
{
    switch (problem) {
    case PropertyList::Problem::Missing:
        return tr_key(QStringLiteral("TaskStore4"));
    case PropertyList::Problem::Unreadable:
        return tr_key(QStringLiteral("TaskStore5"));
    case PropertyList::Problem::Empty:
        return tr_key(QStringLiteral("TaskStore6"));
    case PropertyList::Problem::TooLarge:
        return tr_key(QStringLiteral("TaskStore7"));
    case PropertyList::Problem::TooDeep:
        return tr_key(QStringLiteral("TaskStore8"));
    // Both cases share one message: the file was read but is not a usable record.
    case PropertyList::Problem::NotAPropertyList:
    case PropertyList::Problem::NotADictionary:
        return tr_key(QStringLiteral("TaskStore9"));
    case PropertyList::Problem::None:
        break;
    }
    return {};
}

} // namespace

// Returns the first problem found, or an empty text. The name is checked first, then "info.plist",
// because its type decides which other records must be readable. A missing record counts as damage
// too.
QString TaskStore::damage(const QString& name)
{
    const auto unreadable = [&name](const QString& file) -> QString {
        PropertyList::Problem problem = PropertyList::Problem::None;
        PropertyList::readDictionary(taskFilePath(name, file), &problem);
        if (problem == PropertyList::Problem::None)
            return {};
        return tr_key(QStringLiteral("TaskStore2"))
            .arg(taskFilePath(name, file), problemText(problem));
    };
    if (!isSafeName(name))
        return tr_key(QStringLiteral("TaskStore3")).arg(name);
    if (const QString info = unreadable(kInfo); !info.isEmpty())
        return info;
    const TaskKind* kind = TaskKinds::find(readInfo(name).value(QStringLiteral("type")).toString());
    if (!kind)
        return {}; // the queue knows which kinds it runs
    for (const QString& record : kind->records) {
        // The preview record is the worker's own: it writes it when it starts.
        if (record == kPreview)
            continue;
        if (const QString problem = unreadable(record); !problem.isEmpty())
            return problem;
    }
    return {};
}

QString TaskStore::lastWriteFailure()
{
    const int error = s_lastWriteError;
    if (error == ENOSPC || error == EDQUOT)
        return tr_key(QStringLiteral("TaskStore11")).arg(storageFolder());
    // With no errno recorded, the general input/output error stands in, since strerror(0) would
    // describe a success.
    return tr_key(QStringLiteral("TaskStore12"))
        .arg(tasksFolder(), QString::fromLocal8Bit(std::strerror(error ? error : EIO)));
}

QVariantMap TaskStore::readInfo(const QString& name)
{
    return readRecord(name, kInfo);
}

QString TaskStore::lastMemberSuffix(const QString& uid)
{
    // Tried from the highest down, so with members 2 and 4 present the result is "4". Without any
    // of them it is empty, and lastMemberForJoin then names the base folder.
    for (int position : {6, 4, 2}) {
        if (taskExists(chainMember(uid, position)))
            return QString::number(position);
    }
    return {};
}

QString TaskStore::lastMemberForJoin(const QString& uid)
{
    return chainPrefix(uid) + lastMemberSuffix(uid);
}

// The first number of the pair belongs to uidA, the second to uidB. The last four digits of each
// prefix are compared as numbers: 1530 against 1545 gives "1" and "2", the reverse gives "2" and
// "1", and a tie gives uidA "1".
std::pair<QString, QString> TaskStore::joinNumbers(const QString& uidA, const QString& uidB)
{
    const int a = chainPrefix(uidA).right(4).toInt();
    const int b = chainPrefix(uidB).right(4).toInt();
    if (a <= b)
        return {QStringLiteral("1"), QStringLiteral("2")};
    return {QStringLiteral("2"), QStringLiteral("1")};
}

bool TaskStore::writeAfterTask(const QString& member, const QString& joinUid, const QString& number)
{
    return writeRecord(member, kAfterTask,
                       {{QStringLiteral("uid"), joinUid}, {QStringLiteral("number"), number}});
}

// Both fields are empty when the member has no such record, which tells the caller that no join is
// noted.
TaskStore::AfterTask TaskStore::readAfterTask(const QString& member)
{
    const QVariantMap record = readRecord(member, kAfterTask);
    return {record.value(QStringLiteral("uid")).toString(),
            record.value(QStringLiteral("number")).toString()};
}

bool TaskStore::writeCutPath(const QString& uid, const QString& destinationFinale)
{
    // Position 7 is the chain's cut task. Without that folder nothing is written and the result is
    // false.
    const QString cutTask = chainMember(uid, 7);
    if (!taskExists(cutTask))
        return false;
    // Changes one key only, so whatever else the path record holds is kept.
    return changeRecord(cutTask, kPath, {{kDestinationFinale, destinationFinale}});
}

QString TaskStore::readCutPath(const QString& cutTask)
{
    return readRecord(cutTask, kPath).value(kDestinationFinale).toString();
}

bool TaskStore::writeDestPrec(const QString& uid, const QString& destinationFinale)
{
    // Addressed to member 2 of the chain and replaces the whole record. readDestPrec expects that
    // member's full name, not the bare uid.
    return writeRecord(chainMember(uid, 2), kDestPrec, {{kDestinationFinale, destinationFinale}});
}

QString TaskStore::readDestPrec(const QString& secondPass)
{
    return readRecord(secondPass, kDestPrec).value(kDestinationFinale).toString();
}

bool TaskStore::writePreview(const QString& name, const QString& destinationFinale)
{
    return writeRecord(name, kPreview, {{kDestinationFinale, destinationFinale}});
}

QString TaskStore::readPreview(const QString& name)
{
    return readRecord(name, kPreview).value(kDestinationFinale).toString();
}

bool TaskStore::writeDateDeb(const QString& uid, const QString& dateDepart)
{
    // Kept in the recap folder, outside the task folders, so deleting a task does not remove it.
    // The folder is created on first use.
    const QString folder = recapFolder(uid);
    if (!QDir().mkpath(folder))
        return false;
    return PropertyList::writeDictionary(folder + QLatin1Char('/') + kDateDeb,
                                         {{QStringLiteral("dateDepart"), dateDepart}});
}

QString TaskStore::readDateDeb(const QString& uid)
{
    return PropertyList::readDictionary(recapFolder(uid) + QLatin1Char('/') + kDateDeb)
        .value(QStringLiteral("dateDepart"))
        .toString();
}

bool TaskStore::writeCommand(const QString& name, const QString& command)
{
    if (!isSafeName(name))
        return false;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves the earlier command intact.
    QSaveFile file(taskFilePath(name, kCommand));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = command.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// An empty result can mean a refused name, a file that cannot be opened or an empty command; the
// caller cannot tell them apart.
QString TaskStore::readCommand(const QString& name)
{
    if (!isSafeName(name))
        return {};
    QFile file(taskFilePath(name, kCommand));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}
