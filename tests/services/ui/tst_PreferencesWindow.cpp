/*
 * Works the preferences window through its controls, most of them found by object name, and checks
 * what lies outside it: the stored settings, the notifications posted and the folders of the task
 * store. File, folder and confirmation dialogs are replaced by functions that answer at once, so a
 * click runs the whole path from choice through checks to the result. A window shows the settings
 * as they stand when it is made, so tests store their starting values first. Each test has its own
 * TestHome with fresh store folders.
 */
#include "TestHome.h"
#include "TestWorkers.h"
#include "UnwritableFolder.h"
#include "WaitUntil.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TaskStore.h"
#include "queue/TaskController.h"
#include "queue/Tn3TaskView.h"
#include "services/ui/PreferencesWindow.h"
#include "ui_PreferencesPanes.h"

#include <QAction>
#include <QButtonGroup>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <sched.h>

namespace {

// Every notification of a name posted while it lives.
struct Posted
{
    // Names in the order they were posted, repeats included, so a comparison also catches a
    // notification sent twice.
    QStringList names;
    // The key under which the observers are registered and removed. The lambdas hold this, so the
    // struct stays where it was made; being a QObject, owner also rules out copies.
    QObject owner;
    explicit Posted(const QStringList& watched)
    {
        for (const QString& name : watched)
            NotificationCenter::instance().observe(
                &owner, name, [this, name](const Notification&) { names << name; });
    }
    ~Posted() { NotificationCenter::instance().remove(&owner); }
};

const QStringList kAnnounced{NotificationNames::dimensionManuelle, NotificationNames::dimensionAudo,
                             NotificationNames::maxLaunchedChange, NotificationNames::changeIcon};

} // namespace

// The preferences as a user changes them: each control stores its setting at once and announces
// what others must follow; the task store moves only once chosen, checked and confirmed.
class TestPreferencesWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

    // Acts on a control the way a user would, by its type. Buttons are clicked and ignore the
    // value; a box takes it as its state, a menu as its row, a slider as its position. A name that
    // is not found ends only this helper, with the failure recorded, while the calling test goes
    // on.
    static void act(PreferencesWindow& window, const QString& control, const QVariant& value)
    {
        QObject* target = window.findChild<QObject*>(control);
        QVERIFY2(target, qPrintable(control));
        if (auto* radio = qobject_cast<QRadioButton*>(target)) {
            radio->click();
        } else if (auto* box = qobject_cast<QCheckBox*>(target)) {
            // Signals a change only if the state differs, so a row has to start from the opposite
            // state.
            box->setChecked(value.toBool());
        } else if (auto* menu = qobject_cast<QComboBox*>(target)) {
            menu->setCurrentIndex(value.toInt());
            // setCurrentIndex() does not emit the signals kept for a user's choice, so both are
            // sent by hand, after the row has changed so that currentText() is the new one.
            emit menu->activated(value.toInt());
            emit menu->textActivated(menu->currentText());
        } else if (auto* slider = qobject_cast<QSlider*>(target)) {
            slider->setValue(value.toInt());
        } else if (auto* button = qobject_cast<QToolButton*>(target)) {
            button->click();
        }
    }
    // Three tasks in the store; the answers the sheets give.
    void storeWithTasks()
    {
        for (const char* uid : {"20071224183005", "20071224183006", "20071224183007"})
            QVERIFY(makeTask(uid));
        QVERIFY(QDir().mkpath(TaskStore::recapFolder("20071224183005")));
    }
    static QStringList tasks() { return TaskStore::listTasks(); }

