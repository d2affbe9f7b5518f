/*
 * Drives the real main window through its own widgets and checks what it shows, what the settings
 * model and source record hold, and which tasks are queued. Before each test, init() builds a
 * temporary home, fake probe programs, a TevanorControl, an EncodeSettingsModel and a window over
 * the last two; cleanup() takes them down in reverse. Most tests call loadSource() first, since
 * the job buttons stay disabled until an analysis has finished, then edit fields with type() or by
 * clicking. The expected durations, sizes and bitrates all derive from the text and recorded
 * output given to the fakes, so changing that data changes the numbers throughout.
 */
#include "FakePrograms.h"
#include "TestHome.h"
#include "WaitUntil.h"
#include "analysis/EncodeSettingsModel.h"
#include "analysis/TevanorControl.h"
#include "analysis/ui/ChapterSheet.h"
#include "analysis/ui/CropSheet.h"
#include "analysis/ui/MainWindow.h"
#include "analysis/ui/TimeSheet.h"
#include "foundation/Localizer.h"
#include "foundation/PropertyList.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TaskStore.h"
#include "ui_CropSheet.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>

namespace {

// A two-hour title of four chapters, two audio tracks and a subtitle track, as the fake programs
// describe it.
const char* const kTitle = "tcprobe (Tevanor 3) - DVD probe\n"
                           "DVD title 1/1: 4 chapter(s), 1 angle(s), title set 1\n"
                           "title playback time: 02:00:00  7200.000 s\n"
                           "[Chapter 01] 00:00:00.000\n[Chapter 02] 00:30:00.000\n"
                           "[Chapter 03] 01:00:00.000\n[Chapter 04] 01:30:00.000\n";

} // namespace

// The main window as the user sees it, offscreen, on a source analysed by fake programs.
class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // Declared in the order init() creates them. The window holds on to the control and the model
    // it was constructed with, so both must outlive it.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakePrograms> m_fakes;
    std::unique_ptr<TevanorControl> m_control;
    std::unique_ptr<EncodeSettingsModel> m_model;
    std::unique_ptr<MainWindow> m_window;

    // Looks the form up through the current window at each call, so it stays right after a test
    // has replaced m_window. It must not be called between a reset() and the new window.
    Ui::MainWindow& f() { return m_window->form(); }

    // The IFO files are created empty: their names make the folder look like a DVD, while the
    // titles and tracks come from the fake programs. Calling it again in the same test gives the
    // same folder, so its return value also serves as the expected path.
    QString disc()
    {
        const QString folder = m_home->filePath("DVD/VIDEO_TS");
        QDir().mkpath(folder);
        QFile(folder + "/VIDEO_TS.IFO").open(QIODevice::WriteOnly);
        QFile(folder + "/VTS_01_0.IFO").open(QIODevice::WriteOnly);
        return folder;
    }

    // Opens the disc and returns once the analysis has finished. The spy is connected before
    // openSource() so that the signal cannot be missed, and wait() runs the event loop the
    // analysis needs to make progress.
    void loadSource()
    {
        QSignalSpy finished(m_control.get(), &TevanorControl::analysisFinished);
        m_window->openSource(disc());
        QVERIFY(finished.wait(10000));
    }

    // Types into a spin box as a user does, and leaves it.
    static void type(QAbstractSpinBox* box, const QString& text)
    {
        // Selecting everything first makes the typed text replace the old value instead of being
        // inserted into it. The characters go through the box's validator one at a time, as from a
        // keyboard, which setValue() would bypass.
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Enter);
        // Enter already commits the text, and this stands for the focus leaving the box. The
        // window's handlers may therefore run twice for one edit, so a rule applied on
        // editingFinished must give the same result when it is repeated.
        emit box->editingFinished();
    }

