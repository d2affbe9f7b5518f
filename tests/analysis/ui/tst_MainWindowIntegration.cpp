#include "FakeUDisks.h"
#include "MediaProbe.h"
#include "PrivateBus.h"
#include "SampleDvd.h"
#include "TestHome.h"
#include "analysis/EncodeSettingsModel.h"
#include "analysis/PreviewPlayer.h"
#include "analysis/TevanorControl.h"
#include "analysis/ui/CropSheet.h"
#include "analysis/ui/MainWindow.h"
#include "analysis/ui/PreviewRemote.h"
#include "foundation/Localizer.h"
#include "foundation/PropertyList.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TaskStore.h"
#include "queue/TaskController.h"
#include "ui_CropSheet.h"
#include "ui_MainWindow.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

void type(QAbstractSpinBox* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    emit box->editingFinished();
}

void choose(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Every record of every task of the store under `home`, with the uids and the home folder put
// aside: what two stores made of the same choices must share.
QMap<QString, QVariantMap> records(const QString& home)
{
    QMap<QString, QVariantMap> all;
    const QStringList tasks = TaskStore::listTasks();
    for (const QString& task : tasks) {
        const QString member = task.mid(14); // "", "2" … "7"
        const QDir folder(TaskStore::taskFolder(task));
        for (const QString& file : folder.entryList({"*.plist"}, QDir::Files)) {
            QVariantMap record = PropertyList::readDictionary(folder.filePath(file));
            for (auto it = record.begin(); it != record.end(); ++it) {
                QString text = it.value().toStringList().join('\n');
                if (text.isEmpty())
                    text = it.value().toString();
                text.replace(home, "HOME");
                for (const QString& uid : tasks)
                    text.replace(uid.left(14), "UID");
                it.value() = text;
            }
            all.insert(member + "/" + file, record);
        }
    }
    return all;
}

} // namespace

// The main window with the real programs on the sample DVD: the film made from its controls,
// and the same records as the headless front end for the same choices.
class TestMainWindowIntegration : public QObject
{
    Q_OBJECT

private:
    PrivateBus m_bus; // the system bus where the drives are asked for: first made, last gone
    FakeUDisks m_udisks;
    SampleDvd m_dvd{TEVANOR_SAMPLE_DVD};

    static void open(MainWindow& window, const QString& source)
    {
        QSignalSpy finished(&window.control(), &TevanorControl::analysisFinished);
        window.openSource(source);
        QVERIFY(finished.wait(120000));
    }

private slots:
    void initTestCase()
    {
        qputenv("TEVANOR_RESOURCES", QByteArray());
        Localizer::instance().setLanguage("en");
        QVERIFY(m_dvd.isValid());
        QVERIFY2(m_bus.start(), "dbus-daemon is installed by scripts/setup");
    }

    // File ▸ Open Disc lists the drives as UDisks2 gives them, read when the menu opens: the one
    // chosen is analysed (here a drive whose disc is the sample's image).
    void openDiscFromTheMenu()
    {
        TestHome home;
        QVERIFY(TaskStore::createFolders());
        TevanorControl control;
        EncodeSettingsModel model;
        MainWindow window(control, model);
        window.show();
        auto* discs = window.findChild<QMenu*>("openDiscMenu");
        QVERIFY(discs);
        // Without UDisks2, the machine's own /dev/sr* (none where the tests run) are offered.
        emit discs->aboutToShow();
        if (QDir("/dev").entryList({"sr*"}, QDir::System).isEmpty()) {
            QCOMPARE(discs->actions().size(), 1);
            QVERIFY(!discs->actions().first()->isEnabled());
        }
        m_udisks.addDrive("DVD", true, m_dvd.image(), "TEVANOR_SAMPLE");
        QVERIFY(m_udisks.registerOn(PrivateBus::fake()));
        emit discs->aboutToShow();
        QCOMPARE(discs->actions().size(), 1);
        QAction* drive = discs->actions().first();
        QCOMPARE(drive->text(), "TEVANOR_SAMPLE — " + m_dvd.image());
        QSignalSpy finished(&control, &TevanorControl::analysisFinished);
        drive->trigger();
        QVERIFY(finished.wait(120000));
        FakeUDisks::unregisterFrom(PrivateBus::fake());
        QCOMPARE(control.sourceRecord().value("path").toString(), m_dvd.image());
        QCOMPARE(control.sourceRecord().value("type").toString(), QStringLiteral("VIDEO_TS"));
        QCOMPARE(window.form().anglePopup->count(), m_dvd.value("titles").toInt());
    }

