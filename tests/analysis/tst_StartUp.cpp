/*
 * Runs the start-up sequence in a fresh temporary home and checks the order of its signals, the
 * alert for a missing program and the update check, then turns to the icon, the menu rules, the
 * help bubbles, the uninstall and the web addresses. Environment variables point the code at a
 * made-up resource folder and at a local folder that plays the update server. Signal spies and a
 * RecordingDesktop note what happened. The start-up's own steps are complete when run() returns,
 * but the update check ends later, so those tests wait for its signal.
 */
#include "TestHome.h"
#include "TestWorkers.h"
#include "WaitUntil.h"
#include "analysis/AppIconState.h"
#include "analysis/Housekeeping.h"
#include "analysis/MenuRules.h"
#include "analysis/StartUp.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/PropertyList.h"
#include "foundation/ResourceFolder.h"
#include "foundation/ScratchFolder.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TaskStore.h"
#include "platform/EnvironmentCheck.h"
#include "services/WebAddresses.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

namespace {

// An unreadable file gives an empty string, so the first contains() check on its codec names fails
// in its place.
QString captured(const char* name)
{
    QFile file(QStringLiteral(TEVANOR_TEST_DATA "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The order in which the start-up's steps are announced.
struct StepLog
{
    QStringList steps;
    // The connected lambdas hold a pointer to this log, so it must stay where it is for as long as
    // startUp can still emit.
    explicit StepLog(StartUp& startUp)
    {
        // Builds a slot for one step name. The slot takes no arguments, so it fits signals with
        // different parameters, such as environmentChecked, which carries a list.
        const auto note = [this](const char* name) {
            return [this, name] {
                steps << name;
            };
        };
        QObject::connect(&startUp, &StartUp::subtitleEditorChecked, note("subtitleEditor"));
        QObject::connect(&startUp, &StartUp::environmentChecked, note("environment"));
        QObject::connect(&startUp, &StartUp::helpBubblesRestored, note("helpBubbles"));
        QObject::connect(&startUp, &StartUp::orphanRecapsRemoved, note("orphanRecaps"));
        QObject::connect(&startUp, &StartUp::mainWindowWanted, note("mainWindow"));
        QObject::connect(&startUp, &StartUp::environmentIncomplete, note("missingAlert"));
        QObject::connect(&startUp, &StartUp::updateCheckStarted, note("updateCheck"));
    }
};

} // namespace

// The application's start-up, its icon, its menus' rules and its housekeeping commands.
class TestStartUp : public QObject
{
    Q_OBJECT

private:
    // Replaced for every test and data row, so settings, tasks and folders of one test are never
    // seen by the next.
    std::unique_ptr<TestHome> m_home;

    // A resource folder with every program of the build's, but `without`.
    QString resourcesWithout(const QString& without)
    {
        const QString folder = m_home->filePath("resources");
        QDir().mkpath(folder);
        // The link targets are looked up while TEVANOR_RESOURCES is still unset, so they lead to
        // the build's real resources. The caller sets the variable only with the folder this
        // returns.
        QFile::link(ResourceFolder::filePath("strings"), folder + "/strings");
        for (const EnvironmentCheck::Program& program : EnvironmentCheck::programs()) {
            if (program.name != without)
                QFile::link(ResourceFolder::filePath(program.name), folder + "/" + program.name);
        }
        return folder;
    }
    // The update server as a folder; no version: a server with nothing to read.
    void publishVersion(const QString& version)
    {
        const QString server = m_home->filePath("server");
        // The address is set even when there is nothing to publish. The check then looks in a
        // folder that was never filled, which stands for an unreachable server and keeps the test
        // off the network.
        qputenv("TEVANOR_UPDATE_SERVER", QUrl::fromLocalFile(server).toString().toUtf8());
        if (version.isEmpty())
            return;
        QDir().mkpath(server + "/updates");
        QVERIFY(PropertyList::writeDictionary(server + "/updates/tn3check.xml",
                                              {{"lastVersion", version}}));
    }

private slots:
    void initTestCase()
    {
        // A value inherited from the caller's shell would replace the build's resources, so it is
        // cleared before anything is looked up.
        qunsetenv("TEVANOR_RESOURCES");
        Localizer::instance().setLanguage("en");
    }
    void init()
    {
        // The home must exist before the task folders are created, since they are placed inside
        // it.
        m_home = std::make_unique<TestHome>();
        QVERIFY(TaskStore::createFolders());
    }
    void cleanup()
    {
        // Environment variables belong to the whole process, and Qt Test runs cleanup() even after
        // a failed test, so a changed resource folder or server does not reach the next one.
        qunsetenv("TEVANOR_RESOURCES");
        qunsetenv("TEVANOR_UPDATE_SERVER");
        m_home.reset();
    }

    void encoderCodecsReadFromItsLists()
    {
        const QStringList video = EnvironmentCheck::codecNames(captured("mencoder-ovc-help.txt"));
        QVERIFY(video.contains("xvid"));
        QVERIFY(video.contains("lavc"));
        // The word comes from the heading of the encoder's list; only the entries under it count
        // as codec names.
        QVERIFY(!video.contains("Available"));
        const QStringList sound = EnvironmentCheck::codecNames(captured("mencoder-oac-help.txt"));
        QVERIFY(sound.contains("mp3lame"));
        QVERIFY(!sound.contains("xvid"));
    }

    void startsInOrderOnACompleteMachine()
    {
        // A marker left by an old installer goes.
        QFile marker(EnvironmentCheck::encoderMarker());
        // The marker has to exist beforehand, otherwise its absence after run() would prove
        // nothing.
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.write("1");
        marker.close();
        RecordingDesktop desktop;
        StartUp startUp;
        StepLog log(startUp);
        QSignalSpy missing(&startUp, &StartUp::environmentChecked);
        startUp.run();
        // The update check is not among the steps because majAuto is absent from the fresh
        // settings.
        QCOMPARE(log.steps, (QStringList{"subtitleEditor", "environment", "helpBubbles",
                                         "orphanRecaps", "mainWindow"}));
        // The signal carries the list of what is missing; on failure it is printed, so the log
        // names the program this machine lacks.
        QVERIFY2(missing.first().first().toStringList().isEmpty(),
                 qPrintable(missing.first().first().toStringList().join("; ")));
        QVERIFY(!QFile::exists(EnvironmentCheck::encoderMarker()));
        QVERIFY(desktop.calls.isEmpty()); // no beep
    }

    void missingProgramAlertsAfterTheWindowThenTheInstaller()
    {
        qputenv("TEVANOR_RESOURCES", resourcesWithout("ogmdemux").toUtf8());
        RecordingDesktop desktop;
        StartUp startUp;
        StepLog log(startUp);
        QSignalSpy alert(&startUp, &StartUp::environmentIncomplete);
        QSignalSpy quit(&startUp, &StartUp::quitWanted);
        startUp.run();
        // Skips the four steps checked in the test above and looks at the end only: the window
        // must be asked for before the alert.
        QCOMPARE(log.steps.mid(4), (QStringList{"mainWindow", "missingAlert"}));
        QCOMPARE(startUp.missing().size(), 1);
        // The package to install is named differently from the program that is missing; the entry
        // gives the package, while the text sent with the alert names ogmdemux.
        QCOMPARE(startUp.missing().first().package, "ogmtools");
        QVERIFY(alert.first().first().toStringList().first().contains("ogmdemux"));
        QCOMPARE(desktop.calls, QStringList{"beep"});

        // Without an installer the application stays open; with one, it starts and we quit.
        const QByteArray path = qgetenv("PATH");
        // A folder that does not exist hides any installer this machine may really have. Finding
        // none must not ask the application to quit.
        qputenv("PATH", m_home->filePath("nothing").toUtf8());
        QVERIFY(!startUp.openInstaller());
        QCOMPARE(quit.size(), 0);
        const QString bin = m_home->filePath("bin");
        QDir().mkpath(bin);
        QFile installer(bin + "/tn3-installer");
        QVERIFY(installer.open(QIODevice::WriteOnly));
        installer.close();
        // An empty file with the execute permission is enough to be found on the PATH; the desktop
        // call recorded below shows which program was chosen.
        installer.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        qputenv("PATH", bin.toUtf8());
        // The result is kept and PATH put back before the check, because a failing QVERIFY leaves
        // the function at once and would leave the changed PATH to later tests.
        const bool opened = startUp.openInstaller();
        qputenv("PATH", path);
        QVERIFY(opened);
        QCOMPARE(quit.size(), 1);
        QCOMPARE(desktop.calls.last(), "start:" + bin + "/tn3-installer");
    }

    void updateCheckAtStart_data()
    {
        // A QVariant lets a row say that the setting is absent, as an invalid value, which a plain
        // integer could not express.
        QTest::addColumn<QVariant>("majAuto");
        QTest::addColumn<QString>("published");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("announced");
        // A newer version is published here as well, so a check that ran against the rule would be
        // noticed.
        QTest::newRow("majAuto absent: no check") << QVariant() << "9.9.9" << false << "";
        QTest::newRow("majAuto 1: no check") << QVariant(1) << "9.9.9" << false << "";
        // Only the value 0 turns the check on; 1 and an absent setting both leave it off.
        QTest::newRow("majAuto 0, newer") << QVariant(0) << "9.9.9" << true << "9.9.9";
        QTest::newRow("majAuto 0, same")
            << QVariant(0) << UpdateCheck::runningVersion() << true << "";
        // At start-up an unreadable record is passed over in silence: the check runs, but nothing
        // is announced.
        QTest::newRow("majAuto 0, no record") << QVariant(0) << "" << true << "";
    }
    void updateCheckAtStart()
    {
        QFETCH(QVariant, majAuto);
        QFETCH(QString, published);
        QFETCH(bool, checked);
        QFETCH(QString, announced);
        if (majAuto.isValid())
            Settings::setInteger(SettingsKeys::majAuto, majAuto.toInt());
        publishVersion(published);
        StartUp startUp;
        QSignalSpy started(&startUp, &StartUp::updateCheckStarted);
        QSignalSpy newer(&startUp, &StartUp::newerVersionFound);
        // The spies must be connected before run(), since a signal emitted earlier would not be
        // counted.
        QSignalSpy finished(&startUp.updateCheck(), &UpdateCheck::finished);
        startUp.run();
        QCOMPARE(started.size(), checked ? 1 : 0);
        // The start of the check is known as soon as run() returns, its outcome is not. The
        // announcements are counted only after finished has arrived, otherwise a late one would be
        // missed.
        if (checked)
            QVERIFY(waitUntil([&] { return finished.size() == 1; }));
        QCOMPARE(newer.size(), announced.isEmpty() ? 0 : 1);
        if (!announced.isEmpty())
            QCOMPARE(newer.first().first().toString(), announced);
        // Holds for every row: whether a record was fetched, missing or never asked for, no copy
        // stays in the scratch folder.
        QVERIFY(!QFile::exists(ScratchFolder::filePath("tn3check.xml")));
    }

    void updateCheckOnDemandAlwaysAnswers_data()
    {
        QTest::addColumn<QString>("published");
        QTest::addColumn<QString>("messageKey");
        QTest::addColumn<bool>("offer");
        // Unlike the check at start-up, a check the user asks for reports failure and "up to date"
        // too, each with its own message.
        QTest::newRow("unreachable") << ""
                                     << "TevanorControl5" << false;
        QTest::newRow("up to date") << UpdateCheck::runningVersion() << "TevanorControl1" << false;
        // This row holds as long as the running version is lower than 3.1.0; the row above takes
        // the version from the program and follows it by itself.
        QTest::newRow("newer") << "3.1.0"
                               << "TevanorControl3" << true;
    }
    void updateCheckOnDemandAlwaysAnswers()
    {
        QFETCH(QString, published);
        QFETCH(QString, messageKey);
        QFETCH(bool, offer);
        publishVersion(published);
        StartUp startUp;
        QSignalSpy answered(&startUp, &StartUp::updateAnswered);
        startUp.checkForUpdate();
        startUp.checkForUpdate(); // a second ask while the first runs adds nothing
        QVERIFY(waitUntil([&] { return answered.size() == 1; }));
        const auto answer = answered.first().first().value<StartUp::Answer>();
        QCOMPARE(answer.messageKey, messageKey);
        QCOMPARE(answer.offerUpdate, offer);
        // The text names the published version both when it is newer and when it equals the
        // running one. With no record there is no version to name.
        if (!published.isEmpty())
            QVERIFY(answer.informativeText.contains(published));
    }

    void updateRecordsThatAreNotRecords()
    {
        QVERIFY(!UpdateCheck::parse("<html>404</html>").readable);
        // A record is readable only as a dictionary whose lastVersion is a string: here the value
        // is a number, and in the next line the root is a list.
        QVERIFY(!UpdateCheck::parse(PropertyList::toXml(QVariantMap{{"lastVersion", 3}})).readable);
        QVERIFY(!UpdateCheck::parse(PropertyList::toXml(QVariantList{"3.1"})).readable);
        // Spaces around the version are removed, so they cannot upset a comparison with the
        // running version.
        QCOMPARE(UpdateCheck::parse(PropertyList::toXml(QVariantMap{{"lastVersion", " 3.1 "}}))
                     .lastVersion,
                 "3.1");
    }

    void orphanRecapFoldersGo()
    {
        // Only the second uid gets a task. Both get a recap folder with the same content below, so
        // the missing task is the one difference that can decide which folder goes.
        QVERIFY(makeTask("20071224190000"));
        for (const char* uid : {"20071224183005", "20071224190000"}) {
            QVERIFY(QDir().mkpath(TaskStore::recapFolder(uid)));
            QVERIFY(TaskStore::writeDateDeb(uid, "24/12/2007 à 18:30:05"));
        }
        StartUp startUp;
        QSignalSpy removed(&startUp, &StartUp::orphanRecapsRemoved);
        startUp.run();
        // The signal carries the number of folders removed, here 1 of 2.
        QCOMPARE(removed.first().first().toInt(), 1);
        QVERIFY(!QFile::exists(TaskStore::recapFolder("20071224183005")));
        QVERIFY(QFile::exists(TaskStore::recapFolder("20071224190000") + "/dateDeb.plist"));
    }

    void iconFollowsTheQueueAndTheWork()
    {
        AppIconState icon;
        QSignalSpy changed(&icon, &AppIconState::imageChanged);
        QCOMPARE(icon.image(), "Tevanor");
        NotificationCenter& center = NotificationCenter::instance();
        // The notification is delivered within post(), so the image can be read straight
        // afterwards.
        center.post(NotificationNames::ordreToStart, {{"uid", "20071224183005"}});
        QCOMPARE(icon.image(), "inaction");

        // Blinking while an analysis runs, resting on the queue's state afterwards.
        icon.startBlinking();
        QVERIFY(icon.blinking());
        // Calling blink() by hand makes one beat without waiting for the timer; it swaps the two
        // images, here from "inaction" to "Tevanor".
        icon.blink();
        QCOMPARE(icon.image(), "Tevanor");
        // The queue's end changes the image to rest on, not the blinking. The next beat still
        // shows "inaction", and only stopBlinking() settles on "Tevanor".
        center.post(NotificationNames::lastTaskEnding);
        QCOMPARE(icon.image(), "Tevanor"); // still blinking: changed when the work ends
        icon.blink();
        QCOMPARE(icon.image(), "inaction");
        icon.stopBlinking();
        QVERIFY(!icon.blinking());
        QCOMPARE(icon.image(), "Tevanor");

        center.post(NotificationNames::ordreToStart, {{"uid", "20071224183005"}});
        icon.startBlinking();
        // The queue is active again, so "Tevanor" can appear only through a beat of the timer,
        // which has up to two seconds to come.
        QVERIFY(waitUntil([&] { return icon.image() == QStringLiteral("Tevanor"); },
                          2000)); // the timer
        icon.stopBlinking();
        QCOMPARE(icon.image(), "inaction");
        center.post(NotificationNames::changeIcon);
        QCOMPARE(icon.image(), "inaction");
        // Only a lower bound, because the number of beats the timer adds depends on how fast the
        // test runs.
        QVERIFY(changed.size() >= 5);
    }

    void menuRules_data()
    {
        using C = MenuRules::Command;
        // The command travels as an int and is cast back in the test, so the enum need not be
        // registered with Qt's meta-type system.
        QTest::addColumn<int>("command");
        QTest::addColumn<QVariantList>("state"); // visible, active, sheet, source, analysis, manual
        QTest::addColumn<bool>("enabled");
        const auto row = [](const char* name, C command, QVariantList state, bool enabled) {
            QTest::newRow(name) << int(command) << state << enabled;
        };
        row("main window hidden: show it", C::ShowMain, {false, false, false, false, false, false},
            true);
        row("main window in front: nothing to do", C::ShowMain,
            {true, true, false, false, false, false}, false);
        // Visible is not enough to disable the command: the window must also be the active one, as
        // in the row before.
        row("main window behind the queue: bring it forward", C::ShowMain,
            {true, false, false, false, false, false}, true);
        row("duration without a source", C::ChangeDuration,
            {true, true, false, false, false, false}, false);
        row("duration with a source", C::ChangeDuration, {true, true, false, true, false, false},
            true);
        // An attached sheet blocks the command although the window is visible, active and has a
        // source.
        row("open while a sheet is shown", C::OpenSource, {true, true, true, true, false, false},
            false);
        row("save as on a hidden window", C::SaveAs, {false, false, false, true, false, false},
            false);
        // Saving needs a visible window and a source, but the window need not be active.
        row("save as", C::SaveAs, {true, false, false, true, false, false}, true);
        row("manual missing", C::OpenManual, {true, true, false, false, false, false}, false);
        row("manual present", C::OpenManual, {true, true, false, false, false, true}, true);
        row("cancel with no analysis", C::CancelAnalysis, {true, true, false, true, false, false},
            false);
        // Cancelling stays possible while a sheet is attached, unlike opening a source; what
        // counts is the running analysis.
        row("cancel during an analysis", C::CancelAnalysis, {true, true, true, false, true, false},
            true);
        row("preview during an analysis", C::Preview, {true, true, true, true, true, false}, false);
        // A command without a rule of its own is enabled whatever the state, even with the window
        // hidden and a sheet attached.
        row("anything else", C::Other, {false, false, true, false, false, false}, true);
    }
    void menuRules()
    {
        QFETCH(int, command);
        QFETCH(QVariantList, state);
        QFETCH(bool, enabled);
        MenuRules::State s;
        // The values are taken by position, so each row must list its six flags in the order given
        // at the "state" column.
        s.mainVisible = state[0].toBool();
        s.mainActive = state[1].toBool();
        s.sheetAttached = state[2].toBool();
        s.sourceLoaded = state[3].toBool();
        s.analysisRunning = state[4].toBool();
        s.manualExists = state[5].toBool();
        QCOMPARE(MenuRules::enabled(MenuRules::Command(command), s), enabled);
    }

    void helpBubblesSwitch()
    {
        QCOMPARE(Housekeeping::helpBubblesMenuKey(), "TevanorControl84");
        // The toggle returns the new state. An absent setting counts as off, so the first call
        // switches the bubbles on, stores "1" and changes the menu's key from 84 to 83.
        QVERIFY(Housekeeping::toggleHelpBubbles());
        QCOMPARE(Settings::string(SettingsKeys::helpBubbles), "1");
        QCOMPARE(Housekeeping::helpBubblesMenuKey(), "TevanorControl83");
        QVERIFY(!Housekeeping::toggleHelpBubbles());
        QCOMPARE(Settings::string(SettingsKeys::helpBubbles), "0");
        QVERIFY(Housekeeping::manualExists());
    }

    void uninstallRemovesWhatWeMadeAndNothingElse()
    {
        const QString storage = m_home->filePath("Movies/Store");
        QVERIFY(QDir().mkpath(storage + "/mine"));
        // The storage place must be chosen before the folders are created, so that tasks.bundle
        // and recaps.bundle end up in it. The folder "mine" beside them plays the user's own data.
        Settings::setInteger(SettingsKeys::emplacementChoice, 1);
        Settings::setString(SettingsKeys::emplacementPath, storage);
        QVERIFY(TaskStore::createFolders());
        QVERIFY(makeTask("20071224183005"));
        // Both paths are asked for before the uninstall, which deletes the settings they may
        // depend on.
        const QString support = TaskStore::supportFolder();
        const QString preferences = Settings::domainFilePath();
        QVERIFY(QFile::exists(preferences));

        // The first argument says that a task is running. The uninstall is then refused as a
        // whole, and the task folder must still be there.
        QCOMPARE(Housekeeping::uninstall(true), Housekeeping::Uninstall::RefusedTaskRunning);
        QVERIFY(QFile::exists(storage + "/tasks.bundle/20071224183005"));

        QStringList stayed;
        QCOMPARE(Housekeeping::uninstall(false, &stayed), Housekeeping::Uninstall::Done);
        // The list would name what could not be removed; an empty one means that everything went.
        QVERIFY(stayed.isEmpty());
        for (const QString& gone :
             {storage + "/tasks.bundle", storage + "/recaps.bundle", support, preferences})
            QVERIFY2(!QFile::exists(gone), qPrintable(gone));
        QVERIFY(QFile::exists(storage + "/mine")); // the user's own folder stays
        // Only the application's own preferences file goes; the folder that holds it is shared and
        // stays.
        QVERIFY(QFile::exists(m_home->filePath("Library/Preferences")));
    }

    void webAddresses()
    {
        for (const char* currency : {"EUR", "USD"}) {
            const QUrlQuery query(WebAddresses::donation(currency));
            QCOMPARE(query.queryItemValue("item_name"), "Tevanor");
            QCOMPARE(query.queryItemValue("no_note"), "1");
            QCOMPARE(query.queryItemValue("tax"), "0");
            QCOMPARE(query.queryItemValue("currency_code"), currency);
        }
        QCOMPARE(WebAddresses::forum().scheme(), "https");
        // The server address ends with a slash, and the record's address must not contain two in a
        // row. cleanup() removes the variable afterwards.
        qputenv("TEVANOR_UPDATE_SERVER", "https://mirror.example/tn/");
        QCOMPARE(UpdateCheck::recordUrl(), "https://mirror.example/tn/updates/tn3check.xml");
    }
};

// The icon is tested by its image names and the menus by their rules, so no window system is
// needed and a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestStartUp)
#include "tst_StartUp.moc"