private slots:
    // Runs before each test function and before each row of a data-driven one, so no row sees the
    // settings, tasks or window left by another.
    void init()
    {
        Localizer::instance().setLanguage("en");
        m_home = std::make_unique<TestHome>();
        m_fakes = std::make_unique<FakePrograms>();
        QVERIFY(TaskStore::createFolders());
        QDir().mkpath(m_home->filePath("films"));
        // Written before the window is constructed, because the window takes its destination from
        // the settings at that moment. The value has no extension; the window shows it as
        // films/Film.avi.
        Settings::setString(SettingsKeys::destinationEncodage, m_home->filePath("films/Film"));
        Settings::setInteger(SettingsKeys::destinationEvent,
                             1); // no save dialog after the analysis
        // These are the defaults for an ordinary PAL disc. A test that needs another disc or a
        // failing player overrides them after init() and before it opens a source.
        m_fakes->set("TEXT", kTitle, "tcprobe");
        m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/mplayer-pal-picture.txt", "amplayer");
        m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/mplayer-pal-audio.txt", "dmplayer");
        m_control = std::make_unique<TevanorControl>();
        m_model = std::make_unique<EncodeSettingsModel>();
        m_window = std::make_unique<MainWindow>(*m_control, *m_model);
        // Makes the window believe that queued tasks will not start by themselves.
        // encodeQueuesTheJob() relies on it for the hint that ends the status message.
        m_window->setQueueStartsTasks([] { return false; }); // a stopped queue
        m_window->show();
    }
    void cleanup()
    {
        // The window goes first because it refers to the control and the model, and the home goes
        // last because the others work on files inside it. Keep this the reverse of init().
        m_window.reset();
        m_model.reset();
        m_control.reset();
        m_fakes.reset();
        m_home.reset();
    }

    // A lone VOB file is named in the user's language; its record keeps the stored word.
    void aVobFileIsNamedForTheUser()
    {
        // The empty file is enough, as the probes' answers come from the fakes. The two checks
        // below differ on purpose: the record holds a fixed French word whatever the language, and
        // only the field shows its translation.
        const QString vob = m_home->filePath("VTS_01_1.VOB");
        QVERIFY(QFile(vob).open(QIODevice::WriteOnly));
        QSignalSpy finished(m_control.get(), &TevanorControl::analysisFinished);
        m_window->openSource(vob);
        QVERIFY(finished.wait(10000));
        QCOMPARE(m_control->sourceRecord().value("type").toString(), QStringLiteral("Fichier vob"));
        QCOMPARE(f().typeField->text(), QStringLiteral("VOB file"));
    }

    // The analysis sheet dismissed any way a user dismisses a window cancels the analysis.
    void analysisSheetDismissedCancels_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("its button") << "button";
        QTest::newRow("Esc") << "Esc";
        QTest::newRow("close button") << "close";
    }
    // Each row dismisses the sheet in another way and expects the same end: the sheet hidden, the
    // analysis stopped by the time the call returns, and no source in the window.
    void analysisSheetDismissedCancels()
    {
        QFETCH(QString, how);
        QSignalSpy finished(m_control.get(), &TevanorControl::analysisFinished);
        m_window->openSource(disc());
        QDialog* sheet = m_window->analysisSheet();
        QVERIFY(sheet && sheet->isVisible());
        // Without this check the test could pass on an analysis that had already ended, since the
        // assertion after the dismissal is simply that none is running.
        QVERIFY(m_control->analyseInProgress());
        if (how == "button")
            sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        else if (how == "Esc")
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            QVERIFY(sheet->close());
        QVERIFY(!sheet->isVisible());
        QVERIFY(!m_control->analyseInProgress());
        // Runs the event loop for a while so that anything the stopped probe still had to deliver
        // arrives before the count is read. Checked at once, a late analysisFinished would go
        // unnoticed.
        QTest::qWait(300);
        QCOMPARE(finished.count(), 0);
        QVERIFY(!f().encodeButton->isEnabled());
    }

    // Follows the fakes' data into the window: the duration is the playback time in kTitle, the
    // picture size and tracks come from the recorded player output, and the destination is the one
    // init() stored, with .avi added.
    void theAnalysisFillsTheWindow()
    {
        // No source, no job of any kind.
        for (QPushButton* job : {f().encodeButton, f().createAudioTask, f().createSubTask})
            QVERIFY2(!job->isEnabled(), qPrintable(job->objectName()));
        loadSource();
        QVERIFY(f().createAudioTask->isEnabled());
        QCOMPARE(f().typeField->text(), QStringLiteral("VIDEO_TS"));
        QCOMPARE(f().dureeField->text(), QStringLiteral("02:00:00"));
        QCOMPARE(f().sizeField->text(), QStringLiteral("720x576 (PAL)"));
        QCOMPARE(f().pistePopup->count(), 2);
        QCOMPARE(f().availableSubTracks->currentText(), QStringLiteral("0 - English"));
        QVERIFY(f().encodeButton->isEnabled());
        QCOMPARE(f().pathDestinationField->text(), m_home->filePath("films/Film.avi"));
        QVERIFY(!m_window->analysisSheet()->isVisible());
    }

    // Each edit, made as the user makes it, and what the window shows afterwards.
    void controlRules_data()
    {
        // `edit` is a small command read by controlRules(), `field` the object name of the widget
        // to look at, and `shown` its expected content. The words enabled, disabled, checked and
        // unchecked in `shown` select a state to compare instead of a text or a value.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("shown");
        // 700 MB over 7200 s is about 815 kbit/s for everything in the file. The three bitrate
        // rows agree with each other: 805 without sound, 677 with one track and 549 with two, so
        // each track takes 128.
        QTest::newRow("700 MB: the bitrate follows") << "size 700"
                                                     << "videoDeb"
                                                     << "677";
        QTest::newRow("and the width with it") << "size 700"
                                               << "largeurField"
                                               << "512";
        QTest::newRow("a low bitrate is marked") << "size 700"
                                                 << "alertLowBitrate"
                                                 << "Low bitrate: the picture will suffer.";
        QTest::newRow("a second track halves the sound's room") << "second track"
                                                                << "videoDeb"
                                                                << "549";
        QTest::newRow("no sound") << "no sound"
                                  << "videoDeb"
                                  << "805";
        QTest::newRow("no sound: no audio settings") << "no sound"
                                                     << "acodec"
                                                     << "disabled";
        // The size of 700 typed beforehand has already brought the width to 512, as the row above
        // shows, and 512 × 3/4 = 384.
        QTest::newRow("4/3: the height follows") << "aspect 4/3"
                                                 << "hauteurField"
                                                 << "384";
        // Odd margins go up to the next even number, so 7 becomes 8. The crop sheet's test expects
        // the same of 9, which becomes 10.
        QTest::newRow("an odd margin is made even") << "margin 7"
                                                    << "leftField"
                                                    << "8";
        // The source is 720 pixels wide, so a left margin of 720 would leave a width of 0.
        QTest::newRow("margins that leave no picture go back") << "margin 720"
                                                               << "leftField"
                                                               << "0";
        // The command is split at its first space only, so the whole text "25 ; touch x" reaches
        // the frame rate box. Beginning with a valid number is not enough to be accepted.
        QTest::newRow("a frame rate that is not one is refused") << "fps 25 ; touch x"
                                                                 << "checkFramerate"
                                                                 << "unchecked";
        QTest::newRow("and said") << "fps 25 ; touch x"
                                  << "refusalField"
                                  << "\"25 ; touch x\" is not a frame rate";
        QTest::newRow("a frame rate") << "fps 23.976"
                                      << "checkFramerate"
                                      << "checked";
        QTest::newRow("a FourCC of three letters is refused") << "fourcc DX5"
                                                              << "changeFourcc"
                                                              << "unchecked";
        QTest::newRow("burnt DVD subtitles: their options") << "burn"
                                                            << "availableSubTracks"
                                                            << "enabled";
        QTest::newRow("burnt DVD subtitles: no SRT") << "burn"
                                                     << "chooseSRT"
                                                     << "disabled";
        // The validator drops the letters as they are typed, so the 700 entered at the start of
        // the test is still there when the box is left.
        QTest::newRow("letters in a number field are not taken") << "size abc"
                                                                 << "sizeMaxiFile"
                                                                 << "700";
        // The range runs from the start of the first chapter chosen to the end of the last one.
        // Chapter 2 starts at 00:30:00 and chapter 4 ends with the title at 02:00:00, which leaves
        // 01:30:00.
        QTest::newRow("chapters 2 to 4") << "chapters 2-4"
                                         << "rangeField"
                                         << "01:30:00";
        QTest::newRow("a length") << "time 1:00:00"
                                  << "rangeField"
                                  << "01:00:00";
        // The length equals the title's two hours, so the sheet refuses it on OK and stays open.
        // controlRules() then cancels it, and the radio button must not remain checked.
        QTest::newRow("the whole source is no length") << "time 2:00:00"
                                                       << "timeRadio"
                                                       << "unchecked";
    }
    // Brings the window to the same state for each row, a loaded source and a size of 700, then
    // carries out the row's command and reads one widget back. The expected numbers hold only from
    // that starting point.
    void controlRules()
    {
        QFETCH(QString, edit);
        QFETCH(QString, field);
        QFETCH(QString, shown);
        loadSource();
        type(f().sizeMaxiFile, "700");
        // Everything after the first space: "700" for "size 700". Commands that contain no space
        // leave it empty and do not use it.
        const QString value = edit.section(' ', 1);
        if (edit.startsWith("size"))
            type(f().sizeMaxiFile, value);
        else if (edit == "second track")
            f().chexSecondPiste->click();
        else if (edit == "no sound")
            f().noProcessAudio->click();
        else if (edit == "aspect 4/3") {
            // setCurrentIndex() does not emit activated(), which Qt sends only for a choice made
            // by the user. It is emitted by hand so that the window's rule runs.
            f().ratioPopup->setCurrentIndex(0);
            emit f().ratioPopup->activated(0);
        } else if (edit.startsWith("margin"))
            type(f().leftField, value);
        else if (edit.startsWith("fps")) {
            // The text is set before the box is ticked because the tick is what has it judged: a
            // text that is refused unticks the box again.
            f().framerate->setCurrentText(value);
            f().checkFramerate->click();
        } else if (edit.startsWith("fourcc")) {
            f().fourccCode->setCurrentText(value);
            f().changeFourcc->click();
        } else if (edit == "burn")
            f().incrustProcessSubtitle->click();
        else if (edit.startsWith("chapters")) {
            f().chapitresRadio->click();
            // The click opens the sheet before it returns, without blocking, so the sheet can be
            // looked up at once among the window's children.
            auto* sheet = m_window->findChild<ChapterSheet*>();
            QVERIFY(sheet);
            // Chapters are counted from 1 in the command and from 0 in the lists, so "2-4" selects
            // the indexes 1 and 3.
            sheet->beginChapter()->setCurrentIndex(value.section('-', 0, 0).toInt() - 1);
            sheet->endChapter()->setCurrentIndex(value.section('-', 1).toInt() - 1);
            sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        } else if (edit.startsWith("time")) {
            f().timeRadio->click();
            auto* sheet = m_window->findChild<TimeSheet*>("timeSheet");
            QVERIFY(sheet);
            const QStringList parts = value.split(':');
            sheet->findChild<QSpinBox*>("hToEnc")->setValue(parts[0].toInt());
            sheet->findChild<QSpinBox*>("mToEnc")->setValue(parts[1].toInt());
            sheet->findChild<QSpinBox*>("sToEnc")->setValue(parts[2].toInt());
            sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            if (sheet->isVisible()) // refused: the sheet stays until cancelled
                sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        }
        // The way the widget is read depends on `shown` and then on the widget's class. Labels are
        // cut to the length of `shown`, so only their beginning is compared. A class with no
        // branch here, such as a line edit, leaves `actual` empty and the row fails, so a row on
        // one needs a branch of its own.
        QWidget* widget = m_window->findChild<QWidget*>(field);
        QVERIFY2(widget, qPrintable(field));
        QString actual;
        if (shown == "enabled" || shown == "disabled")
            actual = widget->isEnabled() ? "enabled" : "disabled";
        else if (shown == "checked" || shown == "unchecked")
            actual = qobject_cast<QAbstractButton*>(widget)->isChecked() ? "checked" : "unchecked";
        else if (auto* box = qobject_cast<QSpinBox*>(widget))
            actual = QString::number(box->value());
        else if (auto* label = qobject_cast<QLabel*>(widget))
            actual = label->text().left(shown.size());
        QCOMPARE(actual, shown);
    }

    // "Change…" corrects the duration that was read: it starts at it, and the bitrate follows
    // while every other choice stays.
    void aCorrectedDurationKeepsTheChoices()
    {
        loadSource();
        type(f().sizeMaxiFile, "700");
        type(f().leftField, "8");
        f().chexSecondPiste->click();
        // Taken after the size, margin and second track are set, so that the duration is the only
        // thing that differs when the bitrate is compared again.
        const int before = f().videoDeb->value();
        f().modifTime->click();
        auto* sheet = m_window->findChild<TimeSheet*>("durationSheet");
        QVERIFY(sheet);
        QCOMPARE(sheet->findChild<QSpinBox*>("hDuree")->value(), 2); // the two hours read
        QVERIFY(!sheet->findChildren<QLabel*>().isEmpty());
        QCOMPARE(sheet->findChildren<QLabel*>().first()->text(), tr_key("MainWindow105"));
        // Only the hours change, so 02:00:00 becomes 01:00:00. The same 700 MB then has to last
        // half as long, which is why the bitrate must rise.
        sheet->findChild<QSpinBox*>("hDuree")->setValue(1);
        sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(m_control->sourceRecord().value("duree").toString(), QStringLiteral("01:00:00"));
        QVERIFY(f().videoDeb->value() > before);
        QCOMPARE(f().leftField->value(), 8);
        QVERIFY(f().chexSecondPiste->isChecked());
    }

    // A duration the analysis could not read is typed, then the film is named, as after every
    // analysis; a duration corrected by the user asks for no name.
    void anUnreadDurationIsFollowedByTheName()
    {
        // init() turned the save dialog off. This test needs it back, as it checks when the dialog
        // appears and when it does not.
        Settings::setInteger(SettingsKeys::destinationEvent, 0);
        // The title has no playback time line, and the player's text below gives a picture size
        // and a frame rate but no length, so neither probe supplies a duration.
        m_fakes->set("TEXT",
                     "tcprobe (Tevanor 3) - DVD probe\n"
                     "DVD title 1/1: 1 chapter(s), 1 angle(s), title set 1\n",
                     "tcprobe");
        m_fakes->set("OUTPUT", QByteArray(), "amplayer");
        m_fakes->set("TEXT", "VO: [jpeg] 720x576 => 1024x576 \nV:   0.0   1/  1 fps: 25.000\n",
                     "amplayer");
        m_window->openSource(disc());
        TimeSheet* sheet = nullptr;
        QVERIFY(
            waitUntil([&] { return (sheet = m_window->findChild<TimeSheet*>("durationSheet")); }));
        // The two questions come one after the other: the name is not asked for while the duration
        // is still missing.
        QVERIFY(!m_window->findChild<QFileDialog*>("saveDialog"));
        sheet->findChild<QSpinBox*>("mDuree")->setValue(20);
        sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(waitUntil([&] { return m_window->findChild<QFileDialog*>("saveDialog"); }));
        QCOMPARE(m_control->sourceRecord().value("duree").toString(), QStringLiteral("00:20:00"));
        m_window->findChild<QFileDialog*>("saveDialog")->reject();
        // Waits until the rejected dialog is really gone. It would otherwise still be found by the
        // last check, which expects no save dialog after an ordinary correction.
        QVERIFY(waitUntil([&] { return !m_window->findChild<QFileDialog*>("saveDialog"); }));

        f().modifTime->click();
        QVERIFY(
            waitUntil([&] { return (sheet = m_window->findChild<TimeSheet*>("durationSheet")); }));
        sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        // Leaves time for a save dialog to open, since its absence proves nothing if it is checked
        // before the event loop has run.
        QTest::qWait(50);
        QVERIFY(!m_window->findChild<QFileDialog*>("saveDialog"));
    }

    // Save as… proposes the source's name in the destination's folder, then the name the user
    // chose for this source.
    void saveAsProposesTheSourcesName()
    {
        loadSource();
        // Opens the dialog, reads the folder and name it proposes, and closes it again.
        // fileNameEdit is the object name inside Qt's own file dialog, so this does not work with
        // a native one. Without a dialog it returns an empty string, which makes the comparison
        // fail.
        const auto proposed = [this] {
            f().saveAsFile->click();
            auto* dialog = m_window->findChild<QFileDialog*>("saveDialog");
            if (!dialog)
                return QString();
            const QString name = dialog->directory().absolutePath() + "/" +
                                 dialog->findChild<QLineEdit*>("fileNameEdit")->text();
            dialog->reject();
            // Lets the rejected dialog be disposed of, so that the next call finds the new one and
            // not this one.
            QTest::qWait(20);
            return name;
        };
        // The source is DVD/VIDEO_TS, so the name comes from the folder that holds VIDEO_TS, while
        // the folder proposed is the stored destination's.
        QCOMPARE(proposed(), m_home->filePath("films/DVD.avi"));
        m_window->chooseDestination(m_home->filePath("films/Mine.avi"));
        QCOMPARE(proposed(), m_home->filePath("films/Mine.avi"));
    }

    // Every sheet closed by Esc, by its close button or by its Cancel leaves the settings as
    // they were.
    void aCancelledSheetChangesNothing_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("how");
        // Crosses the four sheets with the three ways of closing them, which makes twelve rows
        // with names such as "crop, Esc".
        for (const char* sheet : {"duration", "length", "chapters", "crop"}) {
            for (const char* how : {"Esc", "close", "Cancel"})
                QTest::addRow("%s, %s", sheet, how) << sheet << how;
        }
    }
    void aCancelledSheetChangesNothing()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, how);
        loadSource();
        type(f().sizeMaxiFile, "700");
        type(f().leftField, "8");
        f().chexSecondPiste->click();
        // Reads the model and the source record, not the widgets, so a setting changed without
        // being shown is caught too. The order matters: the crop case below replaces the entry at
        // index 1, which is the left margin.
        const auto snapshot = [this] {
            const EncodeSettings& s = m_model->settings();
            return QStringList{
                QString::number(int(s.what)),  QString::number(s.left),
                QString::number(s.largeur),    QString::number(s.hauteur),
                QString::number(s.videoDeb),   QString::number(s.secondTrack),
                QString::number(s.checkAdapt), m_control->sourceRecord().value("duree").toString()};
        };
        const QStringList before = snapshot();
        QDialog* dialog = nullptr;
        if (sheet == "duration") {
            dialog = m_window->openDurationSheet();
        } else if (sheet == "length") {
            f().timeRadio->click();
            dialog = m_window->findChild<TimeSheet*>("timeSheet");
        } else if (sheet == "chapters") {
            f().chapitresRadio->click();
            dialog = m_window->findChild<ChapterSheet*>();
        } else {
            // Changes a margin before the sheet is closed, so that there is something to abandon.
            dialog = m_window->openCropSheet();
            if (auto* crop = qobject_cast<CropSheet*>(dialog)) {
                crop->form().topFieldInCrop->setValue(16);
                emit crop->form().topFieldInCrop->editingFinished();
            }
        }
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // A closed sheet may be deleted by the event loop that waitUntil() runs. QPointer becomes
        // null then, where the plain pointer would be left dangling.
        const QPointer<QDialog> open = dialog;
        if (how == "Esc") {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else if (how == "close") {
            dialog->close();
        } else if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
            buttons->button(QDialogButtonBox::Cancel)->click();
        } else {
            QSKIP("this sheet has no Cancel button");
        }
        QVERIFY(waitUntil([&] { return !open || !open->isVisible(); }));
        // A cancelled crop sheet puts the margins at 0, as its Cancel always did.
        QStringList expected = before;
        // The left margin was set to 8 before the sheet opened, yet 0 is expected here however the
        // sheet is closed. The other entries must be as they were.
        if (sheet == "crop")
            expected[1] = "0";
        QCOMPARE(snapshot(), expected);
    }

    // Cancelling "A length…" leaves the range of chapters that was chosen.
    void aCancelledLengthKeepsTheChapters()
    {
        loadSource();
        f().chapitresRadio->click();
        auto* chapters = m_window->findChild<ChapterSheet*>();
        QVERIFY(chapters);
        // Indexes 1 and 3 are chapters 2 to 4, which last 01:30:00, the text expected again at the
        // end.
        chapters->beginChapter()->setCurrentIndex(1);
        chapters->endChapter()->setCurrentIndex(3);
        chapters->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(waitUntil([&] { return !m_window->findChild<ChapterSheet*>(); }));
        f().timeRadio->click();
        auto* sheet = m_window->findChild<TimeSheet*>("timeSheet");
        QVERIFY(sheet);
        // Wide enough for its whole title beside the window manager's buttons.
        QVERIFY(sheet->width() >=
                sheet->fontMetrics().horizontalAdvance(sheet->windowTitle()) + 120);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !m_window->findChild<TimeSheet*>("timeSheet"); }));
        // Clicking "A length…" moved the check to its own radio button, so cancelling has to give
        // it back to the chapters as well as keep their range.
        QVERIFY(f().chapitresRadio->isChecked());
        QCOMPARE(f().rangeField->text(), QStringLiteral("01:30:00"));
    }

    // A fresh profile on a desktop without ~/Movies: the film goes to the videos folder; and a
    // destination whose folder has gone is refused at Encode, before any task is made.
    void theDestinationIsOneThatCanBeWritten()
    {
        // The destination is settled when a window is constructed, so the one from init() has to
        // go before the setting is removed. The control and the model are kept and handed to the
        // new window.
        m_window.reset();
        Settings::remove(SettingsKeys::destinationEncodage);
        QVERIFY(QDir().mkpath(m_home->filePath("Videos")));
        m_window = std::make_unique<MainWindow>(*m_control, *m_model);
        QCOMPARE(m_model->settings().destination, m_home->filePath("Videos/Film"));

        loadSource();
        type(f().sizeMaxiFile, "700");
        // Removed only after the source is loaded, so the destination was valid when it was
        // proposed. This shows that the folder is checked again when Encode is pressed.
        QVERIFY(QDir(m_home->filePath("Videos")).removeRecursively());
        f().encodeButton->click();
        QVERIFY(TaskStore::listTasks().isEmpty());
        auto* sheet = m_window->findChild<QMessageBox*>();
        QVERIFY(sheet);
        QVERIFY2(sheet->informativeText().contains("does not exist") ||
                     sheet->text().contains("does not exist"),
                 qPrintable(sheet->text() + sheet->informativeText()));
    }

    // What cannot be used is said, never a silent beep alone.
    void badInputsAreSaid()
    {
        // The file exists, so it is refused for what it is and not for being absent.
        QFile text(m_home->filePath("notes.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.close();
        m_window->openSource(text.fileName());
        QVERIFY2(m_window->refusalText().contains("is neither a DVD (a VIDEO_TS folder"),
                 qPrintable(m_window->refusalText()));

        m_window->chooseDestination("/no/such/folder/Film.avi");
        QVERIFY(waitUntil([&] { return m_window->findChild<QMessageBox*>("destinationRefused"); }));
        QVERIFY(m_window->findChild<QMessageBox*>("destinationRefused")
                    ->text()
                    .contains("/no/such/folder"));
    }

    void aFailedAnalysisQuotesThePlayer()
    {
        // Replaces the recorded output from init() with a player that reports an error. The sheet
        // must repeat the player's own line, which tells the user more than a general failure
        // message.
        m_fakes->set("OUTPUT", QByteArray(), "amplayer");
        m_fakes->set("TEXT", "MPlayer 1.5\nNo stream found to handle url dvd://1\n", "amplayer");
        QSignalSpy failed(m_control.get(), &TevanorControl::analysisFailed);
        m_window->openSource(disc());
        QVERIFY(failed.wait(10000));
        QMessageBox* box = nullptr;
        // The signal and the message box are waited for separately, so the test does not depend on
        // the box being open already when the signal has been received.
        QVERIFY(waitUntil(
            [&] { return (box = m_window->findChild<QMessageBox*>("analysisFailure")); }));
        QVERIFY2(box->informativeText().contains("No stream found to handle url dvd://1"),
                 qPrintable(box->informativeText()));
        QVERIFY(!f().encodeButton->isEnabled());
    }

    void theErrorSheetListsEveryProblem()
    {
        loadSource();
        // Manual size mode lets the width be typed. The odd 641 and the bitrate of 5 are two
        // separate mistakes, and one sheet must report both instead of stopping at the first.
        m_model->activeMano();
        type(f().largeurField, "641");
        f().sizeCheck->click();
        type(f().videoDeb, "5");
        f().encodeButton->click();
        QMessageBox* sheet = m_window->errorSheet();
        QVERIFY(sheet && sheet->isVisible());
        QVERIFY(sheet->informativeText().contains("The width must be even."));
        QVERIFY(sheet->informativeText().contains("too low"));
        QVERIFY(TaskStore::listTasks().isEmpty());
    }

    void encodeQueuesTheJob()
    {
        loadSource();
        type(f().sizeMaxiFile, "700");
        // The second entry asks for two passes. As above, activated() has to be emitted by hand
        // for the choice to count.
        f().passpopup->setCurrentIndex(1);
        emit f().passpopup->activated(1);
        f().chexSecondPiste->click();
        f().encodeButton->click();
        const QStringList tasks = TaskStore::listTasks();
        QCOMPARE(tasks.size(), 4); // two passes, the second track extracted and muxed
        // The tasks are listed in the order they are to run: the first carries the encoding's
        // settings and the last the muxing's. The bitrate of 549 is the one controlRules() expects
        // for 700 MB with two tracks.
        const QVariantMap e = TaskStore::readRecord(tasks.first(), "encodage.plist");
        QCOMPARE(e.value("debitVideo").toString(), QStringLiteral("549"));
        QCOMPARE(
            TaskStore::readRecord(tasks.last(), "muxage.plist").value("destination").toString(),
            m_home->filePath("films/Film"));
        // Said by its title, with how to start a stopped queue.
        const QString said = m_window->statusBar()->currentMessage();
        // The message must begin with the text holding the first task's title and end with the
        // hint about the queue, which depends on the callback set in init().
        QVERIFY2(said.startsWith(
                     tr_key("MainWindow92")
                         .arg(TaskStore::readInfo(tasks.first()).value("titleTask").toString())),
                 qPrintable(said));
        QVERIFY2(said.endsWith(tr_key("MainWindow106")), qPrintable(said));
        // The source is reset unless it is to be kept.
        QCOMPARE(f().typeField->text(), QStringLiteral("--"));
        QVERIFY(!f().encodeButton->isEnabled());
    }

    void theCropSheetRefusesWithoutASource()
    {
        // Without a source the call returns null and shows an alert, so callers have to test the
        // result before using the sheet.
        QVERIFY(!m_window->openCropSheet());
        QVERIFY(m_window->findChild<QMessageBox*>("alert"));
        loadSource();
        CropSheet* sheet = m_window->openCropSheet();
        QVERIFY(sheet);
        type(sheet->form().leftFieldInCrop, "9");
        QCOMPARE(f().leftField->value(), 10);      // even, and taken over at once
        // The picture is 576 lines high, so this margin would leave none and goes back to 0.
        type(sheet->form().topFieldInCrop, "576"); // to the bottom: no picture left
        QCOMPARE(sheet->form().topFieldInCrop->value(), 0);
        sheet->form().buttons->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(f().leftField->value(), 0);
    }

    // In manual size mode the crop reduces the width once, on OK: the margins typed in the sheet
    // do not each shrink it again, and a Cancel finds the width as it was.
    void theCropSheetAdaptsAManualWidthOnce()
    {
        Settings::setInteger(SettingsKeys::dimAuto, 2);
        m_model->activeMano();
        loadSource();
        type(f().largeurField, "640");
        f().checkAdapt->click();
        // Ticking the option does not change the width by itself; the reduction waits for the crop
        // sheet's OK.
        QCOMPARE(f().largeurField->value(), 640);
        // Cancel comes first: it must leave the width at 640, so that the OK round starts from the
        // same width.
        for (const bool ok : {false, true}) {
            CropSheet* sheet = m_window->openCropSheet();
            // The left margin is entered twice on purpose. If each finished edit reduced the
            // width, the repeated one would show up in the 640 checked below.
            QVERIFY(sheet);
            // Typed and left with Tab: Enter would press the sheet's OK.
            for (QSpinBox* margin : {sheet->form().leftFieldInCrop, sheet->form().rightFieldInCrop,
                                     sheet->form().leftFieldInCrop}) {
                margin->setFocus();
                margin->selectAll();
                QTest::keyClicks(margin, "8");
                emit margin->editingFinished();
            }
            QCOMPARE(f().leftField->value(), 8);
            QCOMPARE(f().largeurField->value(), 640);
            sheet->form()
                .buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
                ->click();
            QVERIFY(waitUntil([&] { return !m_window->findChild<CropSheet*>(); }));
            QCOMPARE(f().leftField->value(), ok ? 8 : 0);
            // OK takes the two margins off once: 640 − 8 − 8 = 624.
            QCOMPARE(f().largeurField->value(), ok ? 624 : 640);
            QCOMPARE(f().hauteurField->value(), 352);
            if (!ok)
                f().checkAdapt->click(); // Cancel cleared it
        }
        QVERIFY(!f().checkAdapt->isChecked()); // a second OK does not reduce it again
    }

    // Every job made from the window resets the source and the choices made for it, unless the
    // user asked to keep it.
    void aJobResetsTheSourceAndItsChoices_data()
    {
        QTest::addColumn<QString>("job");
        // The column holds the button's object name, with which the test finds it, so renaming a
        // button in the form breaks its row.
        QTest::newRow("encode") << "encodeButton";
        QTest::newRow("audio") << "createAudioTask";
        QTest::newRow("subtitles") << "createSubTask";
    }
    void aJobResetsTheSourceAndItsChoices()
    {
        QFETCH(QString, job);
        loadSource();
        type(f().sizeMaxiFile, "700");
        f().make2Chunks->click();
        f().createRecapFile->click();
        f().checkAdapt->click();
        f().checkFramerate->click();
        // Setting the text from code does not emit the line edit's editingFinished(), so it is
        // emitted below to have the frame rate taken over.
        f().framerate->setCurrentText("25");
        emit f().framerate->lineEdit()->editingFinished();
        // The subtitle job needs its subtitles to be extracted. The other two jobs copy the sound,
        // which differs from the default and so gives the reset something to undo.
        if (job == "createSubTask")
            f().extractProcessSubtitle->click();
        else
            f().copyProcessAudio->click();
        // Confirms that the frame rate was accepted. Had it been refused, the box would already be
        // clear and the reset would go untested.
        QVERIFY(m_model->settings().checkFramerate);
        m_window->findChild<QPushButton*>(job)->click();
        QVERIFY(!TaskStore::listTasks().isEmpty());
        QCOMPARE(f().typeField->text(), QStringLiteral("--"));
        QVERIFY(f().fullProcessAudio->isChecked());
        for (QCheckBox* box :
             {f().make2Chunks, f().createRecapFile, f().checkAdapt, f().checkFramerate})
            QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
        // The model is checked as well as the widgets, because a box cleared without its setting
        // would still affect the next job. The stored frame rate below has to return to "0" too,
        // or a later window could pick it up.
        const EncodeSettings& s = m_model->settings();
        QVERIFY(s.audio == EncodeSettings::Audio::Encode && !s.make2Chunks && !s.createRecapFile &&
                !s.checkAdapt && !s.checkFramerate);
        QCOMPARE(Settings::string(SettingsKeys::framerate), QStringLiteral("0"));
    }

    // Two halves where the middle of the title is as near its first chapter as its second (which
    // starts at its very end): one job, and said.
    void twoHalvesRefusedIsSaid()
    {
        // The middle of the title is at 3600 s, exactly 3600 s from both chapter starts, 0 and
        // 7200. Cutting at either one would leave an empty half.
        m_fakes->set("TEXT",
                     "tcprobe (Tevanor 3) - DVD probe\n"
                     "DVD title 1/1: 2 chapter(s), 1 angle(s), title set 1\n"
                     "title playback time: 02:00:00  7200.000 s\n"
                     "[Chapter 01] 00:00:00.000\n[Chapter 02] 02:00:00.000\n",
                     "tcprobe");
        Settings::setInteger(SettingsKeys::maxLaunchedTasks, 1);
        loadSource();
        type(f().sizeMaxiFile, "700");
        // isHidden() tells whether the widget itself was hidden, whatever the state of the widgets
        // around it.
        QVERIFY(!f().optimizeForBipro->isHidden());
        f().optimizeForBipro->click();
        f().encodeButton->click();
        QMessageBox* notice = nullptr;
        QVERIFY(
            waitUntil([&] { return (notice = m_window->findChild<QMessageBox*>("noticeSheet")); }));
        QCOMPARE(notice->text(), tr_key("MainWindow107"));
        QCOMPARE(TaskStore::listTasks().size(), 1);
        // Only the first six characters are compared, because the rest of the message varies with
        // the task's title.
        QVERIFY(m_window->statusBar()->currentMessage().startsWith(tr_key("MainWindow92").left(6)));
    }

    // The crop sheet's Stop serves its own Play too: enabled while the preview plays.
    void theCropSheetStopsItsOwnPlay()
    {
        loadSource();
        CropSheet* sheet = m_window->openCropSheet();
        QVERIFY(sheet);
        QVERIFY(!sheet->form().stopCrop->isEnabled());
        // Set after the source is loaded so that the analysis is not slowed down. Eight ticks of
        // 20 ms keep the preview alive for about 160 ms, long enough to see Stop enabled and short
        // enough to see it disabled again.
        m_fakes->set("TICKS", "8", "dmplayer");
        m_fakes->set("TICK_MS", "20", "dmplayer");
        sheet->form().playInCrop->click();
        QVERIFY(sheet->form().stopCrop->isEnabled());
        QVERIFY(waitUntil([&] { return !sheet->form().stopCrop->isEnabled(); }, 5000));
    }

    // File ▸ Open takes a DVD folder, or the folder holding one, as the source when Open is
    // pressed on it; any other folder is entered, and a VOB file is taken as it is.
    void openDialogTakesADiscFolder_data()
    {
        // `from` is the folder the dialog starts in, `typed` the name entered there, and `taken`
        // the source expected. `from` and `taken` are relative to the test's home.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("taken"); // empty: nothing taken, the folder is entered
        QTest::newRow("the folder holding VIDEO_TS") << "discs"
                                                     << "Film"
                                                     << "discs/Film";
        QTest::newRow("VIDEO_TS") << "discs/Film"
                                  << "VIDEO_TS"
                                  << "discs/Film/VIDEO_TS";
        QTest::newRow("a VOB file") << "discs/Film/VIDEO_TS"
                                    << "VTS_01_1.VOB"
                                    << "discs/Film/VIDEO_TS/VTS_01_1.VOB";
        QTest::newRow("another folder") << "discs"
                                        << "Other"
                                        << "";
    }
    void openDialogTakesADiscFolder()
    {
        QFETCH(QString, from);
        QFETCH(QString, typed);
        QFETCH(QString, taken);
        for (const char* folder : {"discs/Film/VIDEO_TS", "discs/Other"})
            QVERIFY(QDir().mkpath(m_home->filePath(folder)));
        for (const char* file :
             {"discs/Film/VIDEO_TS/VIDEO_TS.IFO", "discs/Film/VIDEO_TS/VTS_01_1.VOB"}) {
            QFile made(m_home->filePath(file));
            QVERIFY(made.open(QIODevice::WriteOnly));
        }
        // The dialog opens beside the last source, so this setting chooses its starting folder,
        // against which the typed name is resolved.
        Settings::setString(SettingsKeys::sourceFile, m_home->filePath(from));
        m_window->show();
        // As the user opens the menu: its items are brought up to date then.
        auto* fileMenu = m_window->findChild<QMenu*>("fileMenu");
        emit fileMenu->aboutToShow();
        QAction* open = nullptr;
        // The entry is found by its standard shortcut, so the search does not depend on the
        // language of the menu.
        for (QAction* action : fileMenu->actions()) {
            if (action->shortcut() == QKeySequence(QKeySequence::Open))
                open = action;
        }
        QVERIFY(open);
        QVERIFY2(open->isEnabled(), "File ▸ Open is disabled");
        open->trigger();
        auto* dialog = m_window->findChild<QFileDialog*>();
        QVERIFY(dialog);
        QVERIFY(waitUntil([&] { return dialog->isVisible(); }));
        QSignalSpy chosen(dialog, &QFileDialog::fileSelected);
        // fileNameEdit and buttonBox are object names inside Qt's own file dialog, so the test
        // needs that dialog and not a native one.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        name->setText(typed);
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
        QVERIFY(buttons);
        QTest::mouseClick(buttons->buttons().value(0), Qt::LeftButton);
        // A folder that holds no DVD is not a choice: the dialog stays open and moves into it. It
        // is then rejected here so that it does not outlive the test.
        if (taken.isEmpty()) {
            QCOMPARE(chosen.count(), 0);
            QVERIFY(dialog->isVisible());
            QCOMPARE(dialog->directory().absolutePath(), m_home->filePath(from + "/" + typed));
            dialog->reject();
            return;
        }
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first().first().toString(), m_home->filePath(taken));
    }
};

// The test creates widgets, so it needs the QApplication that QTEST_MAIN sets up. The .moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_MainWindow.moc"
