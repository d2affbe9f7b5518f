/*
 * Checks the preference store: typed reads and writes by key, the values read when a key is
 * absent, two processes writing at once, and the move from the older preferences file. Each test
 * creates a TestHome before its first call to Settings, so it starts without a store and leaves
 * the other tests alone. Several tests go behind the back of Settings and write or read the file
 * directly, to show what really is on disk and that it is read anew each time.
 */
#include "TestHome.h"
#include "foundation/PropertyList.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void freshInstallationHasNoKeys()
    {
        TestHome home;
        QVERIFY(!Settings::exists(SettingsKeys::maxLaunchedTasks));
        QCOMPARE(Settings::integer(SettingsKeys::maxLaunchedTasks), 0);
        QCOMPARE(Settings::string(SettingsKeys::emplacementPath), QString());
        // These two return an optional, so "never set" stays distinct from a stored value, which a
        // plain integer() read of 0 cannot tell.
        QVERIFY(!Settings::afterEncoding().has_value());
        QVERIFY(!Settings::eventTasksManager().has_value());
        QCOMPARE(Settings::opacityTasksManager(), 0.0);
        QCOMPARE(Settings::integer(SettingsKeys::toUseForPreview), 0);
        QVERIFY(!Settings::storageInCustomFolder());
        // From here on, absent keys do not all read as zero: some getters have a default of their
        // own, such as 2 for the codec and 0.5 for the bubble delay.
        QVERIFY(Settings::generIndex());
        QCOMPARE(Settings::videoCodec(), 2);
        QCOMPARE(Settings::qvPopup(), 1);
        QCOMPARE(Settings::passpopup(), 0);
        QCOMPARE(Settings::helpBubbleDelay(), 0.5);
        QVERIFY(!Settings::toolbarHidden());
        // Reading must not create the store. An empty one left behind by a read would stop
        // migrateOldPreferences(), which does nothing once a store exists.
        QVERIFY(!QFileInfo::exists(Settings::domainFilePath()));
    }

    void writesAreSeenByTheNextRead()
    {
        TestHome home;
        QVERIFY(Settings::setInteger(SettingsKeys::maxLaunchedTasks, 1));
        QVERIFY(Settings::setInteger(SettingsKeys::actualNiceValue, -20));
        QVERIFY(
            Settings::setString(SettingsKeys::emplacementPath, QStringLiteral("~/Movies/Work")));
        QCOMPARE(Settings::integer(SettingsKeys::maxLaunchedTasks), 1);
        QCOMPARE(Settings::integer(SettingsKeys::actualNiceValue), -20);
        QCOMPARE(Settings::string(SettingsKeys::emplacementPath), QStringLiteral("~/Movies/Work"));
        // A number can be read as text too, just as integersReadFromText() shows the other
        // direction.
        QCOMPARE(Settings::string(SettingsKeys::maxLaunchedTasks), QStringLiteral("1"));
        QVERIFY(Settings::remove(SettingsKeys::maxLaunchedTasks));
        QVERIFY(!Settings::exists(SettingsKeys::maxLaunchedTasks));
        // Each change rewrites one key only; the neighbours must survive both writing and removal.
        QCOMPARE(Settings::integer(SettingsKeys::actualNiceValue), -20);
    }

    // Two programs (the window and the front end) writing at the same moment lose nothing.
    void twoProgramsWritingLoseNoChange()
    {
        TestHome home;
        const int count = 300;
        QList<QProcess*> writers;
        // Both processes are started before either is waited for, so their writes overlap. Each
        // writes its own set of keys, windowKey0 to windowKey299 and cliKey0 to cliKey299, and so
        // any key missing at the end was lost to the other writer.
        for (const char* prefix : {"windowKey", "cliKey"}) {
            auto* writer = new QProcess(this);
            // Lets messages of the child process appear in the output of this test.
            writer->setProcessChannelMode(QProcess::ForwardedChannels);
            writer->start(SETTINGS_WRITER, {prefix, QString::number(count)});
            writers << writer;
        }
        for (QProcess* writer : writers) {
            // A failed check returns from the test at once; writers not yet deleted then go with
            // their parent, the test object.
            QVERIFY(writer->waitForFinished(120000));
            QCOMPARE(writer->exitCode(), 0);
            delete writer;
        }
        // Read straight from the file and only once, rather than with 600 calls to Settings.
        const QVariantMap domain = PropertyList::readDictionary(Settings::domainFilePath());
        QStringList lost;
        for (const char* prefix : {"windowKey", "cliKey"}) {
            for (int i = 0; i < count; ++i) {
                if (!domain.contains(prefix + QString::number(i)))
                    lost << prefix + QString::number(i);
            }
        }
        QVERIFY2(
            lost.isEmpty(),
            qPrintable(QString("%1 changes lost, first %2").arg(lost.size()).arg(lost.value(0))));
        // Nothing is left beside the preferences.
        QCOMPARE(QDir(QFileInfo(Settings::domainFilePath()).path())
                     .entryList(QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(Settings::domainFilePath()).fileName()});
    }

    // Nothing is cached: a change made to the file by someone else is read at the next use.
    void readsTheFileAtEveryUse()
    {
        TestHome home;
        QVERIFY(Settings::setInteger(SettingsKeys::autolaunchTasks, 0));
        // Replaces the whole file without going through Settings, so a value remembered from the
        // call above would still read as 0.
        QVERIFY(PropertyList::writeDictionary(Settings::domainFilePath(),
                                              {{SettingsKeys::autolaunchTasks, qlonglong(1)}}));
        QCOMPARE(Settings::integer(SettingsKeys::autolaunchTasks), 1);
    }

    void integersReadFromText_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("text 1") << QVariant(QStringLiteral("1")) << 1;
        // Leading digits count and the rest is ignored: "12 s" gives 12, while "YES" has no digits
        // in front and gives 0.
        QTest::newRow("text with words") << QVariant(QStringLiteral("12 s")) << 12;
        QTest::newRow("not a number") << QVariant(QStringLiteral("YES")) << 0;
        // The fraction is cut off, not rounded: 2.7 gives 2.
        QTest::newRow("real") << QVariant(2.7) << 2;
        QTest::newRow("boolean") << QVariant(true) << 1;
        // A list is not looked into; it gives 0 although its only element is 1.
        QTest::newRow("array") << QVariant(QVariantList{1}) << 0;
    }
    void integersReadFromText()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, expected);
        TestHome home;
        QVERIFY(Settings::setObject(SettingsKeys::helpBubbles, stored));
        QCOMPARE(Settings::integer(SettingsKeys::helpBubbles), expected);
    }

    void opacityIsStoredAsText()
    {
        TestHome home;
        QVERIFY(Settings::setString(SettingsKeys::opacityTasksManager, QStringLiteral("0.35")));
        QCOMPARE(Settings::opacityTasksManager(), 0.35);
        QVERIFY(Settings::setOpacityTasksManager(0.5));
        // The setter writes two decimals, so 0.5 is stored as "0.50". The getter accepts text put
        // there by setString() as well.
        QCOMPARE(Settings::string(SettingsKeys::opacityTasksManager), QStringLiteral("0.50"));
        QCOMPARE(Settings::opacityTasksManager(), 0.5);
    }

    void migratesTheOldFile_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("XML") << QStringLiteral("Tevanor3-xml.plist");
        QTest::newRow("binary") << QStringLiteral("Tevanor3-binary.plist");
    }
    void migratesTheOldFile()
    {
        QFETCH(QString, fixture);
        TestHome home;
        // QFile::copy() does not create folders, so the one for the old file has to exist first.
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Library/Preferences"))));
        QVERIFY(QFile::copy(QStringLiteral(TEVANOR_TEST_DATA "/") + fixture,
                            Settings::oldDomainFilePath()));

        QVERIFY(Settings::migrateOldPreferences());
        // The old file goes once its content has been taken over, so a second start finds nothing
        // to migrate.
        QVERIFY(!QFileInfo::exists(Settings::oldDomainFilePath()));
        QCOMPARE(Settings::integer(SettingsKeys::maxLaunchedTasks), 1);
        QCOMPARE(Settings::integer(SettingsKeys::actualNiceValue), -20);
        QCOMPARE(Settings::opacityTasksManager(), 0.35);
        QVERIFY(Settings::storageInCustomFolder());
        QVERIFY(Settings::toolbarHidden());
        // The store itself is XML from now on.
        QFile stored(Settings::domainFilePath());
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QVERIFY(stored.readAll().startsWith("<?xml"));
    }

    void migrationLeavesAnExistingStoreAlone()
    {
        TestHome home;
        // This write creates the store and with it the preferences folder, which the copy below
        // needs.
        QVERIFY(Settings::setInteger(SettingsKeys::maxLaunchedTasks, 0));
        QVERIFY(QFile::copy(QStringLiteral(TEVANOR_TEST_DATA "/Tevanor3-xml.plist"),
                            Settings::oldDomainFilePath()));
        QVERIFY(!Settings::migrateOldPreferences());
        // The old file holds 1 for this key, as migratesTheOldFile() shows, so 0 proves that
        // nothing was merged in.
        QCOMPARE(Settings::integer(SettingsKeys::maxLaunchedTasks), 0);
        QVERIFY(QFileInfo::exists(Settings::oldDomainFilePath()));
    }

    void unreadableOldFileIsKept()
    {
        TestHome home;
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Library/Preferences"))));
        QFile old(Settings::oldDomainFilePath());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("garbage");
        old.close();
        // On failure the old file stays and no store is created, which leaves the way open for
        // another attempt.
        QVERIFY(!Settings::migrateOldPreferences());
        QVERIFY(QFileInfo::exists(Settings::oldDomainFilePath()));
        QVERIFY(!QFileInfo::exists(Settings::domainFilePath()));
    }

    void corruptStoreReadsAsEmptyAndIsReplacedByTheNextWrite()
    {
        TestHome home;
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Library/Preferences"))));
        QFile store(Settings::domainFilePath());
        QVERIFY(store.open(QIODevice::WriteOnly));
        // Cut off in the middle of a key, as a file only partly written would be.
        store.write("<plist><dict><key>oops");
        store.close();
        QVERIFY(!Settings::exists(SettingsKeys::maxLaunchedTasks));
        // A store that cannot be parsed must not block saving: the write starts from an empty set
        // of keys and succeeds.
        QVERIFY(Settings::setInteger(SettingsKeys::maxLaunchedTasks, 1));
        QCOMPARE(Settings::integer(SettingsKeys::maxLaunchedTasks), 1);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_Settings.moc"
