/*
 * Drives the application shell through its real windows and menus and checks what the user would
 * see, what reaches the desktop and what stays on disk. Each test that needs the application
 * builds an App, which wires queue controller, main window, window set and shell together, then
 * triggers menu actions or emits the windows' signals by hand. Effects are read back from recorded
 * desktop calls, signal spies, child widgets found by object name, and settings. The tests share
 * one static settings store and the application's icon, so init() prepares language, home, task
 * kind and folders before each one.
 */
#include "ManualClock.h"
#include "TestHome.h"
#include "TestWorkers.h"
#include "analysis/EncodeSettingsModel.h"
#include "analysis/TevanorControl.h"
#include "analysis/ui/MainWindow.h"
#include "app/AboutWindow.h"
#include "app/AppShell.h"
#include "app/WindowSet.h"
#include "foundation/Localizer.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "queue/TaskController.h"
#include "queue/Tn3TaskView.h"
#include "queue/ui/QueueWindow.h"
#include "services/PrefControl.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <optional>

// The application around its windows: its menus, the about window, the help bubbles' switch, the
// icon, and removing its files.
class TestAppShell : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init() can make a new one for each test and cleanup() can drop it
    // before the next.
    std::unique_ptr<TestHome> m_home;

    // The member order is a rule: members are built from top to bottom, and windows, main and
    // shell each take references to members above them. They are destroyed in reverse, so the
    // shell goes first and the controller last.
    struct App
    {
        TaskController controller;
        TevanorControl control;
        EncodeSettingsModel model;
        WindowSet windows{controller};
        MainWindow main{control, model};
        AppShell shell{windows, controller, main};
        App()
        {
            controller.start();
            windows.adopt(WindowSet::Role::Main, &main);
        }
        // Finds an action as it stands when its menu opens. The menu is never really shown, so
        // aboutToShow is emitted by hand to let its handlers refresh the items; fetch the action
        // again after a change instead of trusting its earlier text or enabled state. The menu
        // must exist, while an unknown action name gives null.
        QAction* action(const char* menu, const char* name)
        {
            QMenu* shown = main.menuBar()->findChild<QMenu*>(menu);
            emit shown->aboutToShow();
            return shown->findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
        }
    };

