#include "ManualClock.h"
#include "TestHome.h"
#include "TestWorkers.h"
#include "WaitUntil.h"
#include "app/WindowSet.h"
#include "foundation/Localizer.h"
#include "queue/TaskController.h"
#include "queue/Tn3TaskView.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

// The windows of the application: every one has the menus that reach the others and quit, and
// the last one closed quits the application unless a task runs.
class TestWindowSet : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

private slots:
    void initTestCase() { registerTestKind(); }
    void init()
    {
        Localizer::instance().setLanguage("en");
        m_home = std::make_unique<TestHome>();
        QVERIFY(TaskStore::createFolders());
    }
    void cleanup() { m_home.reset(); }

    void everyWindowReachesTheOthers()
    {
        TaskController controller;
        controller.start();
        WindowSet windows(controller);
        QMainWindow queue;
        windows.adopt(WindowSet::Role::Queue, &queue);
        int made = 0;
        windows.setFactory(WindowSet::Role::Main, [&made] {
            ++made;
            return new QMainWindow;
        });
        for (const char* menu : {"applicationMenu", "windowMenu", "helpMenu"})
            QVERIFY2(queue.menuBar()->findChild<QMenu*>(menu), menu);
        QMenu* window = queue.menuBar()->findChild<QMenu*>("windowMenu");
        emit window->aboutToShow();
        QCOMPARE(window->actions().size(), 3);
        QVERIFY(window->actions().at(0)->isEnabled());  // the main window
        QVERIFY(!window->actions().at(1)->isEnabled()); // no tools window yet
        window->actions().at(0)->trigger();
        QCOMPARE(made, 1);
        QWidget* main = windows.window(WindowSet::Role::Main);
        QVERIFY(main && main->isVisible());
        QVERIFY(static_cast<QMainWindow*>(main)->menuBar()->findChild<QMenu*>("windowMenu"));

        // A closed window comes back from the menu.
        queue.show();
        QVERIFY(queue.close());
        QVERIFY(!queue.isVisible());
        emit window->aboutToShow();
        QVERIFY(window->actions().at(2)->isEnabled());
        window->actions().at(2)->trigger();
        QVERIFY(queue.isVisible());
        emit window->aboutToShow(); // on screen: nothing to show
        QVERIFY(!window->actions().at(2)->isEnabled());
        QCOMPARE(made, 1);
        delete main;
    }

    // A window brought back below the screen's bottom, or taller than the screen, comes back
    // whole on it: the queue window moved away, the preferences made on a larger screen.
    void windowsComeBackOnTheScreen()
    {
        TaskController controller;
        WindowSet windows(controller);
        QMainWindow queue;
        windows.adopt(WindowSet::Role::Queue, &queue);
        windows.setFactory(WindowSet::Role::Preferences, [] {
            auto* tall = new QWidget;
            tall->resize(400, 5000);
            return tall;
        });
        const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
        queue.resize(300, 200);
        queue.move(free.left() + 50, free.bottom() - 20);
        windows.show(WindowSet::Role::Queue);
        QVERIFY2(free.contains(queue.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2").arg(queue.x()).arg(queue.y())));
        QCOMPARE(queue.size(), QSize(300, 200));
        QWidget* preferences = windows.show(WindowSet::Role::Preferences);
        QVERIFY(preferences);
        QVERIFY(preferences->height() < free.height());
        QVERIFY(free.contains(QRect(preferences->pos(), preferences->size())));
        delete preferences;
    }

    // The Window menu's shortcuts work from the start, before the menu was ever opened, and
    // whatever order the windows were made known in.
    void windowShortcutsFromTheStart()
    {
        TaskController controller;
        controller.start();
        WindowSet windows(controller);
        QMainWindow main;
        windows.adopt(WindowSet::Role::Main, &main);
        QMainWindow* tools = nullptr;
        QMainWindow* queue = nullptr;
        windows.setFactory(WindowSet::Role::Tools, [&tools] { return tools = new QMainWindow; });
        windows.setFactory(WindowSet::Role::Queue, [&queue] { return queue = new QMainWindow; });
        main.show();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QTest::keyClick(&main, Qt::Key_3, Qt::ControlModifier);
        QVERIFY(queue && queue->isVisible());
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QTest::keyClick(&main, Qt::Key_2, Qt::ControlModifier);
        QVERIFY(waitUntil(
            [&] { return tools && tools->isVisible(); })); // after the fade from the main window
        delete tools;
        delete queue;
    }

    // Main and tools are used one at a time: one fades out, the other in; asking twice while
    // the fade runs starts one fade only.
    void mainAndToolsSwitchWithOneFade()
    {
        ManualClock clock; // the fade's steps run on it
        clock.keepWaits();
        TaskController controller;
        controller.start();
        WindowSet windows(controller);
        QMainWindow main;
        windows.adopt(WindowSet::Role::Main, &main);
        int made = 0;
        windows.setFactory(WindowSet::Role::Tools, [&made] {
            ++made;
            return new QMainWindow;
        });
        main.show();
        QSignalSpy started(&windows, &WindowSet::switchStarted);
        QSignalSpy finished(&windows, &WindowSet::switchFinished);
        QVERIFY(windows.fadeSwitch(WindowSet::Role::Main, WindowSet::Role::Tools));
        QVERIFY(!windows.fadeSwitch(WindowSet::Role::Main, WindowSet::Role::Tools));
        QCOMPARE(started.size(), 1);
        QList<qreal> opacities;
        while (windows.switching() && opacities.size() < 50) {
            windows.fadeStep();
            opacities << main.windowOpacity();
        }
        QVERIFY(!windows.switching());
        QCOMPARE(made, 1);
        QCOMPARE(finished.size(), 1);
        QVERIFY(!main.isVisible());
        QWidget* tools = windows.window(WindowSet::Role::Tools);
        QVERIFY(tools->isVisible());
        QCOMPARE(tools->windowOpacity(), 1.0);
        QVERIFY(opacities.size() > 4);       // steps of 0.2 out, then in
        QCOMPARE(main.windowOpacity(), 1.0); // ready to come back whole

        // Back through the Window menu: the tools give way to the main window.
        windows.show(WindowSet::Role::Main);
        QVERIFY(clock.runUntil([&] { return !windows.switching(); }, 5000));
        QVERIFY(main.isVisible());
        QVERIFY(!tools->isVisible());
        QCOMPARE(made, 1);
        delete tools;
    }

    void theLastWindowClosedQuits()
    {
        TaskController controller;
        controller.start();
        WindowSet windows(controller);
        QSignalSpy quitting(&windows, &WindowSet::quitting);
        QMainWindow first;
        QMainWindow second;
        windows.adopt(WindowSet::Role::Queue, &first);
        windows.adopt(WindowSet::Role::Main, &second);
        first.show();
        second.show();
        QVERIFY(first.close());
        QCOMPARE(quitting.count(), 0);
        QVERIFY(second.close());
        QCOMPARE(quitting.count(), 1);
    }

    void whileATaskRunsTheLastWindowStays()
    {
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 60000}}));
        TaskController controller;
        controller.setTiming({20, 60, 10, 20});
        controller.start();
        QTest::qWait(40);
        controller.menuStartQueue();
        QVERIFY(waitUntil([&] { return controller.tYellow() == 1; }));
        WindowSet windows(controller);
        QSignalSpy quitting(&windows, &WindowSet::quitting);
        QSignalSpy refused(&windows, &WindowSet::quitRefused);
        QMainWindow only;
        windows.adopt(WindowSet::Role::Queue, &only);
        only.show();
        QVERIFY(!only.close());
        QVERIFY(only.isVisible());
        QCOMPARE(quitting.count(), 0);
        QCOMPARE(refused.count(), 1);
        QVERIFY(only.findChild<QMessageBox*>("quitRefused"));
        delete only.findChild<QMessageBox*>("quitRefused");
        // Quit from the menu says it too, and the window stays.
        only.menuBar()->findChild<QAction*>("quitAction")->trigger();
        QCOMPARE(quitting.count(), 0);
        QCOMPARE(refused.count(), 2);
        QVERIFY(only.findChild<QMessageBox*>("quitRefused"));
        QVERIFY(only.isVisible());
        controller.item("20071224183005")->stopTask();
        QVERIFY(only.close());
        QCOMPARE(quitting.count(), 1);
    }
};

QTEST_MAIN(TestWindowSet)
#include "tst_WindowSet.moc"
