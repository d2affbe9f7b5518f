/*
 * Checks how tasks and their records lie on disk: where the storage folder is, how task names form
 * chains, and how records are written, changed and read back. A name is a uid of 14 digits, and
 * one more digit marks a later member of the same chain; listing, deleting, joining and the
 * records shared between members rest on this. Tests that touch the disk open a TestHome first,
 * while those on names alone do without. Folder paths are worked out from the settings on each
 * call, so a changed setting shows at the next access.
 */
#include "TestHome.h"
#include "UnwritableFolder.h"
#include "foundation/Localizer.h"
#include "foundation/PropertyList.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TaskState.h"
#include "foundation/TaskStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// Makes minimal encode tasks titled with their own name. A failed check leaves only this helper;
// the calling test carries on with the failure already recorded.
void makeTasks(const QStringList& names)
{
    for (const QString& name : names) {
        QVERIFY(TaskStore::createTask(name, {{QStringLiteral("type"), QStringLiteral("encodetask")},
                                             {QStringLiteral("titleTask"), name}}));
    }
}

} // namespace

class TestTaskStore : public QObject
{
    Q_OBJECT

private slots:
    void storageLocation_data()
    {
        QTest::addColumn<QVariant>("choice"); // invalid: absent
        QTest::addColumn<QVariant>("path");
        QTest::addColumn<QString>("expected"); // relative to HOME
        const QString support = QStringLiteral("Library/Application Support/Tevanor 3");
        QTest::newRow("fresh installation") << QVariant() << QVariant() << support;
        // The custom path counts only while the choice is 1. The rows below give the other
        // combinations, which all lead back to the support folder, so a path left over from
        // earlier does no harm.
        QTest::newRow("chosen folder with tilde")
            << QVariant(1) << QVariant("~/Movies/Work") << "Movies/Work";
        QTest::newRow("choice 0 with a stale path")
            << QVariant(0) << QVariant("~/Movies/Work") << support;
        QTest::newRow("choice absent with a path")
            << QVariant() << QVariant("~/Movies/Work") << support;
        QTest::newRow("choice 1 without a path") << QVariant(1) << QVariant() << support;
        // The choice may be stored as text, because integer settings are also read from text.
        QTest::newRow("choice as text \"1\"") << QVariant("1") << QVariant("~/Films") << "Films";
        // A lone tilde is the home folder itself, hence the empty relative path.
        QTest::newRow("tilde alone") << QVariant(1) << QVariant("~") << "";
    }
    void storageLocation()
    {
        QFETCH(QVariant, choice);
        QFETCH(QVariant, path);
        QFETCH(QString, expected);
        TestHome home;
        // An invalid value leaves the key unset, which is a different case from storing 0.
        if (choice.isValid())
            QVERIFY(Settings::setObject(SettingsKeys::emplacementChoice, choice));
        if (path.isValid())
            QVERIFY(Settings::setObject(SettingsKeys::emplacementPath, path));
        // cleanPath() drops the slash that an empty expected path leaves at the end.
        const QString storage = QDir::cleanPath(home.path() + "/" + expected);
        QCOMPARE(TaskStore::storageFolder(), storage);
        QCOMPARE(TaskStore::taskFolder("20071224183005"), storage + "/tasks.bundle/20071224183005");
        QCOMPARE(TaskStore::recapsFolder(), storage + "/recaps.bundle");
        // The folder for temporary encoding files stays in the support folder, whatever storage
        // folder is chosen.
        QCOMPARE(TaskStore::encTmpFolder(),
                 home.path() + "/Library/Application Support/Tevanor 3/enc/tmp");
    }

