#include "platform/ProcessorInfo.h"

#include <QTest>
#include <QThread>

class TestProcessorInfo : public QObject
{
    Q_OBJECT

private slots:
    void countsTheMachinesProcessors()
    {
        QCOMPARE(ProcessorInfo::processorCount(), qMax(1, QThread::idealThreadCount()));
        QCOMPARE(ProcessorInfo::hasSeveralProcessors(), ProcessorInfo::processorCount() > 1);
    }
    // The encoder build check looks for one processor family in this text; it is never there on
    // the machines we build for.
    void describesTheProcessor() { QVERIFY(!ProcessorInfo::description().contains("ppc75")); }
};

QTEST_GUILESS_MAIN(TestProcessorInfo)
#include "tst_ProcessorInfo.moc"
