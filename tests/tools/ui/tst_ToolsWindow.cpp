/*
 * Drives a ToolsWindow on top of a real TheToolsControl and checks two ends of the path: what the
 * panels show, and what Create leaves in TaskStore. Files come in through dropFiles or a chooser
 * stub that answers from m_answer; a dropped film is inspected by fake programs replaying captured
 * output, and inspectionFinished tells when its figures are in. Create writes a task folder whose
 * plist records are read back and compared as text. The home, the fake programs and the clock are
 * made anew for every test, and tasks take their names from that clock, so a test moves it on
 * between two Creates.
 */
#include "FakePrograms.h"
#include "ManualClock.h"
#include "MediaStub.h"
#include "TestHome.h"
#include "TestWorkers.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/PropertyList.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TaskStore.h"
#include "services/BubblesControl.h"
#include "services/ui/BubbleWindow.h"
#include "services/ui/HelpBubbleFilter.h"
#include "services/ui/HelpTags.h"
#include "tools/TheToolsControl.h"
#include "tools/ui/ToolsPanels.h"
#include "tools/ui/ToolsWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

// The size matters where a panel shows it or computes from it; elsewhere one KiB is enough. The
// path comes back so that it can be dropped and later compared with the one in a record.
QString file(const QString& path, qint64 size = 1024)
{
    return mediaStub(path, size);
}

QVariantMap record(const QString& uid, const QString& name)
{
    return PropertyList::readDictionary(TaskStore::taskFilePath(uid, name));
}

// Empty for no task and for several alike, so a test that expects one task also notices a stray
// second one.
QString onlyTask()
{
    const QStringList uids = TaskStore::listTasks();
    return uids.size() == 1 ? uids.first() : QString();
}

} // namespace

// The tools window as a user drives it: the toolbar and the page of all tools, files given by
// dialog or drop, each panel's Create with its beeps and alerts, and closing it.
class TestToolsWindow : public QObject
{
    Q_OBJECT

private:
    // Made in this order by init() and released in the reverse order by cleanup().
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakePrograms> m_fakes;
    std::unique_ptr<ManualClock> m_clock; // tasks are named by its seconds
    // Not emptied between tests or after use: two choices in a row get the same file until a test
    // assigns another.
    QStringList m_answer;                 // what the next dialog returns

    // Two tasks of one second would share a folder and the second is refused: each Create of a
    // test starts in a second of its own.
    void nextSecond() { m_clock->advance(1000); }

    // Makes a window whose file questions are answered at once from m_answer, without a dialog.
    // The list is read when the question comes, not when the window is made, so a test may set it
    // afterwards. The stub calls back before it returns, so the panel has the file as soon as
    // click() is over. It holds a pointer to this object, and the window must not outlive it.
    std::unique_ptr<ToolsWindow> window(TheToolsControl& tools)
    {
        auto made = std::make_unique<ToolsWindow>(tools);
        made->setChooser([this](ToolsWindow::Ask, const QString&, const QString&,
                                std::function<void(const QStringList&)> done) { done(m_answer); });
        return made;
    }
    // Drops a film on the Cut panel and returns when its figures are in. A failed check in here
    // ends this helper and not the test that called it.
    void inspectedCutFile(ToolsWindow& w, const QString& path)
    {
        // The replies have to be in place before the drop, which starts the inspection.
        m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/ffmpeg-i-va-avi.txt", "ffmpeg");
        m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/avifix-i-va-avi.txt", "avifix");
        // Connected before the drop, so that the signal cannot be missed.
        QSignalSpy done(&w.tools(), &TheToolsControl::inspectionFinished);
        w.dropFiles(ToolsWindow::Cut, {path});
        // Looked at before the wait: the progress and its text belong to the time the inspection
        // runs, and the caller finds them gone afterwards.
        QVERIFY(!w.panels().analyseCutFileProgress->isHidden());
        QCOMPARE(w.panels().analyseCutFileStatus->text(), tr_key("TheToolsControl48"));
        QVERIFY(done.wait(10000));
    }

private slots:
    void init()
    {
        // Some labels are compared with literal English text, so the language must not depend on
        // the machine.
        Localizer::instance().setLanguage("en");
        m_home = std::make_unique<TestHome>();
        m_fakes = std::make_unique<FakePrograms>();
        m_clock = std::make_unique<ManualClock>();
        QVERIFY(TaskStore::createFolders());
    }
    void cleanup()
    {
        // The windows and controls are locals of the tests and are gone by now, so nothing of
        // theirs still uses the clock or the fake programs.
        m_clock.reset();
        m_fakes.reset();
        m_home.reset();
    }

