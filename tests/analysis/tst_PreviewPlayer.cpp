#include "TestHome.h"
#include "analysis/PreviewPlayer.h"
#include "analysis/ui/PreviewRemote.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

Q_DECLARE_METATYPE(EncodeSettings)
Q_DECLARE_METATYPE(SourceDescription)

namespace {

SourceDescription palDisc()
{
    SourceDescription source;
    source.record = {
        {"path", "/discs/FILM/VIDEO_TS"}, {"type", "VIDEO_TS"}, {"duree", "01:30:00"},
        {"dimensions", "720x576 (PAL)"},  {"ratio", "16:9"},    {"angleSelected", "1"}};
    source.chapterCount = 4;
    source.audioMenu = {"1-French (ac3)", "2-English (ac3)"};
    return source;
}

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

} // namespace

// The preview's command lines, and its remote driving a player through its standard input.
class TestPreviewPlayer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

    QString fakePlayer()
    {
        const QString path = m_home->filePath("player");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(kPlayer);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("KEYS", m_home->filePath("keys").toUtf8());
        Settings::setInteger(SettingsKeys::toUseForPreview, 1);
        Settings::setString(SettingsKeys::pathPlayer, path);
        QFile film(m_home->filePath("Film.avi"));
        film.open(QIODevice::WriteOnly);
        return path;
    }
    QByteArray keys() const
    {
        QFile file(m_home->filePath("keys"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        Localizer::instance().setLanguage("en");
    }
    void cleanup() { m_home.reset(); }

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
        QTest::newRow("PAL disc, 8-pixel margins, 640x352")
            << s << pal << head + picture + QStringList{"-nosub", "-aid", "128", "-ac", "a52,"};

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
        QCOMPARE(PreviewPlayer::sourceArguments(settings, source), expected);
    }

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
        QCOMPARE(PreviewPlayer::chapterArguments(eightPixelMargins(), source, 3),
                 (QStringList{"dvd://1", "-dvd-device", "/discs/FILM/VIDEO_TS", "-x", "640", "-y",
                              height, "-framedrop", "-chapter", "3", "-nosub", "-aid", "128", "-ac",
                              "a52,"}));
    }

    void encodedFileArguments()
    {
        QCOMPARE(PreviewPlayer::fileArguments("/films/Film.avi"),
                 (QStringList{"-forceidx", "/films/Film.avi"}));
        Settings::setInteger(SettingsKeys::generIndex, 0);
        QCOMPARE(PreviewPlayer::fileArguments("/films/Film.avi"), QStringList{"/films/Film.avi"});
        QCOMPARE(PreviewPlayer::fileArguments("-vo.avi"), QStringList{"./-vo.avi"});
        // The chosen player only when it can be run.
        Settings::setInteger(SettingsKeys::toUseForPreview, 1);
        Settings::setString(SettingsKeys::pathPlayer, m_home->filePath("missing"));
        QVERIFY(PreviewPlayer::fileProgram().endsWith("/dmplayer"));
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
        QVERIFY(player.isRunning());
        QVERIFY(remote.isVisible());
        QVERIFY(remote.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(remote.playPauseImage(), "btn_pause");

        // One preview at a time.
        QSignalSpy refused(&player, &PreviewPlayer::refused);
        QVERIFY(!player.previewFile(m_home->filePath("Film.avi")));
        QCOMPARE(refused.size(), 1);

        remote.playPauseButton()->click();
        QTRY_COMPARE(keys(), QByteArray(" "));
        QTRY_COMPARE(remote.playPauseImage(), "btn_play");
        QCOMPARE(remote.playPauseButton()->toolTip(), "Play");
        remote.forwardButton()->click();
        remote.backwardButton()->click();
        QTRY_COMPARE(keys(), QByteArray(" hj"));
        QTRY_COMPARE(remote.playPauseImage(), "btn_pause");

        // Stop while paused: "q", and the button shows pause again.
        remote.playPauseButton()->click();
        QTRY_COMPARE(remote.playPauseImage(), "btn_play");
        remote.stopButton()->click();
        QCOMPARE(remote.playPauseImage(), "btn_pause");
        QCOMPARE(remote.playPauseButton()->toolTip(), "Pause");
        QTRY_COMPARE(ended.size(), 1);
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
        file.write("#!/nonexistent/interpreter\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        Settings::setString(SettingsKeys::pathPlayer, broken);
        QFile film(m_home->filePath("Film.avi"));
        QVERIFY(film.open(QIODevice::WriteOnly));

        PreviewPlayer player;
        PreviewRemote remote(player);
        QSignalSpy refused(&player, &PreviewPlayer::refused);
        QSignalSpy failed(&player, &PreviewPlayer::startFailed);
        QSignalSpy ended(&player, &PreviewPlayer::ended);
        player.previewFile(m_home->filePath("Film.avi"));
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed.first().first().toString().contains("broken"),
                 qPrintable(failed.first().first().toString()));
        QVERIFY(!remote.isVisible());

        // Nothing to play: said at once, nothing started.
        QVERIFY(!player.previewFile(m_home->filePath("gone.avi")));
        QVERIFY(!player.previewSource(eightPixelMargins(), SourceDescription()));
        QVERIFY(!player.previewChapter(eightPixelMargins(), palDisc(), 9));
        QCOMPARE(refused.size(), 3);
    }
};

QTEST_MAIN(TestPreviewPlayer)
#include "tst_PreviewPlayer.moc"
