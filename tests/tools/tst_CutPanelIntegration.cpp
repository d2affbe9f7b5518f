#include "SampleDvd.h"
#include "TestHome.h"
#include "foundation/Localizer.h"
#include "tools/ManualCut.h"
#include "tools/TheToolsControl.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <memory>

// The cut panel with the real programs, on an AVI made from the sample DVD: what the
// inspection shows, and the picture the player draws where the slider of the cut point rests.
class TestCutPanelIntegration : public QObject
{
    Q_OBJECT

private:
    SampleDvd m_dvd{TEVANOR_SAMPLE_DVD};
    std::unique_ptr<TestHome> m_home;
    QString m_avi;

private slots:
    void initTestCase()
    {
        qputenv("TEVANOR_RESOURCES", QByteArray());
        Localizer::instance().setLanguage("en");
        QVERIFY(m_dvd.isValid());
        m_home = std::make_unique<TestHome>();
        m_avi = m_home->filePath("films/Film.avi");
        QVERIFY(QDir().mkpath(m_home->filePath("films")));
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-loglevel", "error", "-y", "-i", m_dvd.videoTs() + "/VTS_01_1.VOB",
                                "-t", "12", "-map", "0:v", "-map", "0:a:0", "-c:v", "mpeg4",
                                "-vtag", "XVID", "-c:a", "libmp3lame", m_avi});
        QVERIFY(ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0);
    }
    void cleanupTestCase() { m_home.reset(); }

    void inspectionAndPreviewFrame()
    {
        TheToolsControl tools;
        QSignalSpy done(&tools, &TheToolsControl::inspectionFinished);
        tools.inspectCutFile(m_avi);
        QVERIFY(done.wait(30000));
        const TheToolsControl::CutFile& cut = tools.cutFile();
        QCOMPARE(cut.duree, "00:00:12");
        QCOMPARE(cut.rate, "25.00 fps");
        QCOMPARE(cut.dim, "720 x 576");
        QVERIFY(ManualCut::scrubbable(double(cut.seconds)));

        // Two places asked in a row: only the second is drawn, a picture of the film's size.
        QObject sheet;
        QStringList frames;
        const auto keep = [&frames](const QString& frame) {
            frames << frame;
        };
        ManualCut::drawFrameAt(m_avi, 2, &sheet, keep);
        ManualCut::drawFrameAt(m_avi, 6, &sheet, keep);
        QVERIFY(QTest::qWaitFor([&] { return !frames.isEmpty(); }, 30000));
        QTest::qWait(300);
        QCOMPARE(frames.size(), 1);
        QVERIFY2(!frames.first().isEmpty(), "the player drew no picture");
        QVERIFY(frames.first().startsWith(m_home->path()));
        const QImage picture(frames.first());
        QCOMPARE(picture.width(), 720);

        // A film the player cannot read gives no picture, and says so.
        frames.clear();
        ManualCut::drawFrameAt(m_home->filePath("films/gone.avi"), 2, &sheet, keep);
        QVERIFY(QTest::qWaitFor([&] { return !frames.isEmpty(); }, 30000));
        QVERIFY(frames.first().isEmpty());
    }
};

QTEST_MAIN(TestCutPanelIntegration)
#include "tst_CutPanelIntegration.moc"
