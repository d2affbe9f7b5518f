/*
 * Checks which text values of a record are let through and in what form they come out. Each row of
 * values_data() names a kind, a value and the expected outcome; values() builds a one-key record
 * from it, picks the reader for that kind, and compares both the result and the error state kept
 * in the RecordFields object. A refusal shows in ok(), problemKey() and problem(), so these are
 * asked after the read. Two further tests cover absent keys and the static frame rate check, which
 * needs no object.
 */
#include "foundation/Localizer.h"
#include "foundation/RecordFields.h"

#include <QTest>

// What a record value must be to reach a command line.
class TestRecordFields : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Localizer::instance().setLanguage("en"); }

    void values_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("read");
        QTest::newRow("integer") << "integer"
                                 << "800" << true << "800";
        QTest::newRow("negative in range") << "integer"
                                           << "-5" << true << "-5";
        // 100000 is one above the upper bound of 99999 that values() passes, so being all digits
        // is not enough.
        QTest::newRow("integer, out of range") << "integer"
                                               << "100000" << false << "";
        QTest::newRow("integer, shell") << "integer"
                                        << "800;touch x" << false << "";
        // Qt's own toLongLong() ignores spaces around a number, so a reader that relied on it
        // alone would fail this row.
        QTest::newRow("integer, spaces") << "integer"
                                         << " 800" << false << "";
        QTest::newRow("integer, plus") << "integer"
                                       << "+800" << false << "";
        QTest::newRow("decimal") << "decimal"
                                 << "23.976" << true << "23.976";
        QTest::newRow("decimal, whole") << "decimal"
                                        << "25" << true << "25";
        // 2e1 is 20, well inside the range of 1 to 240, so it is the notation that is refused and
        // not the amount.
        QTest::newRow("decimal, exponent") << "decimal"
                                           << "2e1" << false << "";
        QTest::newRow("decimal, comma") << "decimal"
                                        << "23,976" << false << "";
        QTest::newRow("decimal, infinity") << "decimal"
                                           << "inf" << false << "";
        QTest::newRow("decimal, two dots") << "decimal"
                                           << "2.3.4" << false << "";
        // Read as seconds: 1 * 3600 + 2 * 60 + 5 = 3725.
        QTest::newRow("time") << "time"
                              << "01:02:05" << true << "3725";
        // Hours may take more than two digits and have no limit of 24: 100 * 3600 = 360000.
        QTest::newRow("time of 100 hours") << "time"
                                           << "100:00:00" << true << "360000";
        QTest::newRow("time, minutes 60") << "time"
                                          << "00:60:00" << false << "";
        QTest::newRow("time, shell") << "time"
                                     << "00:00:01;x" << false << "";
        // Quotes, backquotes, a newline and %1 must come back unchanged; the reader neither
        // escapes nor expands them.
        QTest::newRow("path") << "path"
                              << "/films/$(x) `y` \"z\"\n%1" << true << "/films/$(x) `y` \"z\"\n%1";
        QTest::newRow("path, relative") << "path"
                                        << "films/a" << false << "";
        // A program would take a value with a leading dash for an option, even where it expects a
        // file name.
        QTest::newRow("path, an option") << "path"
                                         << "-o" << false << "";
        QTest::newRow("fourcc") << "fourcc"
                                << "DX50" << true << "DX50";
        QTest::newRow("fourcc, keep") << "fourcc"
                                      << "**" << true << "**";
        QTest::newRow("fourcc, three") << "fourcc"
                                       << "DX5" << false << "";
        QTest::newRow("fourcc, space") << "fourcc"
                                       << "DX 5" << false << "";
        // Four characters once decoded, so the length is right and only the character set can
        // refuse it.
        QTest::newRow("fourcc, not ASCII") << "fourcc"
                                           << "DXé5" << false << "";
        QTest::newRow("track title") << "track"
                                     << "2-English (ac3)" << true << "2";
        QTest::newRow("track number alone") << "track"
                                            << "12" << true << "12";
        // The first dash is a sign and the second ends the number. -127 is also the lowest value
        // that values() allows, so the lower bound is inclusive.
        QTest::newRow("MPEG track on stream 0") << "track"
                                                << "-127-German (inc)" << true << "-127";
        QTest::newRow("track without number") << "track"
                                              << "English" << false << "";
        QTest::newRow("choice") << "choice"
                                << "1" << true << "1";
        QTest::newRow("choice, other") << "choice"
                                       << "3" << false << "";
    }
    void values()
    {
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        QFETCH(QString, read);
        RecordFields fields({{"k", value}}, "r.plist");
        QString got;
        // The bounds given here decide the rows about ranges, so a change to them has to be
        // matched in values_data().
        if (kind == "integer")
            got = QString::number(fields.integer("k", -10, 99999));
        else if (kind == "decimal")
            got = fields.decimal("k", 1, 240);
        else if (kind == "time")
            got = QString::number(fields.timeText("k"));
        else if (kind == "path")
            got = fields.path("k");
        else if (kind == "fourcc")
            got = fields.fourcc("k");
        else if (kind == "track")
            got = QString::number(fields.leadingNumber("k", -127, 99));
        else
            got = fields.choice("k", {"0", "1"});
        // The state comes first because a refused value has no result to rely on; the read column
        // of such rows is empty and is not compared.
        QCOMPARE(fields.ok(), accepted);
        if (accepted) {
            QCOMPARE(got, read);
        } else {
            QCOMPARE(fields.problemKey(), QStringLiteral("k"));
            QVERIFY(fields.problem().contains("r.plist"));
        }
    }

    void absentKeys()
    {
        RecordFields fields({}, "r.plist");
        // An absent key with a default is no problem: the default is returned and ok() stays true.
        // fourcc() needs no default from the caller and falls back to "**".
        QCOMPARE(fields.integer("gain", -100, 100, 0), qint64(0));
        QCOMPARE(fields.choice("typeDebit", {"0", "1"}, QString("0")), QStringLiteral("0"));
        QCOMPARE(fields.fourcc("fourcc"), QStringLiteral("**"));
        QVERIFY(fields.ok());
        // Without a default an absent key is a problem. Two are raised in a row to show that the
        // second does not overwrite the first.
        fields.integer("debitVideo", 1, 100);
        fields.choice("codecVideo", {"0"});
        QCOMPARE(fields.problemKey(), QStringLiteral("debitVideo")); // the first one
    }

    void frameRates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("25") << "25" << true;
        QTest::newRow("29.97") << "29.97" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("500") << "500" << false;
        // Starts with a valid rate, so a parser that stops at the first foreign character would
        // wrongly accept 25.
        QTest::newRow("shell") << "25 ; touch PWNED ;" << false;
        // NaN compares false with both bounds, so a check that only looks for "too small" or "too
        // large" would let it pass.
        QTest::newRow("nan") << "nan" << false;
    }
    void frameRates()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(RecordFields::frameRate(text).has_value(), accepted);
    }
};

// Builds a main() on QCoreApplication, so no display is needed. The .moc file is included below
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestRecordFields)
#include "tst_RecordFields.moc"
