/*
 * Checks the installer's model and window against a machine built in a temporary home: shell
 * scripts in place of the programs, a font file, and a pkexec script that writes down its
 * arguments. Before a test, init builds a complete machine; the test then takes something away,
 * makes a model and a window on it, and compares the checklist, the buttons, the packages asked
 * for and the reasons given. The resource folder, the font candidates, the pkexec path and PATH
 * hold for the whole process, so cleanup puts them back after each test.
 */
#include "TestHome.h"
#include "TestWorkers.h"
#include "foundation/Localizer.h"
#include "installer/InstallerModel.h"
#include "installer/InstallerWindow.h"
#include "platform/EnvironmentCheck.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <memory>

namespace {

// The programs completeMachine creates. A test that takes one away names it by its file name here.
const QStringList kPrograms{"mencoder", "dmplayer", "amplayer", "ffmpeg", "ogmdemux",
                            "tcprobe",  "avimerge", "avisplit", "avifix", "quillet.out"};

// Writes a shell script its owner can run. QVERIFY leaves the function it stands in by a plain
// return, so a helper that uses it has to be void.
void script(const QString& path, const QByteArray& body)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// The installer on made-up machines: each of its rows missing in turn, the one privileged
// command with a pkexec that records what it was asked, and how each end is told.
class TestInstaller : public QObject
{
    Q_OBJECT

private:
    // Made anew by init and dropped by cleanup; the machine's files lie under it, so no test finds
    // what an earlier one removed or added.
    std::unique_ptr<TestHome> m_home;
    // PATH as it was before the first test, which cleanup restores.
    QByteArray m_path;
    QString m_resources;
    QString m_font;

