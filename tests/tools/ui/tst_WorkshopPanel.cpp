/*
 * Drives the Workshop panel of a ToolsWindow: a film is dropped, the fake ffmpeg and avifix replay
 * captured output, and the panel, its sheets and its crop window are then worked through their
 * widgets. Confirming a sheet queues a task, which the tests find by comparing TaskStore before
 * and after and whose plist records they read back. Extracting or re-encoding takes the file out
 * of the workshop, so it has to be dropped again for the next action, whereas a rebuild keeps it.
 * Fake replies must be set before the step that starts the program.
 */
#include "FakePrograms.h"
#include "ManualClock.h"
#include "MediaStub.h"
#include "TestHome.h"
#include "TestWorkers.h"
#include "WaitUntil.h"
#include "analysis/ui/CropOverlay.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/PropertyList.h"
#include "foundation/ScratchFolder.h"
#include "foundation/TaskStore.h"
#include "tools/TheToolsControl.h"
#include "tools/ui/ReencodeCropWindow.h"
#include "tools/ui/ToolsPanels.h"
#include "tools/ui/ToolsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

namespace {

// Two MiB, which the panel shows as 2.00 MiB.
QString touch(const QString& path)
{
    return mediaStub(path, 2 * 1048576);
}

// The one task queued since `before`, its type and one of its records.
QString newTask(const QStringList& before)
{
    // The caller takes its list just before the click, so a uid missing from it can come from
    // nothing else.
    for (const QString& uid : TaskStore::listTasks()) {
        if (!before.contains(uid))
            return uid;
    }
    // Empty when nothing was queued, as after a refused Create.
    return {};
}

// Values are compared as text by the tests, whatever type the plist gave them.
QVariantMap record(const QString& uid, const QString& name)
{
    return PropertyList::readDictionary(TaskStore::taskFilePath(uid, name));
}

} // namespace

// The workshop panel as a user drives it, with the fake programs replaying today's outputs.
class TestWorkshopPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Holds what each program answers; a later set() for the same name and program takes the place
    // of init's reply.
    std::unique_ptr<FakePrograms> m_fakes;
    std::unique_ptr<ManualClock> m_clock;

    // Tasks are named by their second: each Create starts in a second of its own.
    void nextSecond() { m_clock->advance(1000); }

    // Drops a film that the panel accepts and returns once it has been inspected. A file refused
    // at the drop would run into the time limit instead. A failed check ends the helper and not
    // the test that called it.
    void dropAndWait(ToolsWindow& w, const QString& path)
    {
        // Connected before the drop, so that the end of the inspection cannot be missed.
        QSignalSpy done(&w.workshop(), &Workshop::inspectionFinished);
        w.dropFiles(ToolsWindow::Workshop, {path});
        // The progress shows as soon as the drop returns; the result itself arrives through the
        // event loop, in the wait below.
        QVERIFY(!w.panels().progAVIW->isHidden());
        QVERIFY(done.wait(5000));
        QVERIFY(w.panels().progAVIW->isHidden());
    }

