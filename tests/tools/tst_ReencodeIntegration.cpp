#include "MediaProbe.h"
#include "RecordingControllers.h"
#include "SampleDvd.h"
#include "TestHome.h"
#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/TaskStore.h"
#include "foundation/ToolRun.h"
#include "queue/WorkerRegistry.h"
#include "tools/ReencodeCrop.h"
#include "tools/ReencodeRules.h"
#include "tools/TheToolsControl.h"
#include "tools/Workshop.h"

#include <QDir>
#include <QImageReader>
#include <QSignalSpy>
#include <QTest>
#include <list>
#include <memory>

// The whole film re-encoded by the workshop's tasks with the real mencoder, on an AVI made from
// the sample DVD: to a target size in two passes, and with an SRT file burnt into the picture.
class TestReencodeIntegration : public QObject
{
    Q_OBJECT

    SampleDvd m_dvd{TEVANOR_SAMPLE_DVD};
    std::unique_ptr<TestHome> m_home;
    std::list<RecordingWorkerController> m_controllers;
    QObject m_workers;
    QString m_avi;

    Workshop::File inspected(const QString& path)
    {
        Workshop workshop;
        QSignalSpy done(&workshop, &Workshop::inspectionFinished);
        workshop.inspect(path);
        done.wait(30000);
        return workshop.file();
    }
    // Runs the task and, for two passes, its second.
    bool runAll(const QString& uid)
    {
        for (const QString& task : {uid, TaskStore::chainMember(uid, 2)}) {
            if (!TaskStore::taskExists(task))
                continue;
            RecordingWorkerController* controller = &m_controllers.emplace_back();
            WorkerRegistry::instance().launch("reencAviMpgFiles", controller, &m_workers, task);
            if (!QTest::qWaitFor([controller] { return controller->ended(); }, 300000) ||
                controller->calls.last() != "finished:1") {
                qWarning() << controller->reason << controller->calls;
                return false;
            }
        }
        return true;
    }
    // One frame's grey levels, a byte a pixel, row after row.
    QByteArray frameAt(const QString& film, const QString& time)
    {
        const QString raw = m_home->filePath("frame.gray");
        QFile::remove(raw);
        MediaProbe::ffmpeg(
            {"-ss", time, "-i", film, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", raw});
        QFile file(raw);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        qputenv("TEVANOR_RESOURCES", QByteArray());
        Localizer::instance().setLanguage("en");
        QVERIFY(m_dvd.isValid());
        m_home = std::make_unique<TestHome>();
        QVERIFY(TaskStore::createFolders());
        QVERIFY(QDir().mkpath(m_home->filePath("films")));
        m_avi = m_home->filePath("films/Film.avi");
        QVERIFY(MediaProbe::ffmpeg({"-i", m_dvd.videoTs() + "/VTS_01_1.VOB", "-t", "20", "-map",
                                    "0:v", "-map", "0:a:0", "-c:v", "mpeg4", "-vtag", "XVID",
                                    "-q:v", "2", "-c:a", "libmp3lame", m_avi}));
    }
    void cleanupTestCase() { m_home.reset(); }

    // The size computed for the target, then two passes of XviD: the film is never larger than
    // asked (the sample's test pattern takes far fewer bits than it is given).
    void twoPassesToATargetSize()
    {
        TheToolsControl tools;
        tools.setRemembersChoices(false);
        tools.setWorkshopFolder(m_home->filePath("films"));
        const Workshop::File file = inspected(m_avi);
        QCOMPARE(file.seconds, 20);
        TheToolsControl::Reencode r;
        r.bitrate = *ReencodeRules::bitrateForSize(2, file.seconds, 96);
        QCOMPARE(r.bitrate, 733);
        r.twoPasses = true;
        r.size = QSize(512, 416);
        r.audioBitrate = 96;
        const TheToolsControl::Result queued = tools.createReencodeTask(file, r);
        QVERIFY(queued.created);
        QVERIFY(runAll(queued.uid));
        const QString made = m_home->filePath("films/Film (re-encoded).avi");
        const qint64 size = QFileInfo(made).size();
        qInfo("two passes for 2 MB: %.2f MB (%.0f %% of the target)", size / 1048576.0,
              100.0 * size / (2 * 1048576.0));
        QVERIFY(size > 0 && size <= 2 * 1048576 * 105 / 100);
        const Workshop::File result = inspected(made);
        QCOMPARE(result.dim, "512 x 416");
        QVERIFY(qAbs(result.seconds - 20) <= 1);
    }

    // The subtitle is burnt into the bottom of the picture: there the frames differ, above they
    // are the same picture.
    void srtBurntIntoThePicture()
    {
        const QString srt = m_home->filePath("films/text.srt");
        QFile file(srt);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("1\n00:00:01,000 --> 00:00:19,000\nWWWWWWWWWWWWWWWW\n\n");
        file.close();
        TheToolsControl tools;
        tools.setRemembersChoices(false);
        tools.setWorkshopFolder(m_home->filePath("films"));
        const Workshop::File source = inspected(m_avi);
        QString films[2];
        for (int burnt = 0; burnt < 2; ++burnt) {
            TheToolsControl::Reencode r;
            r.bitrate = 1500;
            r.size = QSize(720, 576);
            r.audio = 2;
            if (burnt)
                r.srt = srt;
            QTest::qWait(1100); // a task of its own second
            const TheToolsControl::Result queued = tools.createReencodeTask(source, r);
            QVERIFY(queued.created);
            QVERIFY(runAll(queued.uid));
            films[burnt] = TaskStore::readRecord(queued.uid, "preview.plist")
                               .value("destinationFinale")
                               .toString();
        }
        QVERIFY2(QFileInfo(films[0]).size() > 0 && QFileInfo(films[1]).size() > 0,
                 qPrintable(films[0] + " " + films[1]));
        const QByteArray plain = frameAt(films[0], "5");
        const QByteArray burnt = frameAt(films[1], "5");
        QCOMPARE(plain.size(), 720 * 576);
        QCOMPARE(burnt.size(), 720 * 576);
        const auto difference = [&](int top, int bottom) {
            qint64 sum = 0;
            for (int at = top * 720; at < bottom * 720; ++at)
                sum += qAbs(int(uchar(plain[at])) - int(uchar(burnt[at])));
            return double(sum) / (720.0 * (bottom - top));
        };
        const double band = difference(440, 576);
        const double above = difference(100, 300);
        qInfo("mean change of a pixel: %.1f in the subtitle band, %.1f above it", band, above);
        QVERIFY(band > 4 * above + 2);
    }

    // The crop window on the real player: the sample's bars found from the slider's start, from
    // a second of the film and from a slider past its end (read at its last second); the still
    // is the film's picture, also past the end; the player takes the preview's command and makes
    // the picture it announces.
    void cropWindowOnTheFilm()
    {
        const QStringList bars = m_dvd.value("title1_crop").split(':'); // w:h:x:y
        const ReencodeCrop::Margins expected{bars[2].toInt(), bars[2].toInt(), bars[3].toInt(),
                                             bars[3].toInt()};
        ReencodeCrop crop(inspected(m_avi));
        for (const int slider : {0, 12, 600}) {
            crop.reset();
            QCOMPARE(crop.detect(slider).value_or(ReencodeCrop::Margins{}), expected);
            QCOMPARE(crop.margins(), expected);
        }
        for (const int second : {15, 600}) {
            QCOMPARE(QImageReader(crop.stillAt(second)).size(), QSize(720, 576));
        }

        TheToolsControl::Reencode r;
        r.size = crop.adaptedSize(QSize(640, 512));
        r.track = 1;
        QCOMPARE(r.size, QSize(624, 384));
        crop.applyTo(r);
        const QStringList shown = TheToolsControl::reencodePreviewArguments(crop.file(), r);
        const ToolRun::Result played = ToolRun::runAndWait(
            MediaPrograms::amplayer(),
            shown + QStringList{"-vo", "null", "-ao", "null", "-frames", "10"}, {}, 60000);
        QVERIFY2(played.exitCode == 0, played.output.right(2000).constData());
        QVERIFY2(played.output.contains("VO: [null] 624x384 => 624x384"),
                 played.output.right(2000).constData());
    }
};

QTEST_GUILESS_MAIN(TestReencodeIntegration)
#include "tst_ReencodeIntegration.moc"