    // A complete machine: every program in the resource folder, an encoder with both codecs,
    // the font.
    void completeMachine()
    {
        m_resources = m_home->filePath("resources");
        QVERIFY(QDir().mkpath(m_resources));
        QVERIFY(QFile::link(QFINDTESTDATA("../../resources/strings"), m_resources + "/strings"));
        for (const QString& program : kPrograms)
            script(m_resources + "/" + program, "exit 0\n");
        // Comes after the loop, because it replaces the plain "exit 0" mencoder written there with
        // one that lists its codecs.
        encoder(true);
        m_font = m_home->filePath("fonts/DejaVuSans.ttf");
        QDir().mkpath(m_home->filePath("fonts"));
        QFile font(m_font);
        // Opening for writing is what creates the file; it stays empty.
        QVERIFY(font.open(QIODevice::WriteOnly));
        EnvironmentCheck::setSubtitleFontCandidates({m_font});
        qputenv("TEVANOR_RESOURCES", m_resources.toUtf8());
    }
    void encoder(bool withXvid)
    {
        // The script answers by its first argument: -ovc lists the picture codecs, -oac the sound
        // codecs. Without XviD the -ovc list still holds "copy", so the encoder is there and runs
        // but lacks the one codec.
        script(m_resources + "/mencoder",
               QByteArray("case \"$1\" in\n-ovc) echo 'Available codecs:'; echo '   copy     - "
                          "frame copy';") +
                   (withXvid ? "echo '   xvid     - XviD encoding';" : "") +
                   " ;;\n-oac) echo '   mp3lame  - cbr/abr/vbr MP3 using libmp3lame' ;;\nesac\n");
    }
    // A pkexec that records its arguments, prints `output`, ends with `status` and, when asked,
    // "installs" the program that apt would bring.
    void fakePkexec(int status, const QByteArray& output = {}, const QString& brings = {})
    {
        const QString bin = m_home->filePath("bin");
        QDir().mkpath(bin);
        // printf puts each argument on a line of its own, which is how asked() can tell them
        // apart. `output` stands between single quotes in the script, so it must not hold one
        // itself.
        QByteArray body = "printf '%s\\n' \"$@\" > \"" + m_home->filePath("asked").toUtf8() +
                          "\"\necho '" + output + "'\n";
        // The program is written before the script exits, so a check made once the command has
        // ended finds it.
        if (!brings.isEmpty())
            body += "printf '#!/bin/sh\\nexit 0\\n' > '" + brings.toUtf8() + "'; chmod +x '" +
                    brings.toUtf8() + "'\n";
        body += "exit " + QByteArray::number(status) + "\n";
        script(bin + "/pkexec", body);
        InstallerModel::setPkexecProgram(bin + "/pkexec");
    }
    // The arguments pkexec received, in order; an empty list if it was not run.
    QStringList asked() const
    {
        QFile file(m_home->filePath("asked"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase() { m_path = qgetenv("PATH"); }
    void init()
    {
        Localizer::instance().setLanguage("en");
        m_home = std::make_unique<TestHome>();
        completeMachine();
    }
    // Undoes what holds for the whole process, and drops the home last, once nothing set here
    // points into it.
    void cleanup()
    {
        qputenv("PATH", m_path);
        InstallerModel::setPkexecProgram({});
        qunsetenv("TEVANOR_RESOURCES");
        EnvironmentCheck::setSubtitleFontCandidates({});
        m_home.reset();
    }

    void eachRowMissingInTurn_data()
    {
        QTest::addColumn<QString>("remove"); // a program, "xvid", "font" or nothing
        QTest::addColumn<int>("row");        // the row missing, -1 none
        QTest::addColumn<QStringList>("packages");
        QTest::newRow("complete") << "" << -1 << QStringList{};
        QTest::newRow("no encoder") << "mencoder" << 0 << QStringList{"mencoder"};
        QTest::newRow("encoder without XviD") << "xvid" << 0 << QStringList{"mencoder"};
        QTest::newRow("no font") << "font" << 1 << QStringList{"fonts-dejavu-core"};
        QTest::newRow("no player") << "dmplayer" << 2 << QStringList{"mplayer"};
        QTest::newRow("no ffmpeg") << "ffmpeg" << 2 << QStringList{"ffmpeg"};
        // A missing program that no package brings: its row is marked as missing, yet the list of
        // packages stays empty.
        QTest::newRow("no tool of ours") << "avifix" << 2 << QStringList{};
    }
    void eachRowMissingInTurn()
    {
        QFETCH(QString, remove);
        QFETCH(int, row);
        QFETCH(QStringList, packages);
        // "xvid" and "font" are not program names: the first rewrites the encoder's script without
        // the codec, the second removes the font file. An empty string leaves the machine
        // complete.
        if (remove == "xvid")
            encoder(false);
        else if (remove == "font")
            QFile::remove(m_font);
        else if (!remove.isEmpty())
            QFile::remove(m_resources + "/" + remove);
        // Made once the machine has been changed, so it cannot have seen it complete.
        InstallerModel model;
        QCOMPARE(model.rows().size(), 3);
        // With row 1 the answers have to be present, missing, present; with -1 no index matches,
        // so the three rows are present.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(model.rows()[i].present(), i != row);
        QCOMPARE(model.packages(), packages);
        QCOMPARE(model.canLaunch(), row < 0);

        InstallerWindow window(model);
        QCOMPARE(window.launchButton()->isEnabled(), row < 0);
        QCOMPARE(window.installButton()->isEnabled(), row >= 0);
        // The first column keeps the name of its mark under UserRole, so the test compares names
        // and not pictures.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(window.checklist()->item(i, 0)->data(Qt::UserRole).toString(),
                     i == row ? "notoki" : "oki");
    }

    // The command's end is judged by its status and by a fresh check, never by a delay.
    void installEnds_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<bool>("brings");
        QTest::addColumn<QString>("reasonKey"); // empty: success
        QTest::newRow("installed") << 0 << QByteArray("Setting up ffmpeg") << true << "";
        // Status 0 with nothing installed is still a failure: the command's word is not enough.
        QTest::newRow("said done, still missing") << 0 << QByteArray() << false << "installer4";
        QTest::newRow("password dismissed")
            << 126 << QByteArray("Error executing command as another user: Request dismissed")
            << false << "installer8";
        QTest::newRow("no agent") << 127 << QByteArray("Error executing command: Not authorized")
                                  << false << "installer9";
        // This row and the next end with the same status, 100; what tells them apart is the text
        // the command printed.
        QTest::newRow("lock held")
            << 100 << QByteArray("E: Could not get lock /var/lib/dpkg/lock-frontend.") << false
            << "installer10";
        QTest::newRow("no network")
            << 100
            << QByteArray("W: Failed to fetch http://deb.debian.org/debian  Temporary "
                          "failure resolving deb.debian.org")
            << false << "installer11";
    }
    void installEnds()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, output);
        QFETCH(bool, brings);
        QFETCH(QString, reasonKey);
        RecordingDesktop desktop;
        // The one thing missing, so the command has exactly one package to ask for.
        QFile::remove(m_resources + "/ffmpeg");
        fakePkexec(status, output, brings ? m_resources + "/ffmpeg" : QString());
        InstallerModel model;
        InstallerWindow window(model);
        QSignalSpy finished(&model, &InstallerModel::installFinished);
        window.show();
        window.installButton()->click();
        // The click returns while the command still runs, and the disabled button keeps a second
        // one from being started.
        QVERIFY(model.installing());
        QVERIFY(!window.installButton()->isEnabled());
        // Closed while apt runs: the window stays, to tell how it ended.
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QCOMPARE(window.findChild<QLabel*>("installStatus")->text(), tr_key("installer18"));
        // Forgets what was recorded up to here, so that the comparisons below see only what the
        // command's end brings about.
        desktop.calls.clear();
        QVERIFY(finished.wait(10000));
        // Nothing of the machine removed to make room for what is installed.
        QCOMPARE(asked(),
                 (QStringList{"/usr/bin/apt-get", "install", "-y", "--no-remove", "ffmpeg"}));
        QCOMPARE(finished.first().at(0).toBool(), reasonKey.isEmpty());
        QCOMPARE(window.launchButton()->isEnabled(), reasonKey.isEmpty());
        if (reasonKey.isEmpty()) {
            QVERIFY(desktop.calls.isEmpty());
            return;
        }
        // The signal carries success first and the reason second.
        const QString reason = finished.first().at(1).toString();
        QVERIFY2(reason.startsWith(tr_key(reasonKey)), qPrintable(reason));
        if (!output.isEmpty()) // the command's own last line is quoted
            QVERIFY2(reason.endsWith(QString::fromUtf8(output).trimmed()), qPrintable(reason));
        QCOMPARE(window.lastAlert()->objectName(), "installFailed");
        QCOMPARE(desktop.calls, QStringList{"beep"});
        QVERIFY(window.installButton()->isEnabled()); // another try
    }