private slots:
    void init()
    {
        // The switch outlives a single test, so it is set back on here whatever the previous test
        // left.
        Settings::setWritable(true);
        Localizer::instance().setLanguage("en");
        m_home = std::make_unique<TestHome>();
        registerTestKind();
        // A failed check in init() makes Qt Test skip the test function itself, so no test runs
        // without its folders.
        QVERIFY(TaskStore::createFolders());
    }
    void cleanup() { m_home.reset(); }

    void menusReachEveryCommand()
    {
        // Declared before the App so that it is still there while the App is destroyed.
        RecordingDesktop desktop;
        App app;
        for (const char* name : {"aboutAction", "updateAction", "uninstallAction"})
            QVERIFY2(app.action("applicationMenu", name), name);
        // Quit stays last.
        QMenu* application = app.main.menuBar()->findChild<QMenu*>("applicationMenu");
        QCOMPARE(application->actions().last()->objectName(), "quitAction");

        QAction* manual = app.action("helpMenu", "manualAction");
        QVERIFY(manual && manual->isEnabled());
        manual->trigger();
        QVERIFY(desktop.calls.last().startsWith("open:"));
        QVERIFY(desktop.calls.last().endsWith("/manual/index.html"));
        app.action("helpMenu", "donateDollarAction")->trigger();
        QVERIFY(desktop.calls.last().contains("currency_code=USD"));
        app.action("helpMenu", "forumAction")->trigger();
        QVERIFY(desktop.calls.last().startsWith("url:https://"));
        QVERIFY(!app.main.findChild<QMessageBox*>("webPageAlert"));
        // Where no browser opens the page, the user is told so, with its address.
        desktop.openRefusal = "xdg-open: no method available for opening 'https://'";
        app.action("helpMenu", "forumAction")->trigger();
        auto* alert = app.main.findChild<QMessageBox*>("webPageAlert");
        QVERIFY(alert);
        QVERIFY(alert->informativeText().startsWith(desktop.calls.last().mid(4)));
        QVERIFY(alert->informativeText().contains("no method available"));
        alert->close();
        // The refusal is still set, so opening the manual fails as well and has an alert of its
        // own.
        manual->trigger();
        QVERIFY(app.main.findChild<QMessageBox*>("manualAlert"));
        desktop.openRefusal.clear();

        // The File menu follows the window: nothing to preview or cancel without a source.
        QVERIFY(!app.action("fileMenu", "previewAction")->isEnabled());
        QVERIFY(!app.action("fileMenu", "cancelAnalysisAction")->isEnabled());
        QVERIFY(!app.action("fileMenu", "durationAction")->isEnabled());
    }

    void toolsWindowComesAndGivesWayToTheMain()
    {
        ManualClock clock; // the fades between the windows run on it
        clock.keepWaits();
        App app;
        QSignalSpy quitting(&app.windows, &WindowSet::quitting);
        QSignalSpy switched(&app.windows, &WindowSet::switchFinished);
        app.windows.show(WindowSet::Role::Main);
        // The tools button: the main window leaves, the tools come.
        app.main.findChild<QPushButton*>("toolsButton")->click();
        // Visibility is checked after switchFinished because it changes while the windows fade.
        QVERIFY(clock.runUntil([&] { return !switched.isEmpty(); }, 3000));
        QWidget* tools = app.windows.window(WindowSet::Role::Tools);
        QVERIFY(tools && tools->isVisible());
        QVERIFY(!app.main.isVisible());
        QVERIFY(tools->findChild<QToolBar*>("mainToolbar"));
        // Its close box brings the main window back; the application goes on.
        switched.clear();
        // close() returns false because the window refuses the close event; it is the switch that
        // hides it afterwards.
        QVERIFY(!tools->close());
        QVERIFY(clock.runUntil([&] { return !switched.isEmpty(); }, 3000));
        QVERIFY(app.main.isVisible());
        QVERIFY(!tools->isVisible());
        QCOMPARE(quitting.count(), 0);
        // And again, the same window; closed before it is fully there, it still hands over.
        app.windows.show(WindowSet::Role::Tools);
        QVERIFY(app.windows.switching());
        tools->close();
        QVERIFY(clock.runUntil([&] { return !switched.isEmpty(); }, 3000));
        // The same pointer as before: closing the tools hid the window and did not destroy it.
        QCOMPARE(app.windows.window(WindowSet::Role::Tools), tools);
        QVERIFY(clock.runUntil([&] { return app.main.isVisible() && !tools->isVisible(); }, 5000));
    }

    void helpBubblesItemFollowsTheSetting()
    {
        App app;
        QSignalSpy changed(&app.shell, &AppShell::helpBubblesChanged);
        QAction* bubbles = app.action("helpMenu", "bubblesAction");
        QCOMPARE(bubbles->text(), tr_key("TevanorControl84"));
        bubbles->trigger();
        QCOMPARE(changed.first().first().toBool(), true);
        // Fetched through action() again, so the menu is refreshed and the label shows the new
        // state.
        QCOMPARE(app.action("helpMenu", "bubblesAction")->text(), tr_key("TevanorControl83"));
        QCOMPARE(Settings::string(SettingsKeys::helpBubbles), "1");
    }

    void bubblesAndIconsFollowTheirSettings()
    {
        App app;
        // There is no bubble window while the bubbles are off: the first trigger creates it, the
        // second takes it away.
        QVERIFY(!app.shell.bubbleWindow());
        app.action("helpMenu", "bubblesAction")->trigger();
        QVERIFY(app.shell.bubbleWindow());
        app.action("helpMenu", "bubblesAction")->trigger();
        QVERIFY(!app.shell.bubbleWindow());
        // Main window controls carry their help.
        QVERIFY(app.main.findChild<QWidget*>("encodeButton")->property("helpTag").toInt() > 0);

        // The key identifies an icon's contents, so it is noted before the choice to show that the
        // set really replaced the icon.
        const qint64 standard = QApplication::windowIcon().cacheKey();
        PrefControl prefs;
        prefs.chooseIconSet("matrix_");
        QVERIFY(QApplication::windowIcon().cacheKey() != standard);
        // The chosen set's name is the prefix of the file: "matrix_" with "vert.svg" for false,
        // with "rouge.svg" for true.
        QVERIFY(PrefControl::applicationIcon(false).endsWith("icons/sets/matrix_vert.svg"));
        QVERIFY(PrefControl::applicationIcon(true).endsWith("icons/sets/matrix_rouge.svg"));
    }

    void aboutWindowScrollsItsCredits()
    {
        App app;
        app.action("applicationMenu", "aboutAction")->trigger();
        auto* about = app.main.findChild<AboutWindow*>("aboutWindow");
        QVERIFY(about && about->isVisible());
        QCOMPARE(about->versionLine(), "Version " + UpdateCheck::runningVersion());
        QVERIFY(about->credits()->toPlainText().contains("MEncoder"));
        // Made small so that the credits overflow; with everything in view the scroll bar's
        // maximum would be 0 and nothing could scroll.
        about->resize(380, 200);
        QScrollBar* bar = about->credits()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QVERIFY(!about->scrolling()); // not before its delay
        // Steps are made by hand instead of waiting for a timer. The guard ends the loop after
        // 9999 steps, so credits that never reach their end fail the checks below instead of
        // hanging the test.
        int guard = 0;
        while (!about->pausedAtEnd() && ++guard < 10000)
            about->advance();
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(about->pausedAtEnd());
        // A second ask brings the same window.
        QCOMPARE(app.shell.showAbout(), about);
    }

    void iconBlinksWhileTheWindowWorks()
    {
        App app;
        QCOMPARE(app.shell.icon().image(), "Tevanor");
        QVERIFY(!QApplication::windowIcon().isNull());
        // Emitting the window's signal stands for real work: only the shell's reaction is tested,
        // and no analysis or encode is needed.
        emit app.main.workingChanged(true);
        QVERIFY(app.shell.icon().blinking());
        emit app.main.workingChanged(false);
        QVERIFY(!app.shell.icon().blinking());
        // The queue busy, then idle (a stopped queue's last task ended): the icon follows.
        emit app.controller.busyChanged(true);
        QCOMPARE(app.shell.icon().image(), "inaction");
        emit app.controller.busyChanged(false);
        QCOMPARE(app.shell.icon().image(), "Tevanor");
    }

    void uninstallAsksAndIsRefusedWhileATaskRuns()
    {
        RecordingDesktop desktop;
        // Stored before the App is built, because its constructor already starts the controller.
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 60000}}));
        // An optional lets the test end the application midway and then look at the disk;
        // emplace() builds it in place, as its QObject members cannot be copied.
        std::optional<App> holder;
        holder.emplace();
        App& app = *holder;
        app.controller.setTiming({20, 60, 10, 20});
        QTest::qWait(40);
        app.controller.menuStartQueue();
        // Keeps the event loop running until the task has started, since the refusal below depends
        // on it.
        QTRY_COMPARE(app.controller.tYellow(), 1);

        // The question is returned without blocking, so the test can press its button itself.
        QMessageBox* question = app.shell.askToUninstall();
        QVERIFY(question->informativeText().contains("Tevanor 3"));
        question->findChild<QPushButton*>("uninstallButton")->click();
        QVERIFY(app.main.findChild<QMessageBox*>("uninstallRefused"));
        QVERIFY(QFile::exists(TaskStore::supportFolder()));
        QVERIFY(!desktop.calls.contains("quit"));

        // With the task stopped, nothing stands in the way of the removal any more.
        app.controller.item("20071224183005")->stopTask();
        {
            // The windows remember their state as they close: not into removed files.
            QueueWindow queue(app.controller);
            QVERIFY(app.shell.uninstall());
        }
        // Checked after the block, once the queue window is destroyed, so anything it wrote while
        // closing would show here.
        QVERIFY(!QFile::exists(TaskStore::supportFolder()));
        QVERIFY(!QFile::exists(Settings::domainFilePath()));
        QCOMPARE(desktop.calls.last(), "quit");
        holder.reset(); // and every part of the application as it ends
        // The same two checks again, now that the destructors of the main window, shell and
        // controller have run too.
        QVERIFY(!QFile::exists(TaskStore::supportFolder()));
        QVERIFY(!QFile::exists(Settings::domainFilePath()));
    }
};

// Creates the QApplication that the widgets need before any test runs.
QTEST_MAIN(TestAppShell)
#include "tst_AppShell.moc"
