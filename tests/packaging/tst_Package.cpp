#include "SampleDvd.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <memory>

namespace {

struct Run
{
    int exitCode = -1;
    QString output;
};

Run run(const QString& program, const QStringList& arguments, int timeoutMs = 300000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(timeoutMs))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

} // namespace

// The Debian package as a user gets it: made by cpack from this build, unpacked into a root of
// its own, its programs run from there on the sample DVD, its desktop entry and metainfo valid.
class TestPackage : public QObject
{
    Q_OBJECT

private:
    SampleDvd m_dvd{TEVANOR_SAMPLE_DVD};
    std::unique_ptr<TestHome> m_home;
    QString m_root;
    QString m_deb;

private slots:
    void initTestCase()
    {
        qunsetenv("TEVANOR_RESOURCES");
        QVERIFY(m_dvd.isValid());
        m_home = std::make_unique<TestHome>();
        // cpack installs the build tree, which leaves its manifest there: put back as it was.
        QFile manifest(INSTALL_MANIFEST);
        const bool hadManifest = manifest.open(QIODevice::ReadOnly);
        const QByteArray manifestBefore = hadManifest ? manifest.readAll() : QByteArray();
        manifest.close();
        const QString out = m_home->filePath("package");
        const Run made = run("cpack", {"--config", CPACK_CONFIG, "-G", "DEB", "-B", out});
        if (hadManifest) {
            QVERIFY(manifest.open(QIODevice::WriteOnly));
            manifest.write(manifestBefore);
            manifest.close();
        } else {
            QFile::remove(INSTALL_MANIFEST);
        }
        QVERIFY2(made.exitCode == 0, qPrintable(made.output));
        const QStringList debs = QDir(out).entryList({"tevanor3_*.deb"}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        m_deb = out + "/" + debs.first();
        m_root = m_home->filePath("root");
        const Run unpacked = run("dpkg-deb", {"-x", m_deb, m_root});
        QVERIFY2(unpacked.exitCode == 0, qPrintable(unpacked.output));
    }
    void cleanupTestCase() { m_home.reset(); }

    void holdsEverythingInItsPlace()
    {
        for (const char* path :
             {"usr/bin/tevanor3", "usr/bin/tevanor3-cli", "usr/bin/tn3-installer",
              "usr/bin/quillet", "usr/share/tevanor3/tcprobe", "usr/share/tevanor3/avifix",
              // the AVI tools and, beside them, the stream copies they hand over to
              "usr/share/tevanor3/avimerge", "usr/share/tevanor3/avimerge-remux",
              "usr/share/tevanor3/avisplit", "usr/share/tevanor3/avisplit-remux",
              "usr/share/tevanor3/strings/en.plist", "usr/share/tevanor3/strings/fr.plist",
              "usr/share/tevanor3/icons/cut.svg", "usr/share/applications/tevanor3.desktop",
              "usr/share/metainfo/com.ostrevan.tevanor3.metainfo.xml",
              "usr/share/icons/hicolor/scalable/apps/tevanor3.svg",
              // the priority helper, and the polkit action that names it where it is
              "usr/share/tevanor3/tevanor3-renice",
              "usr/share/polkit-1/actions/com.ostrevan.tevanor3.renice.policy"})
            QVERIFY2(QFileInfo::exists(m_root + "/" + path), path);
        QFile policy(m_root + "/usr/share/polkit-1/actions/com.ostrevan.tevanor3.renice.policy");
        QVERIFY(policy.open(QIODevice::ReadOnly));
        QVERIFY(policy.readAll().contains("<annotate key=\"org.freedesktop.policykit.exec.path\">"
                                          "/usr/share/tevanor3/tevanor3-renice</annotate>"));
        // The programs we drive, by the names the application calls them.
        QCOMPARE(QFileInfo(m_root + "/usr/share/tevanor3/mencoder").symLinkTarget(),
                 "/usr/bin/mencoder");
        QCOMPARE(QFileInfo(m_root + "/usr/share/tevanor3/quillet.out").symLinkTarget(),
                 m_root + "/usr/bin/quillet");
        const Run fields = run("dpkg-deb", {"-f", m_deb, "Depends"});
        for (const char* package :
             {"mencoder", "mplayer", "ffmpeg", "ogmtools", "fonts-dejavu-core", "libqt6widgets6"})
            QVERIFY2(fields.output.contains(package), qPrintable(fields.output));
    }

    void installedFrontEndAnalysesTheSample()
    {
        // Its resource folder is the package's own, beside its bin/.
        const Run analysed =
            run(m_root + "/usr/bin/tevanor3-cli", {"analyse", m_dvd.folder(), "--json"});
        QVERIFY2(analysed.exitCode == 0, qPrintable(analysed.output));
        QVERIFY2(analysed.output.contains("\"duration\": \"00:02:00\""),
                 qPrintable(analysed.output));
    }

    void desktopEntryAndMetainfoAreValid()
    {
        const Run desktop =
            run("desktop-file-validate", {m_root + "/usr/share/applications/tevanor3.desktop"});
        QVERIFY2(desktop.exitCode == 0 && desktop.output.trimmed().isEmpty(),
                 qPrintable(desktop.output));
        const Run metainfo = run(
            "appstreamcli", {"validate", "--no-net",
                             m_root + "/usr/share/metainfo/com.ostrevan.tevanor3.metainfo.xml"});
        QVERIFY2(metainfo.exitCode == 0, qPrintable(metainfo.output));
    }
};

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_Package.moc"
