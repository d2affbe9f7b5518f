/*
 * Exercises QueueWindow on top of a real TaskController and a store filled by makeTask(). The
 * usual path is to write the tasks, start the controller, build the window on it, act through an
 * item, a sheet's button or a notification, then read the rows, the counters or the sheets. Some
 * effects are immediate and compared at once; others come through the event loop and are awaited
 * with waitUntil(), or with a ManualClock where long delays are simulated. The controller is
 * declared before the window in each test, so the window is destroyed first and never outlives
 * what it refers to.
 */
#include "ManualClock.h"
#include "TestHome.h"
#include "TestWorkers.h"
#include "WaitUntil.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "queue/ProgrammedStart.h"
#include "queue/TaskController.h"
#include "queue/Tn3TaskView.h"
#include "queue/ui/QueueWindow.h"
#include "queue/ui/TaskRowWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

// The queue window, driven through its controls, offscreen.
class TestQueueWindow : public QObject
{
    Q_OBJECT

private:
    // Replaced by init() before each test and data row, so settings and tasks do not carry over.
    std::unique_ptr<TestHome> m_home;

    // Reads the uids from top to bottom as the layout holds them, so a test sees the displayed
    // order and not the controller's.
    static QStringList rowOrder(QueueWindow& window)
    {
        QStringList uids;
        auto* layout = window.findChild<QScrollArea*>()->widget()->findChild<QVBoxLayout*>();
        for (int i = 0; i < layout->count(); ++i) {
            // A layout can also hold spacers, whose widget() is null; the cast gives null for
            // those as for other widgets, and they are skipped.
            if (auto* row = qobject_cast<TaskRowWidget*>(layout->itemAt(i)->widget()))
                uids << row->item()->myUid();
        }
        return uids;
    }

private slots:
    void initTestCase() { registerTestKind(); }
    void init()
    {
        // Labels and alerts are compared as English text below.
        Localizer::instance().setLanguage("en");
        m_home = std::make_unique<TestHome>();
        QVERIFY(TaskStore::createFolders());
    }

    void newTaskAppearsAtTheBottom()
    {
        QVERIFY(makeTask("20071224183005"));
        TaskController controller;
        controller.start();
        QueueWindow window(controller);
        window.show();
        // The record is written before the announcement, because the message carries only the uid
        // and the rest has to be read from the store.
        QVERIFY(makeTask("20071224183009"));
        NotificationCenter::instance().post(NotificationNames::newTaskSend,
                                            {{"uid", "20071224183009"}});
        // The new row may take a few turns of the event loop to appear. The whole list is
        // compared, which checks its place below the older task as well as its presence.
        QVERIFY(waitUntil([&] {
            return rowOrder(window) == (QStringList{"20071224183005", "20071224183009"});
        }));
        // Four counts in one text: the first is the waiting tasks, and the last, as
        // processAndDoNotProcess() shows, the deactivated ones.
        QCOMPARE(window.counterText(), QStringLiteral("2 0 0 0"));
    }