    void absolutePathAndChangeTakeEffectAtNextAccess()
    {
        TestHome home;
        QVERIFY(TaskStore::createFolders());
        // This task is made in the default storage folder, before the setting is changed.
        makeTasks({"20071224183005"});
        QVERIFY(Settings::setInteger(SettingsKeys::emplacementChoice, 1));
        QVERIFY(Settings::setString(SettingsKeys::emplacementPath, home.filePath("elsewhere")));
        QCOMPARE(TaskStore::tasksFolder(), home.filePath("elsewhere/tasks.bundle"));
        QVERIFY(TaskStore::listTasks()
                    .isEmpty()); // no tasks.bundle there: nothing listed, nothing moved
        // The custom path stays stored, but choice 0 switches it off, and the task is found where
        // it was made.
        QVERIFY(Settings::setInteger(SettingsKeys::emplacementChoice, 0));
        QCOMPARE(TaskStore::listTasks(), QStringList{"20071224183005"});
    }

    void createsStartUpFolders()
    {
        TestHome home;
        QVERIFY(TaskStore::createFolders());
        for (const QString& folder :
             {TaskStore::supportFolder(), TaskStore::encFolder(), TaskStore::encTmpFolder(),
              TaskStore::tasksFolder(), TaskStore::recapsFolder()})
            QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
        QVERIFY(TaskStore::createFolders()); // again: nothing to do
    }

    void uidIsFourteenDigits()
    {
        // Year, month, day, hour, minute and second, each padded with zeros: second 5 becomes 05.
        // Without the padding the length would vary, and the length is what tells a base from a
        // later member.
        QCOMPARE(TaskStore::newUid(QDateTime(QDate(2007, 12, 24), QTime(18, 30, 5))),
                 QStringLiteral("20071224183005"));
        QCOMPARE(TaskStore::newUid().size(), 14);
        // The position is appended without a separator, giving 15 characters, while a chapter task
        // gets "chapt" and its number.
        QCOMPARE(TaskStore::chainMember("20071224183005", 7), QStringLiteral("200712241830057"));
        QCOMPARE(TaskStore::chapterTaskName("20071224183005", 3),
                 QStringLiteral("20071224183005chapt3"));
    }

    void chainPosition_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("position");
        // A position is read only from a name of exactly 15 characters that ends in a digit;
        // everything else gives 0, the position of a base.
        QTest::newRow("base") << "20071224183005" << 0;
        QTest::newRow("second pass") << "200712241830052" << 2;
        QTest::newRow("cut") << "200712241830057" << 7;
        // Ends in a digit, but at 20 characters it is too long to be a member, so the 3 must not
        // be taken for a position.
        QTest::newRow("chapter task, 20 characters") << "20071224183005chapt3" << 0;
        QTest::newRow("16 characters") << "2007122418300512" << 0;
        QTest::newRow("15 characters ending in a letter") << "20071224183005x" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void chainPosition()
    {
        QFETCH(QString, name);
        QFETCH(int, position);
        QCOMPARE(TaskStore::chainPosition(name), position);
    }

