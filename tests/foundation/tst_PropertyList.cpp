/*
 * Checks reading and writing of property lists, in memory and through files. Values go through
 * toXml and fromBytes and must come back equal; hand-written bytes go through readDictionary,
 * which takes XML and binary files alike. Whatever cannot be read as a dictionary gives an empty
 * map instead of an error, so callers see a missing, damaged or wrongly shaped file in the same
 * way. A failed write must leave the previous file as it was.
 */
#include "TestHome.h"
#include "UnwritableFolder.h"
#include "foundation/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimeZone>

class TestPropertyList : public QObject
{
    Q_OBJECT

private:
    // The file is closed when the local QFile goes out of scope, so the bytes are on disk before
    // the caller reads them back. A failed open is recorded as a test failure but ends only this
    // helper.
    static void writeBytes(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private slots:
    void roundTripsEveryValueKind_data()
    {
        QTest::addColumn<QVariant>("value");
        // Accented letters test the encoding; the quotes, angle brackets and ampersand test the
        // escaping that XML needs.
        QTest::newRow("string") << QVariant(QStringLiteral("Film été \"1\" <&>"));
        QTest::newRow("integer") << QVariant::fromValue(qlonglong(8290));
        QTest::newRow("negative integer") << QVariant::fromValue(qlonglong(-20));
        // Too large for 32 bits, whose unsigned maximum is 4,294,967,295, so a narrower integer
        // anywhere on the way would change it.
        QTest::newRow("large integer") << QVariant::fromValue(qlonglong(5'000'000'000LL));
        QTest::newRow("real") << QVariant(0.35);
        QTest::newRow("boolean") << QVariant(true);
        // The length is given because the first byte is zero: without it the array would end there
        // and be empty.
        QTest::newRow("data") << QVariant(QByteArray("\x00\x01\xff", 3));
        QTest::newRow("date") << QVariant(
            QDateTime(QDate(2007, 12, 24), QTime(18, 30, 5), Qt::UTC));
        QTest::newRow("array of paths")
            << QVariant(QVariantList{QStringLiteral("/a/one.avi"), QStringLiteral("/b/two.avi")});
        QTest::newRow("nested dictionary") << QVariant(QVariantMap{
            {QStringLiteral("inner"), QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}}}});
    }
    void roundTripsEveryValueKind()
    {
        QFETCH(QVariant, value);
        const QVariantMap written{{QStringLiteral("key"), value}};
        // The value is wrapped in a dictionary, then written and parsed in memory, so no file
        // handling can blur the result. Comparing whole maps also catches a lost or an extra key.
        const std::optional<QVariant> read = PropertyList::fromBytes(PropertyList::toXml(written));
        QVERIFY(read.has_value());
        QCOMPARE(read->toMap(), written);
    }

    void writesAppleXmlForm()
    {
        const QByteArray xml = PropertyList::toXml(
            QVariantMap{{QStringLiteral("type"), QStringLiteral("encodetask")}});
        QVERIFY(xml.startsWith("<?xml"));
        QVERIFY(xml.contains("<!DOCTYPE plist"));
        QVERIFY(xml.contains("<key>type</key>"));
        QVERIFY(xml.contains("<string>encodetask</string>"));
    }

    void readsBinaryPropertyList()
    {
        // No format is passed, so the reader has to recognise the binary form from the content.
        // The path keeps its tilde: reading does not expand it.
        const QVariantMap map = PropertyList::readDictionary(
            QStringLiteral(TEVANOR_TEST_DATA "/Tevanor3-binary.plist"));
        QCOMPARE(map.value(QStringLiteral("maxLaunchedTasks")).toInt(), 1);
        QCOMPARE(map.value(QStringLiteral("opacityTasksManager")).toString(),
                 QStringLiteral("0.35"));
        QCOMPARE(map.value(QStringLiteral("emplacementPath")).toString(),
                 QStringLiteral("~/Movies/Work"));
    }

    // Bad records never crash and read as an empty dictionary; odd values keep their text form.
    void badRecordsReadAsEmpty_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("plain text") << QByteArray("this is not a property list\n");
        QTest::newRow("truncated xml") << QByteArray(
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>type</key><str");
        // A perfectly valid property list, but its root is not a dictionary, so readDictionary
        // must still answer with an empty map. The string root below is the same case.
        QTest::newRow("root is an array")
            << PropertyList::toXml(QVariantList{QStringLiteral("a"), QStringLiteral("b")});
        QTest::newRow("root is a string") << PropertyList::toXml(QStringLiteral("encodetask"));
        // The header is that of a binary list, but the content breaks off three bytes later, so
        // recognising the format is not enough to accept the file.
        QTest::newRow("truncated binary") << QByteArray("bplist00\xd1\x01\x02", 11);
        QTest::newRow("random bytes") << QByteArray("\x00\xff\xfe\x01\x02\x03 bplist", 14);
    }
    void badRecordsReadAsEmpty()
    {
        QFETCH(QByteArray, bytes);
        TestHome home;
        const QString path = home.filePath(QStringLiteral("record.plist"));
        writeBytes(path, bytes);
        QVERIFY(PropertyList::readDictionary(path).isEmpty());
    }

    void missingFileReadsAsEmpty()
    {
        QVERIFY(PropertyList::readDictionary(QStringLiteral("/nonexistent/folder/info.plist"))
                    .isEmpty());
    }

    void nonStringValuesReadAsText()
    {
        TestHome home;
        const QString path = home.filePath(QStringLiteral("record.plist"));
        writeBytes(path, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                         "<key>debitVideo</key><integer>1200</integer>"
                         "<key>ratio</key><real>1.5</real>"
                         "<key>inner</key><dict><key>a</key><string>b</string></dict>"
                         "<key>titleTask</key><string>Film</string></dict></plist>");
        const QVariantMap map = PropertyList::readDictionary(path);
        QCOMPARE(map.value(QStringLiteral("debitVideo")).toString(), QStringLiteral("1200"));
        QCOMPARE(map.value(QStringLiteral("ratio")).toString(), QStringLiteral("1.5"));
        // A QVariant holding a map has no text form, so toString gives an empty string. The
        // entries around it must stay readable, as titleTask, which follows it in the file, shows.
        QCOMPARE(map.value(QStringLiteral("inner")).toString(), QString());
        QCOMPARE(map.value(QStringLiteral("titleTask")).toString(), QStringLiteral("Film"));
    }

    void failedWriteKeepsTheOldRecord()
    {
        TestHome home;
        const QString folder = home.filePath(QStringLiteral("task"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/info.plist");
        const QVariantMap old{{QStringLiteral("stateTask"), QStringLiteral("old")}};
        // This first write has to succeed, or there would be no old record for the refused write
        // to endanger.
        QVERIFY(PropertyList::writeDictionary(path, old));
        {
            UnwritableFolder locked(folder);
            // Some accounts, such as root, can write despite the folder's permissions. The write
            // would then succeed and prove nothing, so the test is skipped.
            if (!locked.refusesWrites())
                QSKIP("this machine cannot make a folder refuse writes");
            QVERIFY(!PropertyList::writeDictionary(
                path, {{QStringLiteral("stateTask"), QStringLiteral("new")}}));
        }
        // Read only after the inner scope has ended and the lock object is gone. The old content
        // must be intact, not emptied or half replaced.
        QCOMPARE(PropertyList::readDictionary(path), old);
        // Hidden files are listed too, so a temporary file left behind by the failed write would
        // show up even if its name began with a dot.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("info.plist")});
    }
};

QTEST_GUILESS_MAIN(TestPropertyList)
#include "tst_PropertyList.moc"