    void nothingAPackageBrings()
    {
        // Without pkexec the packages are named for a manual install; our own tools missing
        // ask for Tevanor 3 again.
        InstallerModel::setPkexecProgram(m_home->filePath("empty/pkexec"));
        QFile::remove(m_resources + "/ogmdemux");
        {
            InstallerModel model;
            QSignalSpy finished(&model, &InstallerModel::installFinished);
            QVERIFY(!model.install());
            // The signal comes from within install(), so the spy is read at once, with no wait.
            QVERIFY(finished.first().at(1).toString().endsWith("ogmtools"));
        }
        // Put back first, so that tcprobe is the one program missing and the reason can be
        // compared whole.
        script(m_resources + "/ogmdemux", "exit 0\n");
        QFile::remove(m_resources + "/tcprobe");
        InstallerModel model;
        QSignalSpy finished(&model, &InstallerModel::installFinished);
        QVERIFY(!model.install());
        QCOMPARE(finished.first().at(1).toString(), tr_key("installer12"));
    }

    void launchStartsTheApplication()
    {
        RecordingDesktop desktop;
        const QString bin = m_home->filePath("apps");
        QDir().mkpath(bin);
        script(bin + "/tevanor3", "exit 0\n");
        // The test's folder goes in front, so its tevanor3 is found before one installed on the
        // system.
        qputenv("PATH", bin.toUtf8() + ":" + m_path);
        InstallerModel model;
        QSignalSpy quit(&model, &InstallerModel::quitWanted);
        InstallerWindow window(model);
        window.launchButton()->click();
        // The start is recorded with the full path, which shows which of the programs on PATH was
        // picked.
        QCOMPARE(desktop.calls, QStringList{"start:" + bin + "/tevanor3"});
        QCOMPARE(quit.count(), 1);
    }
};

QTEST_MAIN(TestInstaller)
#include "tst_Installer.moc"
