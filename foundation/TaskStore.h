#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <utility>

// Where tasks live on disk and how their folders and records are named, read and written.
//
// Every path is rebuilt from the settings at each call, so a change of the storage location
// takes effect at the next access. Records are property lists whose root is a dictionary; they
// are read whole and written whole, atomically.
class TaskStore
{
public:
    // Folders
    static QString supportFolder(); // ~/Library/Application Support/Tevanor 3
    static QString encFolder();
    static QString encTmpFolder();
    static QString libFolder();
    static QString storageFolder(); // the support folder, or emplacementPath when chosen
    static QString tasksFolder();   // {storage}/tasks.bundle
    static QString recapsFolder();  // {storage}/recaps.bundle
    static QString taskFolder(const QString& name);
    static QString taskFilePath(const QString& name, const QString& fileName);
    static QString recapFolder(const QString& uid14);
    // Creates the support, enc, enc/tmp, tasks.bundle and recaps.bundle folders when missing.
    static bool createFolders();

    // Names
    // "yyyyMMddHHmmss" of the WallClock's time now, or of `when`.
    static QString newUid();
    static QString newUid(const QDateTime& when);
    static QString chainPrefix(const QString& name); // the first 14 characters
    static int chainPosition(const QString& name);   // 2..7 for a 15-character name, else 0
    static QString chainMember(const QString& uid, int position);    // {uid}2 … {uid}7
    static QString chapterTaskName(const QString& uid, int chapter); // {uid}chapt{n}

    // Tasks
    static bool taskExists(const QString& name);
    // Makes the folder and writes "info.plist" and the given records. Refuses (false) when the
    // folder already exists, so that two jobs made in the same second never share a folder.
    // The creator announces the task ("newTaskSend") once this returns true.
    static bool createTask(const QString& name, const QVariantMap& info,
                           const QMap<QString, QVariantMap>& records = {});
    static QStringList listTasks(); // byte order; ".DS_Store" is deleted first
    static bool deleteTask(const QString& name);
    // The members after `name` in its chain: names containing its prefix (ignoring case), other
    // than itself, with a greater position. Sorted in list order.
    static QStringList laterMembers(const QString& name);
    static QStringList laterMembers(const QString& name, const QStringList& tasks);
    static QStringList deleteLaterMembers(const QString& name); // returns the names deleted

    // Records
    static QVariantMap readRecord(const QString& name, const QString& fileName);
    static bool writeRecord(const QString& name, const QString& fileName,
                            const QVariantMap& record);
    // Reads, changes the given keys, writes back whole.
    static bool changeRecord(const QString& name, const QString& fileName,
                             const QVariantMap& changes);
    static QVariantMap readInfo(const QString& name);
    // Why the task cannot be run as it lies on disk: its "info.plist" or one of the records its
    // kind reads is missing or unreadable. The localised reason names the file; empty for a
    // sound task.
    static QString damage(const QString& name);
    // The localised reason of the last createTask() or writeRecord() that failed: a full disk is
    // said as such.
    static QString lastWriteFailure();

    // Joins of two encodes
    // "6", "4", "2" or "": the suffix of the first existing of {uid}6, {uid}4, {uid}2.
    static QString lastMemberSuffix(const QString& uid);
    static QString lastMemberForJoin(const QString& uid);
    // The `number` of each chain: by the last four characters of the uids, a <= b gives ("1","2").
    static std::pair<QString, QString> joinNumbers(const QString& uidA, const QString& uidB);

    // Records that cross from one task to the next
    struct AfterTask
    {
        QString uid;
        QString number;
        bool isValid() const { return !uid.isEmpty(); }
    };
    static bool writeAfterTask(const QString& member, const QString& joinUid,
                               const QString& number);
    static AfterTask readAfterTask(const QString& member);
    // "path.plist" of the cut task {uid14}7; false when that folder does not exist.
    static bool writeCutPath(const QString& uid, const QString& destinationFinale);
    static QString readCutPath(const QString& cutTask);
    // "destPrec.plist" of the second pass {uid}2.
    static bool writeDestPrec(const QString& uid, const QString& destinationFinale);
    static QString readDestPrec(const QString& secondPass);
    // "preview.plist" of an encode or re-encode task.
    static bool writePreview(const QString& name, const QString& destinationFinale);
    static QString readPreview(const QString& name);
    // "dateDeb.plist" of the recap folder {uid14}.
    static bool writeDateDeb(const QString& uid, const QString& dateDepart);
    static QString readDateDeb(const QString& uid);
    // "commande.txt": the full command of an encode.
    static bool writeCommand(const QString& name, const QString& command);
    static QString readCommand(const QString& name);
};