private slots:
    void initTestCase() { registerTestKind(); }
    void init()
    {
        Localizer::instance().setLanguage("en");
        m_home = std::make_unique<TestHome>();
        QVERIFY(TaskStore::createFolders());
    }
    void cleanup() { m_home.reset(); }

    // Each row names a pane, a control, the value given to it, and the key, text and notification
    // expected from it. The stored value is compared as text, and no notification named means that
    // none of the watched ones may come.
    void paneControlsStoreTheirSettings_data()
    {
        QTest::addColumn<int>("pane");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("posted");
        using P = PreferencesWindow;
        const auto row = [](const char* name, int pane, const char* control, QVariant value,
                            const QString& key, QVariant stored, const QString& posted = {}) {
            QTest::newRow(name) << pane << QString(control) << value << key << stored << posted;
        };
        // The number ending a radio button's name is the value its group stores:
        // matrixDestination_1 stores 1, matrixAfter_4 below stores 4.
        row("general: don't ask the destination", P::General, "matrixDestination_1", {},
            SettingsKeys::destinationEvent, 1);
        row("general: manual size", P::General, "matrixDimensions_2", {}, SettingsKeys::dimAuto, 2,
            NotificationNames::dimensionManuelle);
        row("general: size by bits per pixel", P::General, "matrixDimensions_1", {},
            SettingsKeys::dimAuto, 1, NotificationNames::dimensionAudo);
        row("general: shut down at the end", P::General, "matrixAfter_4", {},
            SettingsKeys::afterEncoding, 4);
        row("general: no end-of-task panel", P::General, "desacFenFinEncodage", true,
            SettingsKeys::afterTask, 1);
        row("general: silent bubbles", P::General, "desacSoundBulle", true,
            SettingsKeys::soundBulle, 1);
        row("general: bubble delay 2 s", P::General, "bulleDelai", 2, SettingsKeys::delaiBulle, 2);
        row("general: no OpenDML", P::General, "desacOpenDML", true, SettingsKeys::openDML, 1);
        row("general: close the queue window", P::General, "closeManager", true,
            SettingsKeys::closeManager, 1);
        row("tasks: hide in the background", P::Tasks, "matrixTask_0", {},
            SettingsKeys::eventTasksManager, 0);
        // The slider counts in percent and the setting is a fraction with two decimals: 35 gives
        // "0.35".
        row("tasks: opacity 35 %", P::Tasks, "sliderOpacity", 35, SettingsKeys::opacityTasksManager,
            "0.35");
        row("tasks: remove finished tasks", P::Tasks, "checkSupprTerm", true,
            SettingsKeys::supprGreenNow, 1);
        row("tasks: start at once", P::Tasks, "checkAutoLaunch", true,
            SettingsKeys::autolaunchTasks, 1);
        // The menu's row is stored as it is, counted from 0, so two tasks at once are stored as 1,
        // not 2.
        row("tasks: two at once", P::Tasks, "nbreTasks", 1, SettingsKeys::maxLaunchedTasks, 1,
            NotificationNames::maxLaunchedChange);
        row("preview: built-in player", P::Preview, "matrixPreview_0", {},
            SettingsKeys::toUseForPreview, 0);
        row("preview: no index rebuilt", P::Preview, "checkIndexes", false,
            SettingsKeys::generIndex, 0);
        row("icons: a set", P::Icons, "btnPulp", {}, SettingsKeys::chooseIcone, "pulp_",
            NotificationNames::changeIcon);
        row("icons: don't mark films", P::Icons, "donotAffectIcones", true,
            SettingsKeys::setNewIcone, 1);
        row("languages: no automatic choice", P::Languages, "desacAutoSelec", true,
            SettingsKeys::autoLanguageSelection, 1);
        row("languages: sound in English", P::Languages, "langueAudio", 1,
            SettingsKeys::autoLanguageAudio, "English");
        row("languages: subtitles in German", P::Languages, "langueSub", 2,
            SettingsKeys::autoLanguageSub, "German");
        row("updates: only when asked", P::Updates, "matrixMaj_1", {}, SettingsKeys::majAuto, 1);
        row("updates: at each start", P::Updates, "matrixMaj_0", {}, SettingsKeys::majAuto, 0);
    }
    void paneControlsStoreTheirSettings()
    {
        QFETCH(int, pane);
        QFETCH(QString, control);
        QFETCH(QVariant, value);
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, posted);
        // The slider is enabled with choice 2 of the background setting, so that choice is stored
        // before the window is made.
        if (control == "sliderOpacity")
            Settings::setInteger(SettingsKeys::eventTasksManager, 2);
        // Starts the box ticked, so that clearing it is a change and its signal comes.
        if (control == "checkIndexes")
            Settings::setInteger(SettingsKeys::generIndex, 1);
        if (control == "matrixMaj_0")
            Settings::setInteger(SettingsKeys::majAuto, 1);
        PreferencesWindow window;
        window.show();
        window.showPane(pane);
        // Made after the window is shown, so posts from building it do not count.
        Posted announced(kAnnounced);
        act(window, control, value);
        // Checked apart from the value, so that a default read for an absent key cannot pass for a
        // stored setting.
        QVERIFY2(Settings::exists(key), qPrintable(key));
        QCOMPARE(Settings::string(key), stored.toString());
        QCOMPARE(announced.names, posted.isEmpty() ? QStringList() : QStringList{posted});

        // A new window shows what is stored.
        PreferencesWindow again;
        // The first window is still open, but this one is filled from the settings, so a value
        // that was shown and not stored fails here.
        QObject* shown = again.findChild<QObject*>(control);
        if (auto* radio = qobject_cast<QRadioButton*>(shown))
            QVERIFY(radio->isChecked());
        else if (auto* box = qobject_cast<QCheckBox*>(shown))
            QCOMPARE(box->isChecked(), value.toBool());
        else if (auto* menu = qobject_cast<QComboBox*>(shown))
            QCOMPARE(menu->currentIndex(), value.toInt());
        else if (auto* slider = qobject_cast<QSlider*>(shown))
            QCOMPARE(slider->value(), value.toInt());
        else if (auto* set = qobject_cast<QToolButton*>(shown))
            QVERIFY(set->isChecked());
    }

    // A fresh profile: every group shows the choice in force.
    void freshProfileShowsTheChoicesInForce()
    {
        PreferencesWindow window;
        // With nothing stored, choice 0 holds in the first three groups, but choice 2 in
        // matrixTask and choice 1 in matrixMaj.
        for (const char* name : {"matrixDestination_0", "matrixDimensions_0", "matrixAfter_0",
                                 "matrixTask_2", "matrixMaj_1"}) {
            auto* button = window.findChild<QAbstractButton*>(name);
            QVERIFY2(button && button->isChecked(), name);
        }
    }

    void toolbarSwitchesPanesAndTheWindowFollows()
    {
        PreferencesWindow window;
        window.show();
        QToolBar* bar = window.prefsToolBar();
        QCOMPARE(bar->objectName(), "prefsToolBar");
        QStringList items;
        for (QAction* action : bar->actions())
            items << action->objectName();
        // The order counts: the triggers below use positions, 5 for helpItem and 0 for
        // GeneralItem.
        QCOMPARE(items, (QStringList{"GeneralItem", "IconeItem", "TasksItem", "PreviewItem",
                                     "LocalItem", "helpItem", "majItem"}));
        QVERIFY(!bar->isMovable());
        // Every text of the panes is the localised one, not its key.
        const QRegularExpression key("^prefControl[0-9]+$");
        for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
            QVERIFY2(!key.match(button->text()).hasMatch(), qPrintable(button->text()));
        for (QLabel* label : window.findChildren<QLabel*>())
            QVERIFY2(!key.match(label->text()).hasMatch(), qPrintable(label->text()));
        for (QGroupBox* group : window.findChildren<QGroupBox*>())
            QVERIFY2(!key.match(group->title()).hasMatch(), qPrintable(group->title()));
        bar->actions().at(5)->trigger();
        QCOMPARE(window.currentPane(), int(PreferencesWindow::Help));
        const int helpHeight = window.height();
        bar->actions().at(0)->trigger();
        QCOMPARE(window.currentPane(), int(PreferencesWindow::General));
        QVERIFY2(window.height() > helpHeight,
                 qPrintable(QString("%1 vs %2").arg(window.height()).arg(helpHeight)));
    }

    void opacityFollowsTheBackgroundChoice()
    {
        PreferencesWindow window;
        QSlider* slider = window.panes().sliderOpacity;
        // Nothing stored: the window goes wholly transparent in the background, and says so.
        QVERIFY(window.panes().matrixTask_2->isChecked());
        QVERIFY(slider->isEnabled());
        QCOMPARE(slider->value(), 0);
        window.panes().matrixTask_1->click();
        QVERIFY(!slider->isEnabled());
        // A click on this choice with no opacity stored writes 1.00 and moves the slider from 0 to
        // 100; on the fresh window above, nothing was clicked and it stood at 0.
        window.panes().matrixTask_2->click();
        QVERIFY(slider->isEnabled());
        QCOMPARE(slider->value(), 100); // no opacity stored yet: fully visible
        QCOMPARE(Settings::string(SettingsKeys::opacityTasksManager), "1.00");
        slider->setValue(40);
        QCOMPARE(window.panes().opacityLabel->text(), "40 %");
        window.panes().matrixTask_1->click();
        QVERIFY(!slider->isEnabled());
    }

    void playerChoice_data()
    {
        // The row is the button pressed, and stored is the one in force afterwards. A refused or
        // cancelled choice ends on 0, the built-in player.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("program"); // a file made under that name; empty: cancelled
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("refusedSheet");
        QTest::newRow("mplayer") << 1 << "bin/mplayer" << 1 << false;
        QTest::newRow("mpv") << 1 << "bin/mpv" << 1 << false;
        QTest::newRow("a Mac bundle name") << 1 << "bin/mplayer.app" << 0 << true;
        QTest::newRow("vlc") << 2 << "bin/vlc" << 2 << false;
        QTest::newRow("mplayer for VLC") << 2 << "bin/mplayer" << 0 << true;
        QTest::newRow("cancelled") << 1 << "" << 0 << false;
    }
    void playerChoice()
    {
        QFETCH(int, row);
        QFETCH(QString, program);
        QFETCH(int, stored);
        QFETCH(bool, refusedSheet);
        RecordingDesktop desktop;
        QString path;
        if (!program.isEmpty()) {
            path = m_home->filePath(program);
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            // An empty file that its owner may run. Its content is alike in all rows, so the name
            // decides: "mplayer" passes for button 1 and is refused for button 2.
            file.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        }
        PreferencesWindow window;
        // Answers during the click; a null path stands for a cancelled dialog.
        window.setFileChooser([path](QWidget*, auto done) { done(path); });
        window.matrix("matrixPreview")->button(row)->click();
        QCOMPARE(Settings::integer(SettingsKeys::toUseForPreview), stored);
        QVERIFY(window.matrix("matrixPreview")->button(stored)->isChecked());
        // Cancelling is the user's own choice and brings no sheet and no beep; a name that does
        // not fit brings both.
        QCOMPARE(bool(window.findChild<QMessageBox*>("playerRefused")), refusedSheet);
        if (stored != 0) {
            QCOMPARE(Settings::string(SettingsKeys::pathPlayer), path);
            QCOMPARE(window.panes().pathPlayer->text(), path);
        } else {
            QCOMPARE(window.panes().pathPlayer->text(), tr_key("prefControl5"));
        }
        QCOMPARE(desktop.calls.contains("beep"), refusedSheet);
    }

    void twoTasksOnOneProcessorWarns()
    {
        // The allowed processors are saved first. The thread is then tied to the first of them,
        // the lowest number set, which works also where processor 0 is not allowed.
        cpu_set_t all;
        QVERIFY(sched_getaffinity(0, sizeof all, &all) == 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        QVERIFY(sched_setaffinity(0, sizeof one, &one) == 0);
        RecordingDesktop desktop;
        // Made and used while the thread is tied, so a processor count taken at either moment sees
        // one.
        PreferencesWindow window;
        act(window, "nbreTasks", 1);
        // Given back before the checks, since a failing one leaves the function and would keep
        // later tests on one processor.
        sched_setaffinity(0, sizeof all, &all);
        QVERIFY(window.findChild<QMessageBox*>("processorWarning"));
        QCOMPARE(Settings::integer(SettingsKeys::maxLaunchedTasks), 1); // the choice stays
        QCOMPARE(desktop.calls, QStringList{"beep"});
    }

    // Every refusal leaves every task where it was.
    void storageMoveRefusals_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::newRow("a task runs") << "running";
        QTest::newRow("another program runs the queue") << "foreign";
        QTest::newRow("folder dialog cancelled") << "cancel";
        QTest::newRow("deletion not confirmed") << "no";
        QTest::newRow("folder not writable") << "unwritable";
        QTest::newRow("folder inside the storage") << "inside";
        QTest::newRow("a new bundle cannot be made") << "creation";
    }
    void storageMoveRefusals()
    {
        QFETCH(QString, refusal);
        storeWithTasks();
        const QStringList before = tasks();
        const QString target = m_home->filePath("Movies/Store");
        QVERIFY(QDir().mkpath(target));
        std::unique_ptr<TaskController> controller;
        std::unique_ptr<QLockFile> foreign;
        if (refusal == "foreign") {
            // Taken before the controller starts, which then finds the lock held. tryLock(0) does
            // not wait.
            foreign = std::make_unique<QLockFile>(TaskStore::storageFolder() + "/queue.lock");
            QVERIFY(foreign->tryLock(0));
            // Held by this process: the queue of the test must see another holder.
        }
        if (refusal == "running") {
            // Lasts a minute, far longer than the attempt, so the task is still running when the
            // move is tried.
            QVERIFY(makeTask("20071224190000", "testtask", "Waiting", {{"ms", 60000}}));
            controller = std::make_unique<TaskController>();
            controller->setTiming({20, 60, 10, 20});
            controller->start();
            QTest::qWait(40);
            controller->menuStartQueue();
            QVERIFY(waitUntil([&] { return controller->tYellow() == 1; }));
        } else if (refusal == "foreign") {
            controller = std::make_unique<TaskController>();
            controller->start();
            QVERIFY(!controller->holdsRunnerLock());
        }
        // Read after the set-up: the running case has four tasks by now, the others three.
        const QStringList present = tasks();
        if (refusal == "creation") {
            QFile blocker(target + "/tasks.bundle"); // a file where the folder must go
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        std::unique_ptr<UnwritableFolder> locked;
        if (refusal == "unwritable") {
            locked = std::make_unique<UnwritableFolder>(target);
            // Permissions do not bind every user or file system, so the row is skipped where a
            // write still succeeds.
            if (!locked->refusesWrites())
                QSKIP("this file system lets the folder be written");
        }
        // An empty path stands for a cancelled dialog. The inside case picks a folder within
        // tasks.bundle, which would be lost along with the old store.
        const QString chosen = refusal == "cancel" ? QString()
                               : refusal == "inside"
                                   ? TaskStore::storageFolder() + "/tasks.bundle/inner"
                                   : target;
        PreferencesWindow window;
        int asked = 0;
        window.setFolderChooser([chosen](QWidget*, auto done) { done(chosen); });
        // Says yes for the creation case, whose failure comes after the question, and no
        // otherwise. The count tells whether it was asked at all.
        window.setConfirmation([&asked, refusal](QWidget*, auto done) {
            ++asked;
            done(refusal == "creation");
        });
        window.matrix("matrixEmpTmp")->button(1)->click();
        QCOMPARE(tasks(), present);
        QVERIFY(QFile::exists(TaskStore::recapFolder("20071224183005")));
        QVERIFY(!Settings::storageInCustomFolder());
        QVERIFY(waitUntil([&] { return window.matrix("matrixEmpTmp")->button(0)->isChecked(); }));
        QCOMPARE(window.panes().pathTMP->text(), TaskStore::supportFolder());
        // The question comes after the checks: a running task, a foreign lock, an unsuitable
        // folder or a cancelled dialog ends the move before the user is asked to confirm a
        // deletion.
        QCOMPARE(asked, refusal == "no" || refusal == "creation" ? 1 : 0);
        if (refusal != "cancel" && refusal != "no")
            QVERIFY(window.findChild<QMessageBox*>("storageRefused"));
        QVERIFY(before.size() <= present.size()); // the running case adds its own task
        if (controller && refusal == "running")
            controller->item("20071224190000")->stopTask();
    }

    void storageMovesOnceConfirmed()
    {
        storeWithTasks();
        TaskController controller;
        controller.start();
        // The queue runs in the old store first and holds its lock there, so the move has to carry
        // a live queue along.
        QVERIFY(controller.holdsRunnerLock());
        const QString oldStore = TaskStore::storageFolder();
        const QString target = m_home->filePath("Movies/Store");
        // A folder of the user's own in the chosen place: the store's folders are made beside it
        // and it has to be there afterwards.
        QVERIFY(QDir().mkpath(target + "/mine"));
        PreferencesWindow window;
        window.setFolderChooser([target](QWidget*, auto done) { done(target); });
        window.setConfirmation([](QWidget*, auto done) { done(true); });
        window.matrix("matrixEmpTmp")->button(1)->click();
        QVERIFY(Settings::storageInCustomFolder());
        QCOMPARE(TaskStore::storageFolder(), target);
        QCOMPARE(window.panes().pathTMP->text(), target);
        // The tasks do not travel: the old bundles are deleted and the new store starts empty,
        // which is what the user confirms.
        QVERIFY(tasks().isEmpty());
        QVERIFY(!QFile::exists(oldStore + "/tasks.bundle"));
        QVERIFY(!QFile::exists(oldStore + "/recaps.bundle"));
        QVERIFY(QFileInfo(target + "/tasks.bundle").isDir());
        QVERIFY(QFileInfo(target + "/recaps.bundle").isDir());
        QVERIFY(QFile::exists(target + "/mine"));
        // The queue runs the new store: it holds the lock there.
        QVERIFY(controller.holdsRunnerLock());
        QVERIFY(QFile::exists(target + "/queue.lock"));

        // Back to the support folder, which becomes the store again.
        window.matrix("matrixEmpTmp")->button(0)->click();
        // The chooser would still answer with the custom target, but the store ends in the support
        // folder, so button 0 does not take its folder from there.
        QVERIFY(!Settings::storageInCustomFolder());
        QCOMPARE(TaskStore::storageFolder(), TaskStore::supportFolder());
        QVERIFY(QFileInfo(TaskStore::tasksFolder()).isDir());
        QVERIFY(controller.holdsRunnerLock());
    }

    // A store holding the support folder (the home folder itself) still lets the user go back;
    // choosing the store it already is empties it.
    void supportFolderIsAlwaysAWayBack()
    {
        Settings::setInteger(SettingsKeys::emplacementChoice, 1);
        Settings::setString(SettingsKeys::emplacementPath, m_home->path());
        QVERIFY(TaskStore::createFolders());
        storeWithTasks();
        PreferencesWindow window;
        // Only the confirmation is replaced; going back needs no folder to be chosen.
        window.setConfirmation([](QWidget*, auto done) { done(true); });
        window.matrix("matrixEmpTmp")->button(0)->click();
        QVERIFY(!window.findChild<QMessageBox*>("storageRefused"));
        QVERIFY(!Settings::storageInCustomFolder());
        // The bundle goes, but the folder around it stays, since it holds the support folder that
        // is now the store.
        QVERIFY(!QFile::exists(m_home->filePath("tasks.bundle")));

        QVERIFY(makeTask("20071224190000"));
        // Button 0 is checked already, yet click() still emits clicked, so the choice is carried
        // out again: the new task is deleted and empty folders are made.
        window.matrix("matrixEmpTmp")->button(0)->click(); // the store it already is
        QVERIFY(tasks().isEmpty());
        QVERIFY(QFileInfo(TaskStore::tasksFolder()).isDir());
    }
};

QTEST_MAIN(TestPreferencesWindow)
#include "tst_PreferencesWindow.moc"