private slots:
    void init()
    {
        // Labels such as "6 channels" and "101 frames" are compared in English.
        Localizer::instance().setLanguage("en");
        m_home = std::make_unique<TestHome>();
        m_fakes = std::make_unique<FakePrograms>();
        m_clock = std::make_unique<ManualClock>();
        QVERIFY(TaskStore::createFolders());
        // Both programs describe the same film with two sound tracks unless a test says otherwise;
        // a test that changes one reply keeps the other.
        m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/ffmpeg-i-two-tracks-avi.txt", "ffmpeg");
        m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/avifix-i-two-tracks-avi.txt", "avifix");
    }
    void cleanup()
    {
        // In the reverse order of init(), after the window and the control of the test have gone.
        m_clock.reset();
        m_fakes.reset();
        m_home.reset();
    }

    void aviShownWithItsTracks()
    {
        TheToolsControl tools;
        ToolsWindow w(tools);
        w.showPanel(ToolsWindow::Workshop);
        // Disabled as long as there is no film, so that its state after the drop means something.
        QVERIFY(!w.panels().moreinfoBTN->isEnabled());
        dropAndWait(w, touch(m_home->filePath("Two tracks.avi")));
        Ui::ToolsPanels& p = w.panels();
        QCOMPARE(p.AVIWFileName->text(), "Two tracks.avi");
        QCOMPARE(p.AVIWDuree->text(), "00:00:04");
        QCOMPARE(p.AVIWRate->text(), "25.00 fps");
        QCOMPARE(p.AVIWDim->text(), "640 x 352");
        QCOMPARE(p.AVIWSize->text(), "2.00 MiB");
        QCOMPARE(p.AVIWfourcc->text(), "XVID");
        QVERIFY(p.fourccChange->isEnabled());
        QVERIFY(p.moreinfoBTN->isEnabled());

        QDialog* sheet = w.openWorkshopDetails();
        QVERIFY(sheet);
        // The sheet lists the tracks of the film and describes the one selected; the labels below
        // change with the selection while the sheet stays open.
        auto* tracks = sheet->findChild<QComboBox*>("AVIWPistes");
        QCOMPARE(tracks->count(), 2);
        QCOMPARE(sheet->findChild<QLabel*>("AVIWAudioCodec")->text(), "MP3");
        tracks->setCurrentIndex(1);
        QCOMPARE(sheet->findChild<QLabel*>("AVIWAudioCodec")->text(), "AC3");
        QCOMPARE(sheet->findChild<QLabel*>("AVIWCanaux")->text(), "6 channels");
        // 101 frames at 25 per second are 4.04 seconds, which the panel shows as 00:00:04.
        QCOMPARE(sheet->findChild<QLabel*>("AVIWFrameCount")->text(), "101 frames");
        sheet->reject();
    }

    void kindsAndRefusals()
    {
        RecordingDesktop desktop;
        TheToolsControl tools;
        ToolsWindow w(tools);
        w.showPanel(ToolsWindow::Workshop);
        // Dropped directly: dropAndWait() would wait for an inspection to finish, and this file is
        // turned away with a beep.
        w.dropFiles(ToolsWindow::Workshop, {touch(m_home->filePath("film.mkv"))});
        QCOMPARE(desktop.calls, QStringList{"beep"});
        QVERIFY(!w.openWorkshopDetails()); // no file: a beep
        QCOMPARE(desktop.calls.size(), 2);

        // The same ffmpeg text serves the two films that follow, so what differs between them
        // comes from their extension.
        m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/ffmpeg-i-mpeg-ps.txt", "ffmpeg");
        dropAndWait(w, touch(m_home->filePath("film.MOV")));
        // The avifix reply of init() is still in place and would give XVID: for a film that is no
        // AVI no FourCC is taken from it.
        QCOMPARE(w.panels().AVIWfourcc->text(), "----");
        QVERIFY(!w.panels().fourccChange->isEnabled());
        QVERIFY(!w.panels().moreinfoBTN->isEnabled());

        dropAndWait(w, touch(m_home->filePath("film.mpg")));
        QCOMPARE(w.panels().AVIWDim->text(), "720 x 576");
        // An MPEG has details to show but no FourCC to change, whereas the MOV has neither.
        QVERIFY(w.panels().moreinfoBTN->isEnabled());
        QVERIFY(!w.panels().fourccChange->isEnabled());
    }

    // Each action queues its task with the workshop's file and destination; the sound's sheets
    // take their choices into the record.
    void tasksQueuedFromThePanel()
    {
        TheToolsControl tools;
        ToolsWindow w(tools);
        w.showPanel(ToolsWindow::Workshop);
        const QString film = touch(m_home->filePath("Two tracks.avi"));
        // The folder into which the records below must point.
        tools.setWorkshopFolder(m_home->path());
        dropAndWait(w, film);

        // Taken again before each action, because the tasks of the earlier ones stay in the store.
        QStringList before = TaskStore::listTasks();
        w.panels().reconstruireFilmBTN->click();
        QString uid = newTask(before);
        QCOMPARE(record(uid, "info.plist").value("type").toString(), "AVIWTasks1");
        QCOMPARE(record(uid, "repairProcess.plist").value("fileToRepair").toString(), film);
        QVERIFY(w.workshop().hasFile()); // a rebuild keeps the file

        nextSecond();
        before = TaskStore::listTasks();
        QDialog* sheet = w.openExtractAudioSheet();
        QVERIFY(sheet);
        // Entry 1 is the second track, the AC3 one of this film.
        sheet->findChild<QComboBox*>("numberOfTrackAVIW2")->setCurrentIndex(1);
        sheet->findChild<QPushButton*>("confirm")->click();
        uid = newTask(before);
        QCOMPARE(record(uid, "info.plist").value("type").toString(), "extractOnlyAudio");
        const QVariantMap encodage = record(uid, "encodage.plist");
        QCOMPARE(encodage.value("extension").toString(), "ac3"); // an extensible header's AC3
        // The record names the track by an id of its own and not by its place in the list: entry 1
        // gives -125, and entry 0, left selected in the next sheet, gives -126.
        QCOMPARE(encodage.value("pisteToEnc").toString(), "-125");
        // The folder with the film's name less its extension; the extension is a value of its own
        // in the same record.
        QCOMPARE(encodage.value("destination").toString(), m_home->filePath("Two tracks"));
        QCOMPARE(record(uid, "infoSource.plist").value("path").toString(), film);
        QVERIFY(!w.workshop().hasFile());

        // The same sheet encodes the track to MP3 when asked.
        nextSecond();
        // Extracting has taken the film out of the workshop, so it is dropped again.
        dropAndWait(w, film);
        before = TaskStore::listTasks();
        sheet = w.openExtractAudioSheet();
        QVERIFY(sheet);
        auto* bitrate = sheet->findChild<QComboBox*>("AWabitrate");
        // A track copied as it is has no bitrate to choose; the list wakes up when the kind of
        // extraction changes to encoding.
        QVERIFY(!bitrate->isEnabled());
        sheet->findChild<QComboBox*>("typeOfAudioExtraction")->setCurrentIndex(1);
        QVERIFY(bitrate->isEnabled());
        bitrate->setCurrentText("192");
        sheet->findChild<QComboBox*>("AWacanaux")->setCurrentIndex(1);
        sheet->findChild<QComboBox*>("AWagain")->setCurrentIndex(2);
        sheet->findChild<QPushButton*>("confirm")->click();
        uid = newTask(before);
        QCOMPARE(record(uid, "info.plist").value("type").toString(), "audioonlytask");
        const QVariantMap mp3 = record(uid, "encodage.plist");
        QCOMPARE(mp3.value("codecAudio").toString(), "0");
        QCOMPARE(mp3.value("debitAudio").toString(), "192");
        // Entry 1 of the channels is stored as 2, so this is not the position in the list, unlike
        // the gain, where entry 2 is stored as 2.
        QCOMPARE(mp3.value("canaux").toString(), "2");
        QCOMPARE(mp3.value("gain").toString(), "2");
        QCOMPARE(mp3.value("pisteToEnc").toString(), "-126");
        // A different task type from the plain extraction above, made by the same sheet and the
        // same button; the kind of extraction decides it.
        QCOMPARE(record(uid, "infoSource.plist").value("type").toString(), "avimpeg");

        nextSecond();
        dropAndWait(w, film);
        before = TaskStore::listTasks();
        sheet = w.openReencAudioSheet();
        QVERIFY(sheet);
        sheet->findChild<QComboBox*>("debitAudioAVIW")->setCurrentText("192");
        sheet->findChild<QComboBox*>("canauxAudioAVIW")->setCurrentIndex(1);
        sheet->findChild<QComboBox*>("gainAudioAVIW")->setCurrentIndex(2);
        sheet->findChild<QPushButton*>("confirm")->click();
        uid = newTask(before);
        const QVariantMap reenc = record(uid, "rencodeProcess.plist");
        QCOMPARE(reenc.value("numPiste").toString(), "1");
        QCOMPARE(reenc.value("debitAudio").toString(), "192");
        QCOMPARE(reenc.value("canauxAudio").toString(), "2");
        QCOMPARE(reenc.value("gainAudio").toString(), "2");
        // The folder alone, where the extraction's record has the film's name added to it.
        QCOMPARE(reenc.value("destination").toString(), m_home->path());
    }

    // The sheet's bitrate follows the size and the sound; two passes queue a chain of two.
    void reencodeSheetQueuesBothPasses()
    {
        TheToolsControl tools;
        ToolsWindow w(tools);
        w.showPanel(ToolsWindow::Workshop);
        tools.setWorkshopFolder(m_home->path());
        dropAndWait(w, touch(m_home->filePath("film.avi")));
        QDialog* sheet = w.openReencodeSheet();
        QVERIFY(sheet);
        auto* size = sheet->findChild<QSpinBox*>("sizeMaxiFileAW");
        auto* bitrate = sheet->findChild<QSpinBox*>("videoDebAW");
        // The first value is computed when the sheet opens: at 700 MB the sum below would give
        // over a million, so the limit of 3000 applies.
        QCOMPARE(bitrate->value(), 3000); // 700 MB for 4 s: the cap
        // Changing the size is enough to compute the bitrate anew; nothing has to be confirmed.
        size->setValue(1);
        QCOMPARE(bitrate->value(), 1944); // 8290 ÷ 4 − 128
        sheet->findChild<QComboBox*>("AWaudioMode")->setCurrentIndex(2);
        // Entry 2 of the sound takes nothing from the film's size, so the 128 are no longer
        // subtracted: 8290 ÷ 4 with the fraction dropped is 2072.
        QCOMPARE(bitrate->value(), 2072);
        sheet->findChild<QComboBox*>("AWpass3")->setCurrentIndex(1);
        // The height is adapted by the button below, from the width set here.
        sheet->findChild<QSpinBox*>("AVIWDim13")->setValue(512);
        sheet->findChild<QPushButton*>("hauteurSuivantLeRatio")->click();
        // 512 × 352 ÷ 640 is 281.6; the button settles on 288, which is 18 × 16, and not on the
        // exact figure.
        QCOMPARE(sheet->findChild<QSpinBox*>("AVIWDim23")->value(), 288); // 640 x 352 kept
        const QStringList before = TaskStore::listTasks();
        sheet->findChild<QPushButton*>("confirm")->click();
        const QString uid = newTask(before);
        QVERIFY(!uid.isEmpty());
        const QVariantMap first = record(uid, "encodage.plist");
        // The new task is the first pass; the second is reached from its uid as member 2 of the
        // chain.
        const QVariantMap second = record(TaskStore::chainMember(uid, 2), "encodage.plist");
        QCOMPARE(first.value("pass").toString(), "1");
        QCOMPARE(second.value("pass").toString(), "2");
        // The value shown when the sheet was confirmed, that is the one computed without sound.
        QCOMPARE(first.value("debitVideo").toString(), "2072");
        QCOMPARE(first.value("dimensions").toString(), "512:288");
        QCOMPARE(first.value("processAudio").toString(), "2");
        // Without margins the crop is still written, as the whole picture at offset 0:0.
        QCOMPARE(first.value("crop").toString(), "crop=640:352:0:0");
        // The name takes a suffix and loses its .avi, so it differs from that of the source.
        QCOMPARE(first.value("destination").toString(), m_home->filePath("film (re-encoded)"));
        QVERIFY(!w.workshop().hasFile());
    }

    // The subtitles to burn in come from the open dialog (cancelled: none), with their place and
    // character set; a size too small for the sound gives no bitrate, and Create only beeps.
    void reencodeSheetSubtitlesAndLowBitrate()
    {
        // A film of an hour and a half: 1 MB leaves nothing for its picture.
        QFile captured(TEVANOR_TEST_DATA "/ffmpeg-i-two-tracks-avi.txt");
        QVERIFY(captured.open(QIODevice::ReadOnly));
        QByteArray output = captured.readAll();
        // Nothing but the duration changes; the tracks and the picture stay those of the capture,
        // so the avifix reply still fits.
        output.replace("Duration: 00:00:04", "Duration: 01:30:00");
        QFile longFilm(m_home->filePath("ffmpeg-long.txt"));
        QVERIFY(longFilm.open(QIODevice::WriteOnly) && longFilm.write(output) > 0);
        // Closed before the fake program reads it, otherwise the text might still sit in the
        // buffer.
        longFilm.close();
        m_fakes->set("OUTPUT", longFilm.fileName().toUtf8(), "ffmpeg");
        TheToolsControl tools;
        ToolsWindow w(tools);
        w.showPanel(ToolsWindow::Workshop);
        tools.setWorkshopFolder(m_home->path());
        dropAndWait(w, touch(m_home->filePath("film.avi")));
        QFile srt(m_home->filePath("sous-titres.srt"));
        QVERIFY(srt.open(QIODevice::WriteOnly));
        // The bytes E9 and E0 are é and à in ISO-8859-1 and not valid UTF-8 here, which is why the
        // character set is chosen below. When changing the text, note that a hex digit right after
        // such an escape would become part of it.
        srt.write("1\n00:00:01,000 --> 00:00:02,000\nD\xe9j\xe0 vu\n");
        srt.close();
        QDialog* sheet = w.openReencodeSheet();
        QVERIFY(sheet);
        auto* check = sheet->findChild<QCheckBox*>("srtCheck");
        // Waits for a visible file dialog and returns it, or null when none shows in time. Hidden
        // ones are passed over, because the cancelled dialog may still be a child of the window
        // when the second one opens.
        const auto dialog = [&w] {
            QDialog* open = nullptr;
            waitUntil([&] {
                for (QFileDialog* d : w.findChildren<QFileDialog*>())
                    open = d->isVisible() ? d : open;
                return open != nullptr;
            });
            return open;
        };
        check->click();
        QDialog* chooser = dialog();
        QVERIFY(chooser);
        chooser->reject();
        QVERIFY(waitUntil([&] { return !chooser->isVisible(); }));
        // The click ticked the box, and cancelling must take the tick back, since there is no file
        // behind it.
        QVERIFY(!check->isChecked());
        check->click();
        chooser = dialog();
        QVERIFY(chooser);
        // The cast holds because the helper above looks through QFileDialog children alone.
        static_cast<QFileDialog*>(chooser)->selectFile(srt.fileName());
        chooser->accept();
        // The tick is what counts: it says that the sheet has taken the file, and not merely that
        // the dialog has closed.
        QVERIFY(waitUntil([&] { return check->isChecked(); }));
        QCOMPARE(sheet->findChild<QLabel*>("srtPath")->text(), srt.fileName());
        sheet->findChild<QSpinBox*>("subPos")->setValue(80);
        sheet->findChild<QComboBox*>("encSub")->setCurrentText("ISO-8859-1");

        sheet->findChild<QSpinBox*>("sizeMaxiFileAW")->setValue(1);
        auto* bitrate = sheet->findChild<QSpinBox*>("videoDebAW");
        // An hour and a half is 5400 s: 8290 ÷ 5400 is under 2, and with 128 taken off for the
        // sound the sum falls below zero, so the field shows 0.
        QCOMPARE(bitrate->value(), 0);
        const QStringList before = TaskStore::listTasks();
        // Connected right before the click, so it counts the beep of this refusal and no earlier
        // one.
        QSignalSpy beeps(&tools, &TheToolsControl::beepRequested);
        sheet->findChild<QPushButton*>("confirm")->click();
        QCOMPARE(beeps.count(), 1);
        QCOMPARE(TaskStore::listTasks(), before);
        // The sheet stays open with its subtitles, and the same sheet is confirmed below once the
        // size is large enough.
        QVERIFY(sheet->isVisible());

        sheet->findChild<QSpinBox*>("sizeMaxiFileAW")->setValue(700);
        // By the same sum 700 × 8290 ÷ 5400 − 128 is about 946, hence the bound of 900.
        QVERIFY(bitrate->value() > 900);
        sheet->findChild<QPushButton*>("confirm")->click();
        const QString uid = newTask(before);
        QVERIFY(!uid.isEmpty());
        const QVariantMap encodage = record(uid, "encodage.plist");
        QCOMPARE(encodage.value("srtFile").toString(), srt.fileName());
        QCOMPARE(encodage.value("subPos").toString(), "80");
        QCOMPARE(encodage.value("subEnc").toString(), "ISO-8859-1");
    }

    // The crop window of the sheet: margins typed (kept even, refused when nothing is left),
    // detected by the player, shown by the lines; Apply keeps them and adapts the size, Cancel
    // forgets them; the preview plays what the encoding will make.
    void cropWindowOfTheSheet()
    {
        // What the fake player prints when the margins are detected. For a picture of 640 x 352
        // the area 624:320:8:16 means 8 on the left, 640 − 624 − 8 = 8 on the right, 16 at the top
        // and 352 − 320 − 16 = 16 at the bottom.
        m_fakes->set("TEXT", "[CROP] Crop area: X: 8..631  Y: 16..335  (-vf crop=624:320:8:16).\n",
                     "amplayer");
        TheToolsControl tools;
        ToolsWindow w(tools);
        w.showPanel(ToolsWindow::Workshop);
        tools.setWorkshopFolder(m_home->path());
        dropAndWait(w, touch(m_home->filePath("film.avi")));
        QDialog* sheet = w.openReencodeSheet();
        QVERIFY(sheet);
        auto* summary = sheet->findChild<QLabel*>("cropSummary");
        QCOMPARE(summary->text(), tr_key("ToolsWindow132"));
        // Opens the window through the sheet's button and returns it once it is visible, or null.
        // It takes the first crop window found under the sheet, so a closed one must be gone
        // before the next call.
        const auto openCropWindow = [sheet] {
            sheet->findChild<QPushButton*>("affCropSettings")->click();
            auto* window = sheet->findChild<ReencodeCropWindow*>();
            return window && waitUntil([window] { return window->isVisible(); }) ? window : nullptr;
        };

        ReencodeCropWindow* window = openCropWindow();
        QVERIFY(window);
        // The overlay has the size of the film's picture, so its lines and the margins are in the
        // same pixels.
        QCOMPARE(window->overlay()->size(), QSize(640, 352));
        QCOMPARE(window->slider()->maximum(), 4);
        QSpinBox* left = window->field("cropLeft");
        // An odd 7 becomes 8, upwards. setValue() does not emit editingFinished(), the signal of a
        // field that has been left, so the test emits it.
        left->setValue(7);
        emit left->editingFinished();
        QCOMPARE(left->value(), 8);
        QCOMPARE(window->overlay()->right(), 8); // the line of the left margin
        // With 8 already on the left, 632 on the right makes 640, the whole width; the field goes
        // back to 0 and the left margin keeps its 8.
        window->field("cropRight")->setValue(632);
        emit window->field("cropRight")->editingFinished();
        QCOMPARE(window->field("cropRight")->value(), 0); // nothing left: refused

        // The player has run and its answer is in the fields when click() returns, so they are
        // compared without waiting.
        window->findChild<QPushButton*>("autocropBtn")->click();
        QCOMPARE(window->field("cropTop")->value(), 16);
        QCOMPARE(window->field("cropLeft")->value(), 8);
        QCOMPARE(window->overlay()->bottom(), 16);

        QVariantMap posted;
        QObject observer;
        NotificationCenter::instance().observe(
            &observer, NotificationNames::previewReenc,
            [&posted](const Notification& n) { posted = n.payload; });
        window->findChild<QPushButton*>("playNow")->click();
        const QStringList shown = posted.value("commande").toStringList();
        // The argument after -vf. Without the option indexOf() gives -1, the first word of the
        // command is compared instead, and the check fails. The scale is still the sheet's
        // 640:352: the cropped picture is enlarged to it.
        QCOMPARE(shown.value(shown.indexOf("-vf") + 1), "crop=624:320:8:16,scale=640:352");

        window->findChild<QCheckBox*>("adaptDim")->setChecked(true);
        window->findChild<QPushButton*>("playNow")->click();
        const QStringList adapted = posted.value("commande").toStringList();
        // With the size adapted, the scale equals the cropped area and the picture keeps its
        // pixels.
        QCOMPARE(adapted.value(adapted.indexOf("-vf") + 1), "crop=624:320:8:16,scale=624:320");

        // The keys move the picture too.
        m_fakes->set("ARGS_FILE", m_home->filePath("args").toUtf8(), "amplayer");
        m_fakes->set("CREATE", ScratchFolder::stillFramePath(1).toUtf8(), "amplayer");
        window->slider()->setValue(0);
        // One step is one second, from 0 to 1, and goes through the slider's own action as an
        // arrow key does.
        window->slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QFile args(m_home->filePath("args"));
        QVERIFY(args.open(QIODevice::ReadOnly));
        // The arguments are separated by NUL bytes. The length 4 is given because the literal
        // would otherwise end at its NUL; the 1 that follows is the second asked for.
        QVERIFY(args.readAll().contains(QByteArray("-ss\0", 4) + "1"));

        // The size was ticked to adapt, so the cropped 624 x 320 replaces the sheet's dimensions
        // along with the margins.
        window->findChild<QPushButton*>("applyCropSettings")->click();
        QCOMPARE(sheet->findChild<QSpinBox*>("AVIWDim13")->value(), 624);
        QCOMPARE(sheet->findChild<QSpinBox*>("AVIWDim23")->value(), 320);
        QCOMPARE(summary->text(), tr_key("ToolsWindow133").arg(8).arg(8).arg(16).arg(16));

        // Bands with a crop: the user is told, the bands go.
        sheet->findChild<QSpinBox*>("AVIWBdeNoire")->setValue(40);
        sheet->findChild<QPushButton*>("previewWithSettings")->click();
        QCOMPARE(w.lastAlert()->objectName(), "cropAndBands");
        QCOMPARE(sheet->findChild<QSpinBox*>("AVIWBdeNoire")->value(), 0);
        w.lastAlert()->close();

        // Lets the deferred deletion run, otherwise openCropWindow() could find the old window and
        // hand it back.
        QTest::qWait(0); // the closed window goes
        window = openCropWindow();
        QVERIFY(window);
        QCOMPARE(window->field("cropTop")->value(), 16); // applied margins come back
        // Cancel drops the margins applied earlier as well, not just changes made since the window
        // was opened; the record at the end therefore has the whole picture.
        window->reject();
        QCOMPARE(summary->text(), tr_key("ToolsWindow132"));

        const QStringList before = TaskStore::listTasks();
        sheet->findChild<QPushButton*>("confirm")->click();
        const QString uid = newTask(before);
        QVERIFY(!uid.isEmpty());
        QCOMPARE(record(uid, "encodage.plist").value("crop").toString(), "crop=640:352:0:0");
    }

    // The window closed while the player takes its first picture: the player stops, the
    // margins are none, the sheet goes on.
    void cropWindowClosedWhileThePlayerRuns()
    {
        TheToolsControl tools;
        ToolsWindow w(tools);
        w.showPanel(ToolsWindow::Workshop);
        dropAndWait(w, touch(m_home->filePath("film.avi")));
        QDialog* sheet = w.openReencodeSheet();
        QVERIFY(sheet);
        m_fakes->set("TICKS", "100", "amplayer"); // ten seconds unless stopped
        sheet->findChild<QPushButton*>("affCropSettings")->click();
        // Guarded, because the window is deleted when it closes and the test waits for the pointer
        // to become null.
        QPointer<ReencodeCropWindow> window = sheet->findChild<ReencodeCropWindow*>();
        QVERIFY(window);
        // The player runs in an event loop of its own, where this timer fires.
        bool running = false;
        // The window is the context of the timer, so the callback does not run if the window has
        // gone before.
        QTimer::singleShot(300, window, [&] {
            // Read before the key is pressed: an enabled stop button shows that the player is at
            // work at that moment.
            running = window->findChild<QPushButton*>("stopCrop")->isEnabled();
            QTest::keyClick(window, Qt::Key_Escape);
        });
        // Five seconds are less than the player's ten, so the window cannot simply have waited for
        // the player to end by itself.
        QVERIFY(waitUntil([&] { return window.isNull(); }, 5000));
        // Without this the test would also pass with a player that never started.
        QVERIFY(running);
        QCOMPARE(sheet->findChild<QLabel*>("cropSummary")->text(), tr_key("ToolsWindow132"));
        QVERIFY(sheet->isVisible());
        sheet->reject();
    }

    void filmWithoutSound()
    {
        RecordingDesktop desktop;
        // Only the avifix reply changes; ffmpeg still describes the film with two tracks, so the
        // refusal below rests on what avifix says.
        m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/avifix-i-no-audio-avi.txt", "avifix");
        TheToolsControl tools;
        ToolsWindow w(tools);
        w.showPanel(ToolsWindow::Workshop);
        dropAndWait(w, touch(m_home->filePath("silent.avi")));
        // No sheet is opened: a null result, one beep and an alert that gives the reason.
        QVERIFY(!w.openExtractAudioSheet());
        QCOMPARE(desktop.calls, QStringList{"beep"});
        QCOMPARE(w.lastAlert()->objectName(), "noSoundTrack");
        QCOMPARE(w.lastAlert()->informativeText(), tr_key("TheToolsControl17"));
    }

    // A FourCC that the file does not take afterwards is said in an alert.
    void fourccRefusedIsSaid()
    {
        TheToolsControl tools;
        ToolsWindow w(tools);
        w.showPanel(ToolsWindow::Workshop);
        dropAndWait(w, touch(m_home->filePath("film.avi")));
        // A code other than the film's XVID, so that the value shown at the end tells which of the
        // two was kept.
        w.panels().fourcc->setCurrentText("DX50");
        QSignalSpy changed(&w.workshop(), &Workshop::fourccChanged);
        // The fake avifix goes on printing init's capture whatever it is asked, so the film still
        // reads as XVID after the change.
        w.panels().fourccChange->click();
        // The signal reports the end of the attempt, and it comes for a refused change too.
        QVERIFY(changed.wait(5000));
        QVERIFY(w.lastAlert());
        QCOMPARE(w.lastAlert()->objectName(), "fourccNotChanged");
        QCOMPARE(w.panels().AVIWfourcc->text(), "XVID");
        // Available again, so another code can be tried without dropping the film anew.
        QVERIFY(w.panels().fourccChange->isEnabled());
    }
};

// Runs the tests in the order of their declaration, each with its own init() and cleanup(). The
// moc output of the class declared in this .cpp is included after it.
QTEST_MAIN(TestWorkshopPanel)
#include "tst_WorkshopPanel.moc"
