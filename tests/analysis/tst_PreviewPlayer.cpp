/*
 * Checks the argument lists built for previewing a disc, a chapter or an encoded file, then runs a
 * shell script in the player's place to see which arguments and keys reach it. The script writes
 * both to files in the test's home, whose paths it takes from the ARGS and KEYS environment
 * variables. As it runs in a process of its own, the tests poll those files and the player's
 * signals with waitUntil instead of reading them once. The helpers write into the home that init()
 * makes, so they work only inside a test.
 */
#include "TestHome.h"
#include "WaitUntil.h"
#include "analysis/EncodeSettingsModel.h"
#include "analysis/PreviewPlayer.h"
#include "analysis/TevanorControl.h"
#include "analysis/ui/ChapterSheet.h"
#include "analysis/ui/MainWindow.h"
#include "analysis/ui/PreviewRemote.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/ResourceFolder.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

// Lets the two structs be columns of the test data tables, whose values travel as Qt meta-types.
Q_DECLARE_METATYPE(EncodeSettings)
Q_DECLARE_METATYPE(SourceDescription)

namespace {

SourceDescription palDisc()
{
    SourceDescription source;
    source.record = {
        {"path", "/discs/FILM/VIDEO_TS"}, {"type", "VIDEO_TS"}, {"duree", "01:30:00"},
        {"dimensions", "720x576 (PAL)"},  {"ratio", "16:9"},    {"angleSelected", "1"}};
    // The tests ask for chapters 2 and 3, which are within this count, and for 9, which is not.
    source.chapterCount = 4;
    source.audioMenu = {"1-French (ac3)", "2-English (ac3)"};
    return source;
}

// With 8 pixels off each side, a 720x576 picture leaves 720 - 16 = 704 by 576 - 16 = 560, at
// offset 8,8: the "crop=704:560:8:8" the rows below expect.
EncodeSettings eightPixelMargins()
{
    EncodeSettings s;
    s.largeur = 640;
    s.hauteur = 352;
    s.left = s.right = s.top = s.bottom = 8;
    s.audioTrack = "1-French (ac3)";
    return s;
}

// A stand-in for the player: records the keys it reads, says "PAUSE" as mplayer does when a
// space pauses it, plays on at the next space, and quits on "q".
const char* const kPlayer = R"sh(#!/bin/sh
printf '%s\n' "$0" "$@" > "$ARGS"
echo "Playing $*"
paused=0
while :; do
  c=$(dd bs=1 count=1 2>/dev/null)
  [ -z "$c" ] && exit 0
  printf '%s' "$c" >> "$KEYS"
  case "$c" in
    q) echo "Exiting... (Quit)"; exit 0;;
    " ") if [ $paused = 0 ]; then paused=1; echo "  =====  PAUSE  ====="
         else paused=0; echo "A:   1.0 V:   1.0 A-V:  0.000"; fi;;
    *) paused=0; echo "A:  11.0 V:  11.0 A-V:  0.000";;
  esac
done
)sh";

// Notes whether the window system ever held a window behind a modal one.
struct BlockWatch : QObject
{
    // Once set it stays set, so a block that came and went between two checks still shows.
    bool blocked = false;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        blocked |= event->type() == QEvent::WindowBlocked;
        // The base class lets the event through, so watching a window does not change how it
        // behaves.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// The preview's command lines, and its remote driving a player through its standard input.
class TestPreviewPlayer : public QObject
{
    Q_OBJECT

private:
    // Made anew for each test; a pointer, so that cleanup() can drop the home and bring the
    // environment back.
    std::unique_ptr<TestHome> m_home;