    void laterMembers_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("from the base")
            << "20071224183005"
            << QStringList{"200712241830052", "200712241830054", "200712241830057"};
        // Later means a higher digit under the same uid, and the member asked about is not listed
        // itself.
        QTest::newRow("from the second pass")
            << "200712241830052" << QStringList{"200712241830054", "200712241830057"};
        QTest::newRow("from the last") << "200712241830057" << QStringList{};
        // A chapter task has position 0, so it gets the same answer as the base whose uid it
        // begins with, but it never appears in the result.
        QTest::newRow("chapter task is no member")
            << "20071224183005chapt3"
            << QStringList{"200712241830052", "200712241830054", "200712241830057"};
    }
    void laterMembers()
    {
        QFETCH(QString, member);
        QFETCH(QStringList, expected);
        // The last two names belong to the next second's uid and must not turn up in any row.
        const QStringList tasks{"20071224183005",  "200712241830052",      "200712241830054",
                                "200712241830057", "20071224183005chapt3", "20071224183006",
                                "200712241830062"};
        QCOMPARE(TaskStore::laterMembers(member, tasks), expected);
    }

    void deletingLaterMembersKeepsOtherJobs()
    {
        TestHome home;
        makeTasks({"20071224183005", "200712241830052", "200712241830057", "20071224183005chapt3",
                   "20071224183006", "200712241830062"});
        // Returns the names it removed. The base stays, and so do the chapter task and the chain
        // of the neighbouring uid.
        QCOMPARE(TaskStore::deleteLaterMembers("20071224183005"),
                 (QStringList{"200712241830052", "200712241830057"}));
        QCOMPARE(TaskStore::listTasks(), (QStringList{"20071224183005", "20071224183005chapt3",
                                                      "20071224183006", "200712241830062"}));
        QVERIFY(TaskStore::deleteTask("20071224183005"));
        // The base needs a call of its own, since deleteLaterMembers() spares it.
        QVERIFY(!TaskStore::taskExists("20071224183005"));
        QVERIFY(TaskStore::deleteTask("20071224183005")); // already gone
    }

    void listingIsInByteOrderAndDropsDsStore()
    {
        TestHome home;
        // Created out of order, so that the sorted result cannot come from the order of creation.
        makeTasks({"20071224183006", "200712241830057", "20071224183005", "200712241830052",
                   "200712241830053", "20071224183005chapt1"});
        QFile dsStore(TaskStore::tasksFolder() + "/.DS_Store");
        QVERIFY(dsStore.open(QIODevice::WriteOnly));
        dsStore.close();
        // In byte order a name comes before the longer names that begin with it, and digits come
        // before letters, so member 7 precedes chapt1. Both precede the uid ending in 06, which
        // differs at the fourteenth character already.
        QCOMPARE(TaskStore::listTasks(),
                 (QStringList{"20071224183005", "200712241830052", "200712241830053",
                              "200712241830057", "20071224183005chapt1", "20071224183006"}));
        // Listing deletes this file from the disk rather than just leaving it out of the result.
        QVERIFY(!QFileInfo::exists(TaskStore::tasksFolder() + "/.DS_Store"));
    }

    void listingWithoutTasksBundleIsEmpty()
    {
        TestHome home;
        // A missing folder gives an empty list, so callers may list before createFolders() has
        // run.
        QVERIFY(TaskStore::listTasks().isEmpty());
    }

    void createRefusesAnExistingFolder()
    {
        TestHome home;
        // The third argument holds further records by file name, written along with info.plist.
        QVERIFY(TaskStore::createTask("20071224183005", {{"titleTask", "first"}},
                                      {{"encodage.plist", {{"k", "1"}}}}));
        QVERIFY(!TaskStore::createTask("20071224183005", {{"titleTask", "second"}},
                                       {{"encodage.plist", {{"k", "2"}}}}));
        // The refused call must change nothing at all, so both the info and the further record are
        // compared with the first version.
        QCOMPARE(TaskStore::readInfo("20071224183005").value("titleTask").toString(),
                 QStringLiteral("first"));
        QCOMPARE(TaskStore::readRecord("20071224183005", "encodage.plist").value("k").toString(),
                 QStringLiteral("1"));
    }

    void unsafeNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        // Appended to the tasks folder, an empty name is that folder itself and ".." is the
        // storage folder around it. Deleting either would take every task along.
        QTest::newRow("empty") << "";
        QTest::newRow("parent") << "..";
        QTest::newRow("slash") << "../outside";
    }
    void unsafeNamesAreRefused()
    {
        QFETCH(QString, name);
        TestHome home;
        QVERIFY(TaskStore::createFolders());
        QVERIFY(!TaskStore::createTask(name, {{"type", "encodetask"}}));
        QVERIFY(!TaskStore::writeRecord(name, "info.plist", {{"type", "x"}}));
        QVERIFY(!TaskStore::deleteTask(name));
        // These are the two folders that deleteTask() would have hit with an empty name and with
        // "..".
        QVERIFY(QFileInfo(TaskStore::tasksFolder()).isDir());
        QVERIFY(QFileInfo(TaskStore::storageFolder()).isDir());
    }

    void recordsReadWhole()
    {
        TestHome home;
        makeTasks({"20071224183005"});
        QVERIFY(TaskStore::writeRecord(
            "20071224183005", "joinProcess.plist",
            {{"filesToJoin", QStringList{"/a.avi", "/b.avi"}}, {"delOthers", "1"}}));
        // changeRecord() merges: delOthers gets its new value, while filesToJoin, which is not
        // mentioned, stays as it was.
        QVERIFY(
            TaskStore::changeRecord("20071224183005", "joinProcess.plist", {{"delOthers", "0"}}));
        const QVariantMap record = TaskStore::readRecord("20071224183005", "joinProcess.plist");
        QCOMPARE(record.value("filesToJoin").toStringList(), (QStringList{"/a.avi", "/b.avi"}));
        QCOMPARE(record.value("delOthers").toString(), QStringLiteral("0"));
        // A missing record and a missing task both read as an empty map, so a caller cannot tell
        // them apart by this.
        QVERIFY(TaskStore::readRecord("20071224183005", "missing.plist").isEmpty());
        QVERIFY(TaskStore::readRecord("20990101000000", "info.plist").isEmpty());
    }

    void failedChangeKeepsTheOldRecord()
    {
        TestHome home;
        makeTasks({"20071224183005"});
        const QVariantMap before = TaskStore::readInfo("20071224183005");
        {
            // The guard lives only inside this block, so the comparison below runs after it has
            // been destroyed.
            UnwritableFolder locked(TaskStore::taskFolder("20071224183005"));
            // Some users, root above all, can write whatever the folder's permissions say. The
            // failure cannot be brought about then, so the test is skipped rather than failed.
            if (!locked.refusesWrites())
                QSKIP("this machine cannot make a folder refuse writes");
            QVERIFY(!TaskStore::changeRecord("20071224183005", "info.plist",
                                             {{"stateTask", "changed"}}));
        }
        // Compares the whole map, so a lost or half-written record fails as well as a changed
        // state.
        QCOMPARE(TaskStore::readInfo("20071224183005"), before);
    }

    void lastMemberForJoin_data()
    {
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QString>("expected");
        QTest::newRow("base only") << QStringList{} << "20071224183005";
        QTest::newRow("second pass") << QStringList{"2"} << "200712241830052";
        // The highest of these members wins: with 2, 3 and 4 present the join takes 4.
        QTest::newRow("mux over second pass") << QStringList{"2", "3", "4"} << "200712241830054";
        // The highest digit does not always win: 7, the cut, is passed over, and 6 is taken in
        // preference to 4.
        QTest::newRow("second mux wins") << QStringList{"2", "4", "6", "7"} << "200712241830056";
    }
    void lastMemberForJoin()
    {
        QFETCH(QStringList, members);
        QFETCH(QString, expected);
        TestHome home;
        // The base always exists; the members column only adds later positions to it.
        makeTasks({"20071224183005"});
        for (const QString& digit : members)
            makeTasks({"20071224183005" + digit});
        QCOMPARE(TaskStore::lastMemberForJoin("20071224183005"), expected);
    }

    void joinNumbering_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("numberA");
        QTest::addColumn<QString>("numberB");
        QTest::newRow("one second apart") << "20071224183005"
                                          << "20071224183006"
                                          << "1"
                                          << "2";
        // With equal uids the first argument gets 1, so the two numbers still differ.
        QTest::newRow("equal") << "20071224183005"
                               << "20071224183005"
                               << "1"
                               << "2";
        // The row fixes 2 for 18:59:59 and 1 for 19:00:01, so these numbers must not be read as a
        // plain sort by date.
        QTest::newRow("across an hour") << "20071224185959"
                                        << "20071224190001"
                                        << "2"
                                        << "1";
        // Both names carry the member digit 6, so the uids ending in 05 and 06 decide.
        QTest::newRow("members of chains") << "200712241830056"
                                           << "200712241830066"
                                           << "1"
                                           << "2";
    }
    void joinNumbering()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, numberA);
        QFETCH(QString, numberB);
        const auto numbers = TaskStore::joinNumbers(a, b);
        QCOMPARE(numbers.first, numberA);
        QCOMPARE(numbers.second, numberB);
    }

    void crossingRecords()
    {
        TestHome home;
        makeTasks({"20071224183005", "200712241830052", "200712241830056"});

        QVERIFY(TaskStore::writeAfterTask("200712241830056", "20071224183107", "2"));
        const TaskStore::AfterTask after = TaskStore::readAfterTask("200712241830056");
        QCOMPARE(after.uid, QStringLiteral("20071224183107"));
        QCOMPARE(after.number, QStringLiteral("2"));
        // The record belongs to the exact member it was written for; the base of the same chain
        // does not see it.
        QVERIFY(!TaskStore::readAfterTask("20071224183005").isValid());

        QVERIFY(!TaskStore::writeCutPath("200712241830056", "/films/a.avi")); // no cut task
        makeTasks({"200712241830057"});
        // An existing path.plist with a foreign key shows that writeCutPath() changes the record
        // instead of replacing it.
        QVERIFY(TaskStore::writeRecord("200712241830057", "path.plist", {{"other", "kept"}}));
        // The name given is member 6, but the path lands in member 7 of the same chain, the cut
        // task. That is why the first attempt, made before member 7 existed, had to fail.
        QVERIFY(TaskStore::writeCutPath("200712241830056", "/films/a.avi"));
        QCOMPARE(TaskStore::readCutPath("200712241830057"), QStringLiteral("/films/a.avi"));
        QCOMPARE(TaskStore::readRecord("200712241830057", "path.plist").value("other").toString(),
                 QStringLiteral("kept"));

        // Written under the base and read under member 2, so the two names must lead to the same
        // record.
        QVERIFY(TaskStore::writeDestPrec("20071224183005", "/films/a 2.avi"));
        QCOMPARE(TaskStore::readDestPrec("200712241830052"), QStringLiteral("/films/a 2.avi"));

        QVERIFY(TaskStore::writePreview("20071224183005", "/films/a.avi"));
        QCOMPARE(TaskStore::readPreview("20071224183005"), QStringLiteral("/films/a.avi"));

        // The other way round: written under member 2 and read under the base. The recaps folder
        // is named after the bare uid, as the check on dateDeb.plist shows, which is what lets a
        // whole chain share it.
        QVERIFY(TaskStore::writeDateDeb("200712241830052", "24/12/2007 à 18:30:05"));
        QCOMPARE(TaskStore::readDateDeb("20071224183005"), QStringLiteral("24/12/2007 à 18:30:05"));
        QVERIFY(QFileInfo::exists(TaskStore::recapsFolder() + "/20071224183005/dateDeb.plist"));

        // Quotes, a dollar sign, spaces and the final newline must survive storage, since the
        // command is read back as exact text.
        const QString command = "mencoder \"/a b.vob\" -o '/x$y.avi'\n";
        QVERIFY(TaskStore::writeCommand("20071224183005", command));
        QCOMPARE(TaskStore::readCommand("20071224183005"), command);
    }

    // A stored state in another language is not recognised.
    void statesAreComparedAsLocalisedText()
    {
        Localizer::instance().setLanguage("en");
        const QString waiting = TaskStates::text(TaskState::Waiting);
        QCOMPARE(TaskStates::fromText(waiting), TaskState::Waiting);
        Localizer::instance().setLanguage("fr");
        // The same text was recognised two lines earlier; only the language has changed since.
        // Unknown is therefore a result that callers have to expect from a valid record.
        QCOMPARE(TaskStates::fromText(waiting), TaskState::Unknown);
        // Within one language, text() and fromText() are each other's inverse.
        QCOMPARE(TaskStates::fromText(TaskStates::text(TaskState::Deactivated)),
                 TaskState::Deactivated);
        // The Localizer is a single shared instance, so the French set above would otherwise stay
        // in force after this test.
        Localizer::instance().setLanguage({});
        QCOMPARE(TaskStates::colourImage(TaskState::Finished), QStringLiteral("greenStatus"));
    }
};

QTEST_GUILESS_MAIN(TestTaskStore)
#include "tst_TaskStore.moc"
