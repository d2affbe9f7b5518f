/*
 * Checks that icons are found by name, that a produced file carries its icon in GIO's metadata,
 * that a page which fails to open is reported, and that sounds go to a player, with a beep as the
 * fallback. Where an outside program would act on the real desktop, a shell script of the same
 * name is put first in PATH and its effect is observed. Every test gets a home of its own, and
 * PATH is put back after each one.
 */
#include "TestHome.h"
#include "platform/DesktopServices.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

namespace {

// A desktop that only writes its beeps down; everything else is the real one.
class BeepCounter : public DesktopServices
{
public:
    // Overrides the virtual beep, so that calls made from inside playSound land here and are
    // counted instead of heard.
    void beep() override { ++beeps; }
    int beeps = 0;
};

} // namespace

// What the desktop is asked for: file icons where file managers look for them, and sounds.
class TestDesktopServices : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    // PATH as it was before any test changed it; the tests build theirs from this value, so
    // changes never pile up.
    QByteArray m_path;

private slots:
    void initTestCase()
    {
        qputenv("TEVANOR_RESOURCES", QByteArray()); // the build's own icons and sounds
        m_path = qgetenv("PATH");
    }
    void init() { m_home = std::make_unique<TestHome>(); }
    // Runs after a failed test too, so a script placed in PATH cannot reach the next test even
    // when a check returned early.
    void cleanup()
    {
        qputenv("PATH", m_path);
        m_home.reset();
    }

    void theIconsTheWorkersNameExist_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"avi", "vob", "MP3", "AC3"})
            QTest::newRow(name) << name;
    }
    void theIconsTheWorkersNameExist()
    {
        QFETCH(QString, name);
        QVERIFY2(!DesktopServices::iconFile(name).isEmpty(), qPrintable(name));
    }

    // The icon is given through GIO's metadata, read back as a file manager reads it. The
    // metadata daemon lives on a session bus of the test's own.
    void aProducedFileGetsItsIcon()
    {
        const QString gio = QStandardPaths::findExecutable("gio");
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (gio.isEmpty() || daemon.isEmpty())
            QSKIP("gio or dbus-daemon is not installed (scripts/setup installs them)");
        QProcess bus;
        // Without forking, the daemon stays our child and can be killed at the end; it prints its
        // address on standard output, where the next lines wait for it.
        bus.start(daemon, {"--session", "--nofork", "--print-address=1"});
        QVERIFY(bus.waitForReadyRead(5000));
        const QByteArray address = bus.readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        // The space, the semicolon and the $(x) would be split or expanded if the name ever passed
        // through a shell unquoted.
        const QString film = m_home->filePath("A film; $(x).avi");
        QFile file(film);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        DesktopServices::instance().setFileIcon(film, "avi");
        const QString expected = QUrl::fromLocalFile(DesktopServices::iconFile("avi")).toString();
        QString shown;
        // The metadata may arrive a little after the call returns, so gio is asked afresh until
        // the icon's URL shows or 10 seconds pass. The last answer is kept for the failure
        // message.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         QProcess info;
                         info.start(gio, {"info", "-a", "metadata::custom-icon", "--", film});
                         info.waitForFinished(5000);
                         shown = QString::fromUtf8(info.readAllStandardOutput());
                         return shown.contains(expected);
                     },
                     10000),
                 qPrintable(shown));
        // The bus is about to end, so programs started later must not inherit its address.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        bus.kill();
        bus.waitForFinished();
    }

    // A page that nothing opens is said, with what the opener said; one that opens is not.
    void aPageNothingOpensIsSaid_data()
    {
        QTest::addColumn<QByteArray>("opener");
        QTest::addColumn<bool>("opens");
        // The first column is the body of the script that plays xdg-open; this one prints a reason
        // and fails with code 3.
        QTest::newRow("no browser")
            << QByteArray("echo \"xdg-open: no method available\"; exit 3") << false;
        QTest::newRow("a browser") << QByteArray("exit 0") << true;
    }
    void aPageNothingOpensIsSaid()
    {
        QFETCH(QByteArray, opener);
        QFETCH(bool, opens);
        const QString bin = m_home->filePath("bin");
        QDir().mkpath(bin);
        QFile program(bin + "/xdg-open");
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n" + opener + "\n");
        program.close();
        // A newly written file is not executable, and could not be started as a program without
        // this.
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", bin.toUtf8() + ":" + m_path);
        QString why;
        bool heard = false;
        // The call returns true in both rows: it only tells that the opener was started. A failure
        // comes later, through the callback.
        QVERIFY(DesktopServices::instance().openUrl(QUrl("https://tevanor.org/forum/"),
                                                    [&](const QString& said) {
                                                        why = said;
                                                        heard = true;
                                                    }));
        // When the page opens, heard is already false and the next check would pass at once; the
        // pause gives an unwanted callback time to arrive.
        QTest::qWait(300);
        QTRY_COMPARE(heard, !opens);
        if (!opens)
            QVERIFY2(why.contains("no method available"), qPrintable(why));
    }

    void soundsArePlayedThroughTheSoundService()
    {
        const QString bin = m_home->filePath("bin");
        QDir().mkpath(bin);
        QFile player(bin + "/paplay");
        QVERIFY(player.open(QIODevice::WriteOnly));
        // The script writes its arguments to a file, which shows afterwards exactly what the
        // player was asked to play.
        player.write("#!/bin/sh\necho \"$@\" > \"" + m_home->filePath("played").toUtf8() + "\"\n");
        player.close();
        player.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", bin.toUtf8() + ":" + m_path);
        BeepCounter desktop;
        desktop.playSound("end");
        QFile played(m_home->filePath("played"));
        // The shell creates the file before echo fills it, so its existence alone is not enough to
        // read it.
        QTRY_VERIFY(played.exists() && played.size() > 0);
        QVERIFY(played.open(QIODevice::ReadOnly));
        QCOMPARE(played.readAll().trimmed(), DesktopServices::soundFile("end").toUtf8());
        QCOMPARE(desktop.beeps, 0);
        // A name without a sound must give exactly one beep, and by the time playSound returns.
        desktop.playSound("no such sound");
        QCOMPARE(desktop.beeps, 1);
    }
};

QTEST_GUILESS_MAIN(TestDesktopServices)
#include "tst_DesktopServices.moc"