    void toolbarAndBigButtons()
    {
        // The control is declared before the window, which keeps a reference to it, and so is
        // destroyed after it.
        TheToolsControl tools;
        auto w = window(tools);
        QToolBar* bar = w->mainToolbar();
        QCOMPARE(bar->objectName(), "mainToolbar");
        QStringList items, shown;
        for (QAction* action : bar->actions()) {
            // Actions without an object name are no tools; counting them would spoil the ten
            // expected below.
            if (action->objectName().isEmpty())
                continue;
            items << action->objectName();
            if (action->isVisible())
                shown << action->objectName();
        }
        // All ten tools exist as actions from the start; the choice of the user merely changes
        // which of them are visible.
        QCOMPARE(items.size(), 10);
        QCOMPARE(shown, (QStringList{"AllItem", "EncodeAviItem", "CutItem", "repairItem"}));
        QVERIFY(bar->findChild<QAction*>("EncodeAviItem")->isEnabled());
        QCOMPARE(w->currentPanel(), int(ToolsWindow::AllTools));

        // A big button shows its panel; the same panel again leaves the window as it is.
        w->panels().bigVob->click();
        QCOMPARE(w->currentPanel(), int(ToolsWindow::JoinVob));
        // An odd size that the panel would hardly take by itself: if showing the same panel again
        // fitted the window anew, the comparison below would see it.
        w->resize(w->width() + 37, w->height() + 11);
        const QSize size = w->size();
        bar->findChild<QAction*>("JoinItem2")->trigger();
        QCOMPARE(w->size(), size);
        bar->findChild<QAction*>("CutItem")->trigger();
        QCOMPARE(w->currentPanel(), int(ToolsWindow::Cut));

        // The tools shown on the bar are the user's choice, and stay chosen.
        bar->findChild<QMenu*>("toolbarChoice")->findChild<QAction*>("ogmItemShown")->trigger();
        QVERIFY(bar->findChild<QAction*>("ogmItem")->isVisible());
        // Built while the first window still exists, so the choice must have been stored when it
        // was made and not when that window closes.
        auto again = window(tools);
        QVERIFY(again->mainToolbar()->findChild<QAction*>("ogmItem")->isVisible());
        QVERIFY(Settings::string(SettingsKeys::toolsToolbarItems).contains("ogmItem"));
    }