    // Writes the script as an executable file and returns its path, or an empty string when the
    // file cannot be opened. It also sets the two variables the script reads, so it has to be
    // called before the player is started.
    QString writePlayer(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(kPlayer);
        // Closing writes out what is still buffered, so the whole script is there when it is run.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("KEYS", m_home->filePath("keys").toUtf8());
        qputenv("ARGS", m_home->filePath("args").toUtf8());
        return path;
    }
    // The resource folder's players are the stand-in; the strings stay the real ones.
    void fakeResourcePlayers()
    {
        const QString folder = m_home->filePath("resources");
        QDir().mkpath(folder);
        // Both real paths are asked for before TEVANOR_RESOURCES changes below; asked for
        // afterwards, they could lead back into this new folder.
        QFile::link(ResourceFolder::filePath("strings"), folder + "/strings");
        QFile::link(ResourceFolder::filePath("icons"), folder + "/icons");
        writePlayer(folder + "/dmplayer");
        writePlayer(folder + "/amplayer");
        qputenv("TEVANOR_RESOURCES", folder.toUtf8());
    }
    // What the script was started with: its own path first, then one argument per entry. Empty
    // while the script has not yet written the file, so callers wait for the content they need
    // before they take the first entry.
    QStringList startedWith() const
    {
        QFile file(m_home->filePath("args"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        // Each line ends with a newline, so the split leaves an empty last piece:
        // "/x/dmplayer\n-sid\n1\n" gives four pieces, of which three count.
        lines.removeLast();
        return lines;
    }
    // Makes the script the chosen player for encoded films: with toUseForPreview at 1, the program
    // comes from pathPlayer and not from the resource folder.
    QString fakePlayer()
    {
        const QString path = writePlayer(m_home->filePath("player"));
        Settings::setInteger(SettingsKeys::toUseForPreview, 1);
        Settings::setString(SettingsKeys::pathPlayer, path);
        QFile film(m_home->filePath("Film.avi"));
        // Opening creates the film; it can stay empty because the script never reads it.
        film.open(QIODevice::WriteOnly);
        return path;
    }
    // The keys the script has read so far, oldest first. It appends to the file, so a test
    // compares the whole history, not the last key. Empty until the first key comes.
    QByteArray keys() const
    {
        QFile file(m_home->filePath("keys"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        // The tooltips are compared with English words, so the language must not depend on the
        // machine.
        Localizer::instance().setLanguage("en");
    }
    void cleanup()
    {
        // TestHome does not restore this variable; left set, it would send the next test to a
        // folder that is gone.
        qunsetenv("TEVANOR_RESOURCES");
        m_home.reset();
    }

    // Each row gives the complete list, order included, so an option that is added, lost or moved
    // makes the row fail.
    void sourceArguments_data()
    {
        QTest::addColumn<EncodeSettings>("settings");
        QTest::addColumn<SourceDescription>("source");
        QTest::addColumn<QStringList>("expected");
        const SourceDescription pal = palDisc();
        const EncodeSettings s = eightPixelMargins();
        const QStringList head{"dvd://1", "-dvd-device", "/discs/FILM/VIDEO_TS"};
        const QStringList picture{"-framedrop",      "-x", "640", "-y", "352", "-vf",
                                  "crop=704:560:8:8"};
        // "1-French (ac3)" is expected as audio id 128, where mplayer's AC-3 tracks of a DVD
        // begin. The comma that ends "a52," lets mplayer fall back on other decoders.
        QTest::newRow("PAL disc, 8-pixel margins, 640x352")
            << s << pal << head + picture + QStringList{"-nosub", "-aid", "128", "-ac", "a52,"};

        // The forced-only flag and the palette add options of their own next to the track's -sid,
        // and the burnt subtitles take the place of -nosub.
        EncodeSettings chapters = s;
        chapters.what = EncodeSettings::What::Chapters;
        chapters.firstChapter = 2;
        chapters.lastChapter = 3;
        chapters.subtitles = EncodeSettings::Subtitles::Burn;
        chapters.subtitleTrack = "1 - English";
        chapters.palette = "/discs/FILM/VIDEO_TS/VTS_01_0.IFO";
        chapters.forceOnly = true;
        QTest::newRow("chapters with forced subtitles")
            << chapters << pal << head + picture + QStringList{"-chapter",
                                                               "2-3",
                                                               "-sid",
                                                               "1",
                                                               "-ifo",
                                                               "/discs/FILM/VIDEO_TS/VTS_01_0.IFO",
                                                               "-forcedsubsonly",
                                                               "-aid",
                                                               "128",
                                                               "-ac",
                                                               "a52,"};

        // Angle index 1 with the title "2" gives "-dvdangle 2", placed before the picture options.
        // Subtitles from an SRT file give -sub, with neither -sid nor -nosub.
        EncodeSettings srt = s;
        srt.subtitles = EncodeSettings::Subtitles::Burn;
        srt.subtitlesFromSrt = true;
        srt.srtFile = "/subs/film.srt";
        srt.angleIndex = 1;
        srt.angleTitle = "2";
        QTest::newRow("second angle, SRT subtitles")
            << srt << pal
            << head + QStringList{"-dvdangle", "2"} + picture +
                   QStringList{"-sub", "/subs/film.srt", "-aid", "128", "-ac", "a52,"};

        // The index is the same as in the row above and only the title differs: the whole
        // -dvdangle pair must go, not just the words after the number.
        EncodeSettings hostileAngle = s;
        hostileAngle.angleIndex = 1;
        hostileAngle.angleTitle = "2 -vo x";
        QTest::newRow("an angle title that is not a number is not passed")
            << hostileAngle << pal
            << head + picture + QStringList{"-nosub", "-aid", "128", "-ac", "a52,"};

        SourceDescription vob;
        vob.record = {
            {"path", "/films/menu.vob"}, {"type", "Fichier vob"}, {"dimensions", "720x576 (PAL)"}};
        EncodeSettings mpegAudio = s;
        // The first minus belongs to the number. Both expected ids equal the number plus 127: 1 +
        // 127 = 128 for the disc's track, -127 + 127 = 0 here.
        mpegAudio.audioTrack = "-127-German (mp2)";
        QTest::newRow("VOB whose first stream is MPEG audio 0")
            << mpegAudio << vob
            << QStringList{"/films/menu.vob"} + picture +
                   QStringList{"-nosub", "-aid", "0", "-ac", "a52,"};
    }
    void sourceArguments()
    {
        QFETCH(EncodeSettings, settings);
        QFETCH(SourceDescription, source);
        QFETCH(QStringList, expected);
        // Only the list is built and nothing is started, so the paths in the rows need not exist.
        QCOMPARE(PreviewPlayer::sourceArguments(settings, source), expected);
    }

    // The settings say 352 high in both rows, so the 4:3 row shows that the height follows the
    // source's ratio: 640 x 3 / 4 = 480. At 16:9 the exact height would be 360; the expected 352
    // is 22 x 16.
    void chapterArguments_data()
    {
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<QString>("height");
        QTest::newRow("16:9") << "16:9"
                              << "352";
        QTest::newRow("4:3") << "4:3"
                             << "480";
    }
    void chapterArguments()
    {
        QFETCH(QString, ratio);
        QFETCH(QString, height);
        SourceDescription source = palDisc();
        source.record["ratio"] = ratio;
        // Margins are set, yet no crop is expected here, and a single chapter is passed as "3",
        // not as a range.
        QCOMPARE(PreviewPlayer::chapterArguments(eightPixelMargins(), source, 3),
                 (QStringList{"dvd://1", "-dvd-device", "/discs/FILM/VIDEO_TS", "-x", "640", "-y",
                              height, "-framedrop", "-chapter", "3", "-nosub", "-aid", "128", "-ac",
                              "a52,"}));
    }

    void encodedFileArguments()
    {
        // Nothing has been set in this fresh home, so this also fixes the default: the index is
        // rebuilt.
        QCOMPARE(PreviewPlayer::fileArguments("/films/Film.avi"),
                 (QStringList{"-forceidx", "/films/Film.avi"}));
        Settings::setInteger(SettingsKeys::generIndex, 0);
        QCOMPARE(PreviewPlayer::fileArguments("/films/Film.avi"), QStringList{"/films/Film.avi"});
        // A name that starts with a dash would be read as an option; "./" keeps it a file name.
        QCOMPARE(PreviewPlayer::fileArguments("-vo.avi"), QStringList{"./-vo.avi"});
        // mpv has options of its own.
        Settings::setInteger(SettingsKeys::generIndex, 1);
        // For mpv, "--" ends the options, so the same name can go as it is.
        QCOMPARE(PreviewPlayer::fileArguments("-vo.avi", "/usr/bin/mpv"),
                 (QStringList{"--index=recreate", "--", "-vo.avi"}));
        // The chosen player: a path, or a name found on PATH; one that cannot be found is said.
        QVERIFY(PreviewPlayer::fileProgram().endsWith("/dmplayer"));
        Settings::setInteger(SettingsKeys::toUseForPreview, 1);
        Settings::setString(SettingsKeys::pathPlayer, "sh");
        QCOMPARE(PreviewPlayer::fileProgram(), QStandardPaths::findExecutable("sh"));
        Settings::setString(SettingsKeys::pathPlayer, m_home->filePath("missing"));
        QVERIFY(PreviewPlayer::fileProgram().isEmpty());
        // The film exists, which leaves the missing player as the reason for the failure.
        QFile film(m_home->filePath("Film.avi"));
        QVERIFY(film.open(QIODevice::WriteOnly));
        PreviewPlayer player;
        QSignalSpy failed(&player, &PreviewPlayer::failed);
        QVERIFY(!player.previewFile(film.fileName()));
        // No event loop runs between the call and this check, so the signal has to be emitted
        // during the call, with the path that was looked for.
        QVERIFY(failed.first().first().toString().contains(m_home->filePath("missing")));
    }

    void remoteDrivesThePlayer()
    {
        QVERIFY(!fakePlayer().isEmpty());
        PreviewPlayer player;
        PreviewRemote remote(player);
        QSignalSpy ended(&player, &PreviewPlayer::ended);
        // The queue's Preview action of a finished film.
        NotificationCenter::instance().post(NotificationNames::launchPreview,
                                            {{"cible", m_home->filePath("Film.avi")}});
        // Checked without a wait: the notification must have reached the player, and the remote
        // must be up, by the time post() returns.
        QVERIFY(player.isRunning());
        QVERIFY(remote.isVisible());
        QVERIFY(remote.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(remote.playPauseImage(), "btn_pause");

        // One preview at a time.
        QSignalSpy refused(&player, &PreviewPlayer::refused);
        QVERIFY(!player.previewFile(m_home->filePath("Film.avi")));
        QCOMPARE(refused.size(), 1);

        remote.playPauseButton()->click();
        // The script notes a key before it answers it, so the key is waited for first and the
        // button, which follows the player's output, after it.
        QVERIFY(waitUntil([&] { return keys() == QByteArray(" "); }));
        QVERIFY(waitUntil([&] { return remote.playPauseImage() == "btn_play"; }));
        QCOMPARE(remote.playPauseButton()->toolTip(), "Play");
        remote.forwardButton()->click();
        remote.backwardButton()->click();
        QVERIFY(waitUntil([&] { return keys() == QByteArray(" hj"); }));
        // No second space was sent: the script leaves its pause on any other key and prints a time
        // line, and that output must bring the pause picture back.
        QVERIFY(waitUntil([&] { return remote.playPauseImage() == "btn_pause"; }));

        // Stop while paused: "q", and the button shows pause again.
        remote.playPauseButton()->click();
        QVERIFY(waitUntil([&] { return remote.playPauseImage() == "btn_play"; }));
        remote.stopButton()->click();
        // Read straight after the click: the button is reset by the stop itself, not by the end of
        // the process, which is waited for below.
        QCOMPARE(remote.playPauseImage(), "btn_pause");
        QCOMPARE(remote.playPauseButton()->toolTip(), "Pause");
        QVERIFY(waitUntil([&] { return ended.size() == 1; }));
        // The whole session in order: pause, forward, backward, pause, quit. No wait is needed, as
        // the script notes "q" before it exits.
        QCOMPARE(keys(), QByteArray(" hj q"));
        QVERIFY(!remote.isVisible());
        QVERIFY(!player.isRunning());
    }

    void playerThatCannotStartSaysWhy()
    {
        Settings::setInteger(SettingsKeys::toUseForPreview, 1);
        const QString broken = m_home->filePath("broken");
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file exists and is executable, so it passes as a player; the start itself then fails
        // for want of the interpreter. This is another path than the program that cannot be found.
        file.write("#!/nonexistent/interpreter\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        Settings::setString(SettingsKeys::pathPlayer, broken);
        QFile film(m_home->filePath("Film.avi"));
        QVERIFY(film.open(QIODevice::WriteOnly));

        PreviewPlayer player;
        PreviewRemote remote(player);
        QSignalSpy refused(&player, &PreviewPlayer::refused);
        QSignalSpy failed(&player, &PreviewPlayer::failed);
        QSignalSpy ended(&player, &PreviewPlayer::ended);
        // The result is not looked at, since a failed start may become known only once events are
        // handled; the signals tell the outcome.
        player.previewFile(m_home->filePath("Film.avi"));
        QVERIFY(waitUntil([&] { return ended.size() == 1; }));
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed.first().first().toString().contains("broken"),
                 qPrintable(failed.first().first().toString()));
        QVERIFY(!remote.isVisible());

        // Nothing to play: said at once, nothing started.
        QVERIFY(!player.previewFile(m_home->filePath("gone.avi")));
        QVERIFY(!player.previewSource(eightPixelMargins(), SourceDescription()));
        // The source has four chapters, so the ninth does not exist.
        QVERIFY(!player.previewChapter(eightPixelMargins(), palDisc(), 9));
        // One for each of the three calls above. The spy was there during the broken start too, so
        // that one must count as failed and not as refused.
        QCOMPARE(refused.size(), 3);
    }

    // The tools window's command line goes to the named build unchanged; an unknown build name
    // never names another program.
    void toolsWindowPreview_data()
    {
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("program");
        QTest::newRow("amplayer") << "amplayer"
                                  << "/amplayer";
        QTest::newRow("dmplayer") << "dmplayer"
                                  << "/dmplayer";
        QTest::newRow("a path is not a build") << "../../bin/sh"
                                               << "/dmplayer";
    }
    void toolsWindowPreview()
    {
        QFETCH(QString, build);
        QFETCH(QString, program);
        fakeResourcePlayers();
        PreviewPlayer player;
        QSignalSpy ended(&player, &PreviewPlayer::ended);
        // The space in the film's name shows that the arguments travel as a list and are not split
        // again on the way.
        const QStringList command{"/films/a film.avi", "-framedrop", "-vf", "scale=320:240"};
        // The player has to exist before this post, as it is the one that takes the notification
        // up; no remote is involved.
        NotificationCenter::instance().post(NotificationNames::previewReenc,
                                            {{"commande", command}, {"verMplayer", build}});
        // Skips the script's own path. A file read while only partly written does not match and is
        // read again.
        QVERIFY(waitUntil([&] { return startedWith().mid(1) == command; }));
        QVERIFY(startedWith().first().endsWith(program));
        // The script reads keys until it gets "q" or its input ends, so it is stopped and its end
        // awaited before the player object goes.
        player.stop();
        QVERIFY(waitUntil([&] { return ended.size() == 1; }));
    }

    // A chapter previewed from the chapter sheet: the remote still answers while the sheet holds
    // the main window, and closing the remote stops the player.
    void remoteAnswersOverTheChapterSheet()
    {
        fakeResourcePlayers();
        TevanorControl control;
        EncodeSettingsModel model;
        model.setSource(palDisc());
        MainWindow window(control, model);
        BlockWatch watch;
        // Installed before anything is shown, so that a block at any later moment is noted.
        window.remote().installEventFilter(&watch);
        window.show();
        QVERIFY(window.findChild<QAction*>("previewAction")->isEnabled());
        ChapterSheet* sheet = window.openChapterSheet();
        QVERIFY(sheet->isVisible());
        // Rows count from 0 and chapters from 1, so row 1 is chapter 2, the number expected after
        // -chapter.
        emit sheet->chapterTable()->cellDoubleClicked(1, 0);
        QVERIFY(window.preview().isRunning());
        QVERIFY(waitUntil([&] { return startedWith().contains("-chapter"); }));
        QCOMPARE(startedWith().at(startedWith().indexOf("-chapter") + 1), "2");
        PreviewRemote& remote = window.remote();
        QVERIFY(remote.isVisible());
        // Qt sends WindowBlocked to a window that a modal one shuts off from the user's input; the
        // remote must not get it while the sheet is open.
        QVERIFY(!watch.blocked);
        QTest::mouseClick(remote.forwardButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return keys() == QByteArray("h"); }));
        QSignalSpy ended(&window.preview(), &PreviewPlayer::ended);
        remote.close();
        QVERIFY(waitUntil([&] { return ended.size() == 1; }));
        // The "q" shows that closing the remote asks the player to quit through its input, as the
        // Stop button does, and does not just kill it.
        QCOMPARE(keys(), QByteArray("hq"));
        sheet->reject();
    }
};

// Makes the QApplication that the widgets need and runs the slots, with init() and cleanup()
// around each test and each data row. The .moc include is needed because the Q_OBJECT class is
// defined in this source file.
QTEST_MAIN(TestPreviewPlayer)
#include "tst_PreviewPlayer.moc"
