#include "foundation/Localizer.h"
#include "queue/TaskController.h"
#include "queue/Tn3TaskView.h"

#include "../workers/EncodeTaskFixture.h"
#include "SampleDvd.h"
#include "TestHome.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

// The queue running real encodes of the sample DVD.
class TestQueueIntegration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TEVANOR_RESOURCES", QByteArray());
        Localizer::instance().setLanguage("en");
    }

    void twoPassChainAndAFailedJob()
    {
        TestHome home;
        const SampleDvd dvd(TEVANOR_SAMPLE_DVD);
        QVERIFY(dvd.isValid());
        QVERIFY(TaskStore::createFolders());
        QVERIFY(QDir().mkpath(home.filePath("films")));
        const QVariantMap source = EncodeTaskFixture::infoSource(dvd.videoTs(), "00:02:00");
        QVariantMap good = EncodeTaskFixture::encodage(home.filePath("films/Good"));
        good["whathToEncode"] = "1";
        good["timeToEnc"] = "10";
        QVariantMap bad = good;
        bad["destination"] = home.filePath("films/Bad");
        bad["filters"] = ",nosuchfilter"; // the encoder refuses its command line
        QVERIFY(EncodeTaskFixture::create("20071224183005", "encodetask2", bad, source));
        QVERIFY(EncodeTaskFixture::create("200712241830052", "encodetask3", bad, source));
        QVERIFY(EncodeTaskFixture::create("20071224183006", "encodetask2", good, source));
        QVERIFY(EncodeTaskFixture::create("200712241830062", "encodetask3", good, source));

        TaskController controller;
        controller.start();
        QTest::qWait(1100);
        controller.menuStartQueue();
        QTRY_VERIFY_WITH_TIMEOUT(!controller.queueRunning(), 300000);
        QCOMPARE(controller.item("20071224183005")->state(), TaskState::Deactivated);
        QVERIFY2(controller.item("20071224183005")->errorText().contains("nosuchfilter"),
                 qPrintable(controller.item("20071224183005")->errorText()));
        QCOMPARE(controller.item("200712241830052")->state(), TaskState::Deactivated);
        QCOMPARE(controller.item("20071224183006")->state(), TaskState::Finished);
        QCOMPARE(controller.item("200712241830062")->state(), TaskState::Finished);
        QVERIFY(QFileInfo(home.filePath("films/Good.avi")).size() > 100000);
        QVERIFY(!QFileInfo::exists(home.filePath("films/Good 2.avi")));
        QCOMPARE(TaskStore::readInfo("200712241830062").value("stateTask").toString(), QStringLiteral("Finished"));
    }
};

QTEST_GUILESS_MAIN(TestQueueIntegration)
#include "tst_QueueIntegration.moc"