    void progressAfterAValueUnderSix()
    {
        // Long enough for the task to be still running at every check; stopTask() ends it at the
        // close of the test.
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 60000}}));
        TaskController controller;
        controller.start();
        QueueWindow window(controller);
        Tn3TaskView* item = controller.item("20071224183005");
        item->launchMe();
        auto* bar = window.row("20071224183005")->findChild<QProgressBar*>();
        item->updateProgressBar("40");
        // The gate is shut until a value under 6 comes, so 40 leaves the bar at 0; 3 then opens
        // it.
        QCOMPARE(bar->value(), 0);
        item->updateProgressBar("3");
        item->updateProgressBar("41.5");
        // The bar holds whole numbers and the fraction is cut, not rounded: 41.5 shows as 41.
        QCOMPARE(bar->value(), 41);
        // Delete of a running task: the alert, and nothing deleted.
        QVERIFY(!item->deleteMe(true));
        // deleteMe() has already returned its refusal when the box is looked for, so the alert
        // must not block the caller.
        QVERIFY(waitUntil([&] { return window.findChild<QMessageBox*>() != nullptr; }));
        QVERIFY(TaskStore::taskExists("20071224183005"));
        item->stopTask();
    }

    void processAndDoNotProcess()
    {
        QVERIFY(makeTask("20071224183005"));
        TaskController controller;
        controller.start();
        QueueWindow window(controller);
        // The same call as the row's menu makes no detour through the store's files here: the
        // counters follow at once, with no wait, from the first place to the last and back.
        controller.item("20071224183005")->menuChange(false);
        QCOMPARE(window.counterText(), QStringLiteral("0 0 0 1"));
        QCOMPARE(controller.item("20071224183005")->colourName(), QStringLiteral("blueStatus"));
        controller.item("20071224183005")->menuChange(true);
        QCOMPARE(window.counterText(), QStringLiteral("1 0 0 0"));
    }

    void encodeDetails()
    {
        // The sheet is filled from two records, one for the encoding and one for the source, and
        // the test covers how raw values become text: "3" reads h264, and 720 and 400 are put
        // together as 720x400.
        QVERIFY(makeTask("20071224183005", "encodetask", "Waiting", {},
                         {{"encodage.plist",
                           {{"codecVideo", "3"},
                            {"QetV", "0"},
                            {"largeur", "720"},
                            {"hauteur", "400"},
                            {"crop", "crop=704:432:8:72"}}},
                          {"infoSource.plist", {{"duree", "02:00:00"}, {"type", "VIDEO_TS"}}}}));
        TaskController controller;
        controller.start();
        QueueWindow window(controller);
        QDialog* sheet = window.openDetails(controller.item("20071224183005"));
        QCOMPARE(sheet->findChild<QLabel*>("vidCodecInfo")->text(), QStringLiteral("h264"));
        QCOMPARE(sheet->findChild<QLabel*>("dimInfo")->text(), QStringLiteral("720x400"));
        // Any detail of the crop is left out of this label: "crop=704:432:8:72" comes out as a
        // plain Yes.
        QCOMPARE(sheet->findChild<QLabel*>("cropInfo")->text(), QStringLiteral("Yes"));
        QVERIFY(!sheet->findChild<QPushButton*>("commandeReturn")->isEnabled()); // not run yet
    }

    // A sheet open on a task that is cleaned away closes with it; its buttons never reach a
    // task that is gone.
    void aSheetGoesWithItsTask()
    {
        // The task is stored as Finished because cleanTerminedTask() has to take it.
        QVERIFY(makeTask("20071224183005", "encodetask", "Finished", {},
                         {{"encodage.plist", {{"codecVideo", "2"}}},
                          {"infoSource.plist", {{"duree", "02:00:00"}}}}));
        TaskController controller;
        controller.start();
        QueueWindow window(controller);
        // A guarded pointer, because the sheet may be destroyed with its task; it then turns null
        // instead of dangling.
        QPointer<QDialog> sheet = window.openDetails(controller.item("20071224183005"));
        QVERIFY(sheet->findChild<QToolButton*>("lockButton"));
        // A plain pointer owned by the sheet, valid only as long as the sheet is; it is therefore
        // used below only after the sheet has been tested.
        QPushButton* command = sheet->findChild<QPushButton*>("commandeReturn");
        controller.cleanTerminedTask();
        // Destroyed or merely hidden are both accepted as closed.
        QVERIFY(waitUntil([&] { return !sheet || !sheet->isVisible(); }));
        QVERIFY(waitUntil([&] { return !controller.item("20071224183005"); }));
        // Leaves time for deletions put off to the event loop, so that a sheet still alive after
        // this is one that was kept.
        QTest::qWait(50);
        if (sheet)
            command->click(); // nothing to show any more, and no crash
    }

    // Another program runs this store's queue: Start says so, naming it.
    void startSaysWhoHoldsTheQueue()
    {
        // A second controller in the same process plays the other program. It is started first so
        // that it holds the queue when the other one asks.
        TaskController holder;
        holder.start();
        TaskController controller;
        controller.start();
        QueueWindow window(controller);
        window.show();
        controller.menuStartQueue();
        QMessageBox* box = nullptr;
        // The search result is assigned inside the condition, so the box is ready for use as soon
        // as the wait succeeds.
        QVERIFY(
            waitUntil([&] { return (box = window.findChild<QMessageBox*>("runnerLockRefused")); }));
        // Holder and asker share one process here, so the number expected in the message is this
        // test's own process id.
        QVERIFY2(
            box->informativeText().contains(QString::number(QCoreApplication::applicationPid())),
            qPrintable(box->informativeText()));
        QVERIFY(!controller.queueRunning());
    }

    // One sheet is used twice: a date in the past is refused and leaves nothing pending, then a
    // time just ahead is accepted. The sheet must stay usable after the refusal.
    void programmedStartSheet()
    {
        QVERIFY(makeTask("20071224183005"));
        TaskController controller;
        controller.start();
        QueueWindow window(controller);
        window.show();
        QDialog* sheet = window.openProgrammedStart();
        QVERIFY(sheet);
        sheet->findChild<QLineEdit*>("date")->setText("01/01/2020");
        // The refusal is a modal alert: answer it when it shows.
        bool refused = false;
        // Armed before the click, because click() does not return while the modal alert is open;
        // the timer fires inside the alert's own event loop. The captures by reference stay valid
        // for the same reason.
        QTimer::singleShot(200, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                refused = box->text().contains("later than now");
                box->accept();
            }
        });
        sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(refused);
        QVERIFY(!window.programmedStart().pending());
        // The time field has no seconds, so up to 59 are lost: 10:00:59 plus 120 s is 10:02:59,
        // entered as 10:02, still 61 s ahead. The date comes from the same value, so a run just
        // before midnight works too.
        const QDateTime next = QDateTime::currentDateTime().addSecs(120);
        sheet->findChild<QLineEdit*>("date")->setText(next.toString("dd/MM/yyyy"));
        sheet->findChild<QLineEdit*>("time")->setText(next.toString("HH:mm"));
        sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(window.programmedStart().pending());
        // Withdraws the accepted start, so that nothing is left pending when the test ends.
        window.programmedStart().cancel();
    }

    void deletedByTheUserVanishes()
    {
        QVERIFY(makeTask("20071224183005"));
        TaskController controller;
        controller.start();
        QueueWindow window(controller);
        // Connected before the deletion, because rowRemoved is emitted while deleteMe() is still
        // running.
        QSignalSpy removed(&controller, &TaskController::rowRemoved);
        QVERIFY(controller.item("20071224183005")->deleteMe(true));
        QCOMPARE(removed.count(), 1);
        // The puff is a window of its own and not a child of the queue window, hence the search
        // among the top-level widgets.
        const auto widgets = QApplication::topLevelWidgets();
        QVERIFY(std::any_of(widgets.cbegin(), widgets.cend(),
                            [](QWidget* w) { return w->objectName() == "puff"; }));
        // The controller drops the task at once, but the window keeps the row a little longer, so
        // its end is awaited.
        QVERIFY(waitUntil([&] { return window.row("20071224183005") == nullptr; }));
        QCOMPARE(window.counterText(), QStringLiteral("0 0 0 0"));
    }

    // The countdown before a power-off is dismissed every way a user dismisses a window, and
    // stays in front, opaque, while the application is in the background.
    void countdownCancel_data()
    {
        // The text picks the branch taken once the countdown is on screen; each way gets a fresh
        // queue and a fresh countdown.
        QTest::addColumn<QString>("how");
        QTest::newRow("its button") << "button";
        QTest::newRow("Esc") << "Esc";
        QTest::newRow("close button") << "close";
    }
    void countdownCancel()
    {
        QFETCH(QString, how);
        RecordingDesktop desktop;
        ManualClock clock(QDateTime::currentDateTime()); // the queue's waits, not the fade's
        clock.keepWaits();
        // With the value 4, the end of the queue opens the countdown that leads to a power-off;
        // the recording desktop notes a "poweroff" call instead.
        Settings::setInteger(SettingsKeys::afterEncoding, 4);
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 50}}));
        TaskController controller;
        // A countdown of 15 steps of 50 ms: long enough to be closed in on a busy machine,
        // short enough to be waited out after its cancel.
        const TaskController::Timing timing{100, 300, 50, 200};
        // Set before start(), so the controller works with the short delays from the beginning.
        controller.setTiming(timing);
        controller.start();
        QueueWindow window(controller);
        window.show();
        // Moves 30 ms past the guard delay before the queue is started.
        clock.advance(timing.guardMs + 30);
        controller.menuStartQueue();
        // Runs the clock through the task's end and up to the countdown's opening, and gives up
        // after 10000 ms.
        QVERIFY(clock.runUntil(
            [&] { return window.countdownSheet() && window.countdownSheet()->isVisible(); },
            10000));
        QDialog* sheet = window.countdownSheet();
        // Another program takes the focus: the default background behaviour fades the window.
        window.applyBackgroundBehaviour(false);
        clock.advance(300); // the window's whole fade
        // The sheet is checked after the window's fade has had its time: a countdown that faded
        // along with it could run out unseen.
        QCOMPARE(sheet->windowOpacity(), 1.0);
        QVERIFY(sheet->isVisible());
        QVERIFY(sheet->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        if (how == "button")
            sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        else if (how == "Esc")
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            QVERIFY(sheet->close());
        // The countdown must have stopped as soon as the sheet is dismissed, before the clock
        // moves again.
        QVERIFY(!controller.countdownRunning());
        // 17 steps of 50 ms make 850 ms, against 750 ms for the 15 steps of a full countdown, so a
        // power-off still on its way would show up here.
        clock.advance(17 * timing.countdownStepMs); // past where the whole countdown would end
        QVERIFY(!desktop.calls.contains("poweroff"));
    }

    // Going to the background: an open drawer closes first, then the window and its open
    // sheet take the chosen behaviour; coming back restores them.
    void backgroundBehaviour_data()
    {
        // The two settings are given as text so that an empty string can mean "not set", which a
        // number could not express.
        QTest::addColumn<QString>("event"); // empty: the setting absent
        QTest::addColumn<QString>("opacity");
        QTest::addColumn<double>("windowOpacity");
        QTest::addColumn<bool>("visible");
        QTest::newRow("absent") << ""
                                << "" << 0.0 << true;
        QTest::newRow("hide") << "0"
                              << "" << 0.0 << false;
        // The value 1 is the one case where nothing changes: full opacity, still visible, and the
        // drawer stays open.
        QTest::newRow("no change") << "1"
                                   << "" << 1.0 << true;
        // Event 2 takes its target from the opacity setting: "0.30" leaves the window on screen at
        // 0.3.
        QTest::newRow("fade to 0.3") << "2"
                                     << "0.30" << 0.3 << true;
        // The same event with a target of 0.00 has to end in a hidden window.
        QTest::newRow("fade out") << "2"
                                  << "0.00" << 0.0 << false;
    }
    void backgroundBehaviour()
    {
        QFETCH(QString, event);
        QFETCH(QString, opacity);
        QFETCH(double, windowOpacity);
        QFETCH(bool, visible);
        // An empty text leaves the setting untouched, so the window meets a missing key and not a
        // stored zero.
        if (!event.isEmpty())
            Settings::setInteger(SettingsKeys::eventTasksManager, event.toInt());
        if (!opacity.isEmpty())
            Settings::setString(SettingsKeys::opacityTasksManager, opacity);
        QVERIFY(makeTask("20071224183005"));
        ManualClock clock(QDateTime::currentDateTime()); // the fade's steps run on it
        clock.keepWaits();
        TaskController controller;
        controller.start();
        QueueWindow window(controller);
        window.show();
        // Drawer and sheet are both open before the change, since each must react in its own way.
        window.drawer()->show();
        QDialog* sheet = window.openDetails(controller.item("20071224183005"));
        QVERIFY(sheet->isVisible());

        window.applyBackgroundBehaviour(false);
        // Checked before the fade is run, because the drawer closes at the very start.
        QCOMPARE(window.drawer()->isVisible(), event == "1");
        // Returns at once when no fade is running, so the same line serves the rows that hide the
        // window or leave it alone.
        QVERIFY(clock.runUntil([&] { return !window.backgroundFade().isActive(); }, 5000));
        // Qt keeps a widget's opacity in steps of 1/255, so 0.3 reads back as 76/255, about 0.298;
        // an exact comparison would fail.
        QVERIFY(qAbs(window.windowOpacity() - windowOpacity) < 0.01);
        QVERIFY(qAbs(sheet->windowOpacity() - windowOpacity) < 0.01);
        QCOMPARE(window.isVisible(), visible);
        QCOMPARE(sheet->isVisible(), visible); // never left on screen, transparent

        window.applyBackgroundBehaviour(true);
        // Full opacity is restored even when the window stays hidden, so that it is not
        // transparent when shown later.
        QCOMPARE(window.windowOpacity(), 1.0);
        QCOMPARE(sheet->windowOpacity(), 1.0);
        // Hidden by the setting, it comes back with its sheet; faded out, it waits for the menu.
        QCOMPARE(window.isVisible(), event != "2" || visible);
        QCOMPARE(sheet->isVisible(), window.isVisible());
    }

    void startUpNoticeUntilToldNot()
    {
        TaskController controller;
        controller.start();
        QueueWindow window(controller);
        // The call returns null when the notice is not to be shown, which is how the refusal is
        // tested further down.
        QPointer<QMessageBox> notice = window.showStartUpNotice();
        QVERIFY(notice && notice->objectName() == "readItPlease");
        // Ticking the box writes the setting at once; it is read back before the notice is
        // accepted.
        notice->checkBox()->setChecked(true);
        QCOMPARE(Settings::integer(SettingsKeys::dontDisplay), 1);
        notice->accept();
        QVERIFY(!window.showStartUpNotice());
        Settings::setInteger(SettingsKeys::dontDisplay, 0);
        notice = window.showStartUpNotice();
        QVERIFY(notice);
        notice->checkBox()->setChecked(true);
        // Ticked and then unticked, the setting goes back to 0, so the last choice counts and not
        // the first.
        notice->checkBox()->setChecked(false);
        QCOMPARE(Settings::integer(SettingsKeys::dontDisplay), 0);
    }

    void endOfTaskPanelAndResize()
    {
        // Centred across the screen, with the panel's bottom edge 100 above the screen's: x is
        // (1920 - 200) / 2 = 860 and y is 1080 - 40 - 100 = 940.
        QCOMPARE(QueueWindow::endOfTaskPanelPosition(QRect(0, 0, 1920, 1080), QSize(200, 40)),
                 QPoint(860, 940));
        // A second screen to the right checks that its own origin is added: 1920 + (1280 - 300) /
        // 2 = 2410, and 1024 - 50 - 100 = 874.
        QCOMPARE(QueueWindow::endOfTaskPanelPosition(QRect(1920, 0, 1280, 1024), QSize(300, 50)),
                 QPoint(2410, 874));
        TaskController controller;
        controller.start();
        QueueWindow window(controller);
        window.setEndOfTaskPanelTiming({200, 10}); // ten times shorter than a user sees it
        window.show();
        // One panel, brought back to full by the next task's end.
        QPointer<QWidget> panel = window.showEndOfTaskPanel();
        QCOMPARE(panel->objectName(), "taskEnd");
        // In front of the queue window, which may float above the others.
        QVERIFY(panel->windowFlags() & Qt::WindowStaysOnTopHint);
        // The panel must not take the keyboard focus from what the user is doing.
        QVERIFY(panel->testAttribute(Qt::WA_ShowWithoutActivating));
        // Imitates a panel caught halfway through its fade when the next task ends.
        panel->setWindowOpacity(0.4);
        // The same pointer must come back: a second panel would lie on top of the first.
        QCOMPARE(window.showEndOfTaskPanel(), panel.data());
        QCOMPARE(panel->windowOpacity(), 1.0);
        QVERIFY(
            waitUntil([&] { return !panel->isVisible(); }, 5000)); // faded out, kept for the next

        int rolled = 0;
        QObject owner;
        NotificationCenter::instance().observe(&owner, NotificationNames::canRollOver,
                                               [&](const Notification&) { ++rolled; });
        // Both sizes grow, so the window really changes; at least one post is required, with no
        // fixed number.
        window.resize(window.width() + 50, window.height() + 30);
        QVERIFY(waitUntil([&] { return rolled >= 1; }));
        // The callback refers to the local counter, so it is removed from the shared centre before
        // that variable goes away.
        NotificationCenter::instance().remove(&owner);
    }

    void manyTasksAreListed()
    {
        // Creation times one second apart, from 00:00:00 to 00:04:59, give each of the 300 tasks a
        // uid of its own.
        for (int i = 0; i < 300; ++i)
            QVERIFY(
                makeTask(TaskStore::newUid(QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(i))));
        TaskController controller;
        controller.start();
        QueueWindow window(controller);
        window.show();
        // A single round of events and no waiting: the full list must be there by then.
        QCoreApplication::processEvents();
        QCOMPARE(rowOrder(window).size(), 300);
    }
};

// Real widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestQueueWindow)
#include "tst_QueueWindow.moc"