    // Help bubbles come over the tools as over the main window: each tool of the page of all
    // tools and each panel's button that queues its task has its bubble.
    void helpBubblesOverTheTools()
    {
        Settings::setInteger(SettingsKeys::soundBulle, 1);
        TheToolsControl tools;
        auto w = window(tools);
        // The count returned guards against a table that no longer matches the widgets: names that
        // find nothing would otherwise pass unnoticed.
        QVERIFY(applyHelpTags(w.get()) >= 30);
        m_clock->keepWaits(); // the bubble delay passes on it
        HelpBubbleFilter filter;
        // Set on the application, the filter sees the enter and leave events of every widget,
        // whichever window it belongs to.
        qApp->installEventFilter(&filter);
        BubblesControl control;
        BubbleWindow bubble(control);
        w->show();
        w->activateWindow();
        // The window system may activate the window some time after the request, hence the
        // repeated check.
        QTRY_VERIFY(QApplication::activeWindow());
        // Plays a pointer resting on a widget: Enter, then up to 3000 ms of the manual clock until
        // the bubble shows, then Leave. The result is taken before the Leave, which ends the rest
        // and leaves the next call to start afresh.
        const auto rest = [&](QWidget* control) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(control, &enter);
            const bool shown = m_clock->runUntil([&] { return bubble.isVisible(); }, 3000);
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(control, &leave);
            return shown;
        };
        // (The texts themselves are the help table's, checked with it.)
        QVERIFY(rest(w->panels().bigCut));
        // Brings the join panel to the front, so that its button is on show when the pointer rests
        // on it.
        w->panels().bigJoin->click();
        QVERIFY(rest(w->panels().createJoin));
        // For the other panels the tag alone is checked, without waiting for a bubble. A renamed
        // button is caught as well, since findChild then gives null and the message names the
        // button.
        for (const char* button : {"createCut", "createRepair", "createJoinVob", "createSound",
                                   "createMux", "completEncBtn", "createOgm", "convertSub"}) {
            QWidget* control = w->findChild<QWidget*>(button);
            // A widget without the property yields an invalid variant, which reads as 0, so 0
            // stands for no tag.
            QVERIFY2(control && control->property(kHelpTag).toInt() != 0, button);
        }
        // Taken off while the bubble and its control still exist: the filter is declared before
        // them, so it outlives them at the end of the scope and would still see their last events.
        qApp->removeEventFilter(&filter);
    }

    // One film followed through the whole panel. The steps build on each other: the marker left by
    // one is where the next begins, and the beeps are counted from the start.
    void cutPanel()
    {
        RecordingDesktop desktop;
        TheToolsControl tools;
        auto w = window(tools);
        Ui::ToolsPanels& p = w->panels();
        // Drops: a missing file is ignored, another kind beeps.
        w->dropFiles(ToolsWindow::Cut, {m_home->filePath("nowhere.avi")});
        // Both drops are judged by the one comparison below: a single beep in all means that the
        // missing file made none.
        w->dropFiles(ToolsWindow::Cut, {file(m_home->filePath("films/clip.mpg"))});
        QCOMPARE(desktop.calls, QStringList{"beep"});
        QCOMPARE(p.fileToCutNameField->text(), tr_key("TheToolsControl2"));
        // Nothing to set a cut point on yet.
        QVERIFY(!w->cutPointAction(3));
        QCOMPARE(desktop.calls.count("beep"), 2);

        // 5 × 1048576 bytes give the 5.00 MiB expected below, and the capitals in the name show
        // that the extension is matched in either case.
        inspectedCutFile(*w, file(m_home->filePath("films/Film.AVI"), 5 * 1048576));
        QCOMPARE(p.fileToCutNameField->text(), "Film.AVI");
        QCOMPARE(p.fileDuree->text(), "00:00:03");
        QCOMPARE(p.fileDim->text(), "320 x 240");
        QCOMPARE(p.fileRate->text(), "25.00 fps");
        QCOMPARE(p.fileSize->text(), "5.00 MiB");
        QVERIFY(p.analyseCutFileProgress->isHidden());
        QVERIFY(p.analyseCutFileStatus->text().isEmpty());
        QVERIFY(!p.iconeView->pixmap().isNull());

        // The middle, then a typed time beyond the film (an alert, the sheet stays), then one in
        // it.
        w->cutPointAction(1);
        // The middle of a film shown as three seconds lies at about one and a half; the marker
        // shows whole seconds and stands at 1.
        QCOMPARE(p.markField->text(), "00:00:01");
        QDialog* sheet = w->cutPointAction(3);
        QVERIFY(sheet && sheet->objectName() == "manualCutWin");
        // Nine seconds against a film of three: OK must refuse it and leave the marker alone.
        sheet->findChild<QSpinBox*>("manualSecondes")->setValue(9);
        sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(sheet->isVisible());
        QCOMPARE(w->lastAlert()->objectName(), "timeBeyondFilm");
        QCOMPARE(w->lastAlert()->text(), tr_key("TheToolsControl46"));
        // The alert is dismissed first, then the same sheet is used again with 2, which lies
        // within the film.
        w->lastAlert()->accept();
        sheet->findChild<QSpinBox*>("manualSecondes")->setValue(2);
        sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(p.markField->text(), "00:00:02");

        // The preview sheet starts where the marker is; its slider moves the marker.
        QPointer<QDialog> preview = w->cutPointAction(2);
        QVERIFY(preview);
        auto* slider = preview->findChild<QSlider*>("sliderCut");
        // The slider counts in seconds: its maximum is the film's 3, its value the 2 typed in the
        // sheet before.
        QCOMPARE(slider->maximum(), 3);
        QCOMPARE(slider->value(), 2);
        // The marker follows at once, before the button is pressed; validating merely closes the
        // sheet and keeps the time.
        slider->setValue(1);
        QCOMPARE(p.markField->text(), "00:00:01");
        preview->findChild<QPushButton*>("valideCut")->click();
        // The deletion comes with the event loop and not within click(), so it has to be waited
        // for.
        QTRY_VERIFY(!preview);
        QCOMPARE(p.markField->text(), "00:00:01");

        // The presets fill the size of the pieces: half the file.
        p.preregCut->setCurrentIndex(4);
        // Setting the index in code does not emit activated(), which Qt reserves for a choice made
        // by the user, so the test emits it.
        emit p.preregCut->activated(4);
        // Half of 5 MiB is 2.5, and the field holds whole numbers: 2.
        QCOMPARE(p.markSizeField->value(), 2);
        QCOMPARE(p.cutTab->currentWidget(), p.cutBySize);

        // Create at a time: the task is queued and the panel forgets the file.
        m_answer = {m_home->filePath("cuts")};
        // The folder has to exist, as one picked in a real dialog would.
        QDir().mkpath(m_answer.first());
        p.cutDestChoose->click();
        QCOMPARE(p.cutDestField->text(), "cuts");
        // The preset above brought the size tab to the front; the time tab must be the current one
        // again for a cut at the marker.
        p.cutTab->setCurrentWidget(p.cutAtTime);
        p.precisement->setChecked(false);
        p.createCut->click();
        const QString uid = onlyTask();
        QVERIFY(!uid.isEmpty());
        QCOMPARE(TaskStore::readInfo(uid).value("type").toString(), "cuttask");
        const QVariantMap cut = record(uid, "cutProcess.plist");
        // The record holds the full path, although the panel shows the bare name.
        QCOMPARE(cut.value("fileToSplit").toString(), m_home->filePath("films/Film.AVI"));
        QCOMPARE(p.fileToCutNameField->text(), tr_key("TheToolsControl2"));
        QCOMPARE(p.markField->text(), "00:00:00");
        QCOMPARE(p.fileDuree->text(), "--:--:--");
        QVERIFY(p.iconeView->pixmap().isNull());
        // Counted afresh, so that the last check does not depend on how many beeps the steps
        // before made.
        const int beeps = desktop.calls.count("beep");
        p.createCut->click(); // no file any more
        QCOMPARE(desktop.calls.count("beep"), beeps + 1);
    }

    // An inspection that finishes without a duration: the film is accepted, but there is no length
    // to give the preview's slider a range.
    void shortFilmHasNoPreview()
    {
        RecordingDesktop desktop;
        TheToolsControl tools;
        auto w = window(tools);
        m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/ffmpeg-i-s-m2v.txt", "ffmpeg"); // no duration
        m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/avifix-i-va-avi.txt", "avifix");
        QSignalSpy done(&tools, &TheToolsControl::inspectionFinished);
        w->dropFiles(ToolsWindow::Cut, {file(m_home->filePath("films/empty.avi"))});
        QVERIFY(done.wait(10000));
        // No sheet comes back; the alert says why. The single beep checked at the end covers the
        // whole test, drop included.
        QVERIFY(!w->cutPointAction(2));
        QCOMPARE(w->lastAlert()->objectName(), "noPreview");
        QCOMPARE(w->lastAlert()->informativeText(), tr_key("TheToolsControl50"));
        QCOMPARE(desktop.calls, QStringList{"beep"});
    }

    void joinPanels()
    {
        RecordingDesktop desktop;
        TheToolsControl tools;
        auto w = window(tools);
        Ui::ToolsPanels& p = w->panels();
        const QString a = file(m_home->filePath("x/b.avi"));
        const QString c = file(m_home->filePath("x/A.avi"));
        // A mixed drop is sorted file by file: the two AVIs go in, in the order dropped, and the
        // MPG between them costs one beep without stopping the rest.
        w->dropFiles(ToolsWindow::JoinAvi, {a, file(m_home->filePath("x/b.mpg")), c});
        QCOMPARE(p.joinList->count(), 2);
        QCOMPARE(p.joinList->item(0)->text(), "b.avi");
        QCOMPARE(desktop.calls, QStringList{"beep"});
        p.removeAvi->click(); // nothing selected
        QCOMPARE(desktop.calls.count("beep"), 2);
        // The order of the list is the order of joining: after the sort the record below must have
        // A.avi (c) before b.avi (a).
        p.sortAvi->click();
        QCOMPARE(p.joinList->item(0)->text(), "A.avi");

        // A file that does not exist yet, in a folder that is created next: the destination is a
        // name to write to.
        m_answer = {m_home->filePath("out/whole.avi")};
        QDir().mkpath(m_home->filePath("out"));
        p.chooseAviDest->click();
        QCOMPARE(p.destinJoinPathField->text(), m_answer.first());
        p.toolsToJoin_1->setChecked(true);
        p.delCkeckAvi->setChecked(true);
        p.createJoin->click();
        QString uid = onlyTask();
        QCOMPARE(TaskStore::readInfo(uid).value("type").toString(), "jointask");
        QVariantMap join = record(uid, "joinProcess.plist");
        QCOMPARE(join.value("filesToJoin").toStringList(), (QStringList{c, a}));
        QCOMPARE(join.value("destination").toString(), m_home->filePath("out/whole.avi"));
        QCOMPARE(join.value("delOthers").toString(), "1");
        QCOMPARE(p.joinList->count(), 0);
        QCOMPARE(p.destinJoinPathField->text(), m_home->filePath("out/whole.avi")); // it stays

        // VOBs by their own dialog, one of them removed after selecting it.
        nextSecond();
        m_answer = {file(m_home->filePath("v/VTS_01_1.VOB")),
                    file(m_home->filePath("v/VTS_01_2.vob")),
                    file(m_home->filePath("v/VTS_01_3.vob"))};
        p.addVob->click();
        QCOMPARE(p.vobList->count(), 3);
        // Rows count from 0, so this selects the third file.
        p.vobList->setCurrentRow(2);
        p.removeVob->click();
        QCOMPARE(p.vobList->count(), 2);
        p.createJoinVob->click();
        // Emptied first: with the AVI join's uid left in it, the check after the loop would pass
        // even if no VOB task had been queued.
        uid.clear();
        // Two tasks exist by now, so onlyTask() would give nothing; the type tells them apart.
        for (const QString& each : TaskStore::listTasks()) {
            if (TaskStore::readInfo(each).value("type").toString() == "jointaskvob")
                uid = each;
        }
        QVERIFY(!uid.isEmpty());
        join = record(uid, "joinProcess.plist");
        QCOMPARE(join.value("filesToJoin").toStringList().size(), 2);
        // Asked with contains(), because value() would give the same empty text for a missing key
        // and an empty one.
        QVERIFY(!join.contains("needDel"));
    }

    // Four panels in one window, one task from each. The tasks stay in the store, so they are
    // found by type and counted at the end.
    void fileByDialogPanels()
    {
        RecordingDesktop desktop;
        TheToolsControl tools;
        auto w = window(tools);
        Ui::ToolsPanels& p = w->panels();
        QDir().mkpath(m_home->filePath("out"));
        // Gives the first task of a type, which is enough here since no type is queued twice; an
        // empty string means that none is there.
        const auto taskOf = [](const QString& type) {
            for (const QString& uid : TaskStore::listTasks()) {
                if (TaskStore::readInfo(uid).value("type").toString() == type)
                    return uid;
            }
            return QString();
        };

        // Repair, from five seconds in; another kind of file dropped beeps once.
        w->dropFiles(ToolsWindow::Repair, {file(m_home->filePath("x/notes.txt"))});
        QCOMPARE(desktop.calls, QStringList{"beep"});
        m_answer = {file(m_home->filePath("x/broken.avi"))};
        p.chooseRepairFile->click();
        QCOMPARE(p.repairFileField->text(), "broken.avi");
        p.fixForPlatine->setChecked(true);
        p.createRepair->click();
        // Ticked options are compared as the text "1", the form in which the plist values are read
        // here.
        QCOMPARE(record(taskOf("repairtask"), "repairProcess.plist").value("platine").toString(),
                 "1");
        // Create gives the panel back empty, with the text it shows when no file is chosen.
        QCOMPARE(p.repairFileField->text(), tr_key("TheToolsControl2"));

        // OGM: nothing ticked is an alert and no task; then the sound and subtitles.
        nextSecond();
        m_answer = {file(m_home->filePath("x/film.ogm"))};
        p.chooseOgmFile->click();
        p.ogmVideoCheck->setChecked(false);
        p.ogmAudioCheck->setChecked(false);
        p.ogmSubCheck->setChecked(false);
        // The refusal must keep the file: the second Create below works without choosing it again.
        p.createOgm->click();
        QCOMPARE(w->lastAlert()->objectName(), "nothingToExtract");
        QCOMPARE(w->lastAlert()->informativeText(), tr_key("TheToolsControl38"));
        QVERIFY(taskOf("demuxogmtask").isEmpty());
        p.ogmAudioCheck->setChecked(true);
        p.ogmSubCheck->setChecked(true);
        p.createOgm->click();
        // One digit for each box, the picture first: unticked it gives 0, and the ticked sound and
        // subtitles give 1 and 1, so "011".
        QCOMPARE(
            record(taskOf("demuxogmtask"), "demuxProcess.plist").value("whatToExtract").toString(),
            "011");

        // Add a track: a sound dropped goes to the track, the AVI to the video.
        nextSecond();
        // The sound is dropped before the film, which shows that the kind of file decides the
        // field and not the order.
        w->dropFiles(ToolsWindow::AddTrack, {file(m_home->filePath("x/voice.ac3"))});
        w->dropFiles(ToolsWindow::AddTrack, {file(m_home->filePath("x/film.avi"))});
        QCOMPARE(p.audioMuxField->text(), "voice.ac3");
        QCOMPARE(p.videoMuxField->text(), "film.avi");
        m_answer = {m_home->filePath("out")};
        p.muxDestChoose->click();
        p.createMux->click();
        QCOMPARE(record(taskOf("addtracktask"), "muxage.plist").value("audiopath").toString(),
                 m_home->filePath("x/voice.ac3"));

        // Sound: AC3 offers more than MP3's 320 kbit/s.
        nextSecond();
        // Takes the place of any earlier reply and must be set before the drop starts ffmpeg.
        m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/ffmpeg-i-s-wav.txt", "ffmpeg");
        QSignalSpy done(&tools, &TheToolsControl::inspectionFinished);
        w->dropFiles(ToolsWindow::Sound, {file(m_home->filePath("x/song.WAV"))});
        QVERIFY(done.wait(10000));
        QCOMPARE(p.soundFileCodec->text(), "song.WAV");
        QCOMPARE(p.soundFileFreq->text(), "44100 Hz");
        // findText() gives -1 for an entry that is not in the list: with the codec at its first
        // entry, 448 is not offered.
        QCOMPARE(p.debitSoundDest->findText("448"), -1);
        QVERIFY(p.freqSoundDest->findText("22050") >= 0);
        // The codec comes first, because it refills the lists of bitrates and rates: 448 can be
        // picked only after it.
        p.codecSoundDest->setCurrentIndex(1);
        QCOMPARE(p.freqSoundDest->findText("22050"), -1); // not a rate of AC3
        p.debitSoundDest->setCurrentText("448");
        // This record takes the position in the list: entry 1 is stored as "1".
        p.canauxSoundDest->setCurrentIndex(1);
        p.createSound->click();
        const QVariantMap sound = record(taskOf("soundtask"), "soundProcess.plist");
        QCOMPARE(sound.value("audioCodec").toString(), "1");
        QCOMPARE(sound.value("audioCanal").toString(), "1");
        QCOMPARE(sound.value("audioDebit").toString(), "448");
        // The test never picks a rate; 44100, that of the file, is still the one selected after
        // the codec has changed the list.
        QCOMPARE(sound.value("audioFreq").toString(), "44100");
        QCOMPARE(p.soundFileFreq->text(), "--");
        // Repair, OGM, added track and sound: the refused OGM attempt has left nothing behind.
        QCOMPARE(TaskStore::listTasks().size(), 4);
    }

    void aSecondTaskInTheSameSecondIsSaid()
    {
        RecordingDesktop desktop;
        TheToolsControl tools;
        auto w = window(tools);
        Ui::ToolsPanels& p = w->panels();
        // The clock stands still: both creates fall in the same second.
        m_answer = {file(m_home->filePath("x/one.avi"))};
        p.chooseRepairFile->click();
        p.createRepair->click();
        // The first Create emptied the panel, so the file is chosen again; m_answer still holds
        // it.
        p.chooseRepairFile->click();
        p.createRepair->click();
        QCOMPARE(TaskStore::listTasks().size(), 1);
        QCOMPARE(w->lastAlert()->objectName(), "createRefused");
        // A refused Create keeps the file in the panel, unlike one that queues its task.
        QCOMPARE(p.repairFileField->text(), "one.avi"); // ready for another try
    }

    void closingHandsOverToTheMainWindow()
    {
        TheToolsControl tools;
        auto w = window(tools);
        w->show();
        QStringList posted;
        // Stands for the observer: the center ties the callback to this object, and remove() below
        // finds it by the same address.
        QObject owner;
        NotificationCenter::instance().observe(&owner, NotificationNames::toolsWinClose,
                                               [&](const Notification&) { posted << "closed"; });
        // close() returns false because the window refuses the close event; it posts toolsWinClose
        // and leaves the rest to whoever observes it.
        QVERIFY(!w->close());
        QCOMPARE(posted, QStringList{"closed"});
        // The main window asking for itself does the same.
        NotificationCenter::instance().post(NotificationNames::toolsNeedClose);
        // The request has led to a second toolsWinClose, sent within post(), so there is nothing
        // to wait for.
        QCOMPARE(posted.size(), 2);
        // Neither way hides the window by itself.
        QVERIFY(w->isVisible());
        // Quitting closes it like any other window.
        QEvent quit(QEvent::Quit);
        // Sent and not posted, so that it has been handled when the next line looks. The window
        // must now accept to close, and without another toolsWinClose.
        QCoreApplication::sendEvent(qApp, &quit);
        QVERIFY(!w->isVisible());
        QCOMPARE(posted.size(), 2);
        // The callback writes to a local list, so it is taken off before that list goes.
        NotificationCenter::instance().remove(&owner);
    }
};

// Provides main() and runs the private slots, with init() and cleanup() around each test. The
// class is declared in a .cpp, so its moc output is included here.
QTEST_MAIN(TestToolsWindow)
#include "tst_ToolsWindow.moc"