    // The real player on the disc: a second of play, a pause from the remote, then stop.
    void previewPlaysPausesAndQuits()
    {
        TestHome home;
        // No screen and no sound card here: the player draws and plays into nothing.
        QVERIFY(QDir().mkpath(home.filePath(".mplayer")));
        QFile config(home.filePath(".mplayer/config"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("vo=null\nao=null\n");
        config.close();
        QVERIFY(TaskStore::createFolders());
        TevanorControl control;
        EncodeSettingsModel model;
        MainWindow window(control, model);
        window.show();
        open(window, m_dvd.folder());
        PreviewRemote& remote = window.remote();
        PreviewPlayer& player = window.preview();
        QSignalSpy ended(&player, &PreviewPlayer::ended);
        QSignalSpy refused(&player, &PreviewPlayer::refused);
        window.previewSource();
        QVERIFY(player.isRunning());
        QVERIFY(remote.isVisible());
        QTest::qWait(1000);
        QVERIFY2(player.isRunning(), "the player ended within its first second");
        remote.playPauseButton()->click();
        // The player's own "PAUSE" keeps the button on play.
        QTRY_COMPARE(remote.playPauseImage(), QStringLiteral("btn_play"));
        QTest::qWait(300);
        QCOMPARE(remote.playPauseImage(), QStringLiteral("btn_play"));
        remote.stopButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
        QVERIFY(!remote.isVisible());
        QVERIFY(refused.isEmpty());
    }

    void fromTheWindowToTheFilm()
    {
        TestHome home;
        QVERIFY(TaskStore::createFolders());
        QDir().mkpath(home.filePath("films"));
        Settings::setInteger(SettingsKeys::destinationEvent, 1);
        TevanorControl control;
        EncodeSettingsModel model;
        MainWindow window(control, model);
        window.show();
        open(window, m_dvd.folder());
        window.chooseDestination(home.filePath("films/Film.avi"));
        Ui::MainWindow& f = window.form();
        type(f.sizeMaxiFile, "15");
        choose(f.passpopup, 1);
        f.chexSecondPiste->click();
        f.encodeButton->click();
        QCOMPARE(TaskStore::listTasks().size(), 4);

        TaskController queue;
        queue.start();
        QTest::qWait(1100);
        queue.menuStartQueue();
        QTRY_VERIFY_WITH_TIMEOUT(!queue.queueRunning() && queue.tYellow() == 0, 600000);
        QCOMPARE(queue.tGreen(), 4);
        const QString film = home.filePath("films/Film.avi");
        QCOMPARE(MediaProbe::streams(film).size(), 3); // the picture and two sound tracks
        const qint64 size = QFileInfo(film).size();
        QVERIFY2(qAbs(size - 15 * 1048576.0) <= 0.05 * 15 * 1048576.0,
                 qPrintable(QString::number(size)));
        QString log;
        QVERIFY2(MediaProbe::playsToTheEnd(film, &log), qPrintable(log));
    }

    // The crop sheet closed while its player detects: the player stops, the sheet goes once it
    // has, and nothing runs on a sheet that is gone.
    void cropSheetClosedWhileItsPlayerRuns_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("still"); // taking a still of the film, else detecting
        for (const bool still : {false, true}) {
            const char* what = still ? "still" : "detection";
            QTest::addRow("Esc during the %s", what) << "Esc" << still;
            QTest::addRow("close button during the %s", what) << "close" << still;
            QTest::addRow("OK during the %s", what) << "OK" << still;
            QTest::addRow("Cancel during the %s", what) << "Cancel" << still;
        }
    }
    void cropSheetClosedWhileItsPlayerRuns()
    {
        QFETCH(QString, how);
        QFETCH(bool, still);
        TestHome home;
        TevanorControl control;
        EncodeSettingsModel model;
        MainWindow window(control, model);
        window.show();
        open(window, m_dvd.folder());
        QPointer<CropSheet> crop = window.openCropSheet();
        QVERIFY(crop);
        bool busyWhenClosed = false;
        // Closed as soon as the player runs: a detection may take less than a fifth of a second.
        connect(&crop->editor(), &CropEditor::busyChanged, crop, [&](bool busy) {
            if (!busy)
                return;
            QTimer::singleShot(0, crop, [&] {
                busyWhenClosed = crop->editor().busy();
                if (how == "Esc")
                    QTest::keyClick(crop, Qt::Key_Escape);
                else if (how == "close")
                    crop->close();
                else
                    crop->form()
                        .buttons
                        ->button(how == "OK" ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
                        ->click();
            });
        });
        if (still) // the slider let go in the middle of the film
            crop->browse(50);
        else
            crop->form().autoCrop->click(); // returns when the player has ended
        QVERIFY(busyWhenClosed);
        QTRY_VERIFY(!crop);
        QVERIFY(!window.findChild<CropSheet*>());
        // Stopped, the detection changed nothing.
        QCOMPARE(model.settings().top, 0);
    }

    // One rule set: the choices of the window and of the front end make the same tasks.
    void theWindowAndTheCliMakeTheSameRecords()
    {
        const QStringList options{
            "--size",      "15", "--passes",       "2",    "--audio-codec", "ac3",
            "--track",     "1",  "--second-track", "2",    "--cut-in-two",  "--deinterlace",
            "--fps",       "25", "--fourcc",       "DX50", "--subtitles",   "extract",
            "--sub-track", "0",  "--recap"};
        QMap<QString, QVariantMap> fromWindow;
        {
            TestHome home;
            QVERIFY(TaskStore::createFolders());
            QDir().mkpath(home.filePath("films"));
            Settings::setInteger(SettingsKeys::destinationEvent, 1);
            TevanorControl control;
            EncodeSettingsModel model;
            MainWindow window(control, model);
            window.show();
            open(window, m_dvd.folder());
            window.chooseDestination(home.filePath("films/Film.avi"));
            Ui::MainWindow& f = window.form();
            CropSheet* crop = window.openCropSheet();
            crop->detect();
            crop->accept();
            choose(f.passpopup, 1);
            choose(f.pistePopup, 0);
            choose(f.acodec, 1);
            f.chexSecondPiste->click();
            f.make2Chunks->click();
            f.deinterlaceBtn->click();
            f.framerate->setCurrentText("25");
            f.checkFramerate->click();
            f.fourccCode->setCurrentText("DX50");
            f.changeFourcc->click();
            f.extractProcessSubtitle->click();
            f.createRecapFile->click();
            type(f.sizeMaxiFile, "15");
            f.encodeButton->click();
            QVERIFY(window.refusalText().isEmpty());
            fromWindow = records(home.path());
        }
        TestHome home;
        QDir().mkpath(home.filePath("films"));
        QProcess cli;
        cli.start(CLI_PROGRAM,
                  QStringList{"encode", m_dvd.folder(), "-o", home.filePath("films/Film.avi")} +
                      options);
        QVERIFY(cli.waitForFinished(120000));
        QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
        const QMap<QString, QVariantMap> fromCli = records(home.path());
        QCOMPARE(fromWindow.keys(), fromCli.keys());
        QCOMPARE(fromWindow.value("7/info.plist").value("type").toString(),
                 QStringLiteral("cuttask")); // every member of the chain, to the last
        for (auto it = fromWindow.cbegin(); it != fromWindow.cend(); ++it)
            QCOMPARE(it.value(), fromCli.value(it.key()));
    }
};

QTEST_MAIN(TestMainWindowIntegration)
#include "tst_MainWindowIntegration.moc"
