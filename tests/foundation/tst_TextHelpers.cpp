/*
 * Pins down the text conversions of TextHelpers: times, dates, free file names, task titles and
 * shell quoting. Most checks are tables of rows, where a _data function fills the columns that the
 * function of the same name fetches. Times, dates and quoted names are also taken back to their
 * original value, so a change on one side of such a pair shows up here. Free names are checked
 * against real files in a temporary home, and quoting against a real shell.
 */
#include "TestHome.h"
#include "foundation/Localizer.h"
#include "foundation/TextHelpers.h"

#include <QFile>
#include <QProcess>
#include <QTest>

class TestTextHelpers : public QObject
{
    Q_OBJECT

private slots:
    void timeText_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "00:00:00";
        QTest::newRow("9") << qint64(9) << "00:00:09";
        QTest::newRow("10") << qint64(10) << "00:00:10";
        QTest::newRow("3599") << qint64(3599) << "00:59:59";
        QTest::newRow("3600") << qint64(3600) << "01:00:00";
        // 1 * 3600 + 2 * 60 + 5 = 3725. Each row is checked in both directions.
        QTest::newRow("3725") << qint64(3725) << "01:02:05";
        // 360000 / 3600 = 100: hours neither wrap at 24 nor get cut to two digits.
        QTest::newRow("360000, three-digit hours") << qint64(360000) << "100:00:00";
    }
    void timeText()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(TextHelpers::secondsToTimeText(seconds), text);
        QCOMPARE(TextHelpers::timeTextToSeconds(text), seconds);
    }

    void negativeTimeIsZero()
    {
        QCOMPARE(TextHelpers::secondsToTimeText(-5), QStringLiteral("00:00:00"));
    }

    void timeTextReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("seconds");
        // Fields are read from the left, hours first, so "1:02" is 3600 + 120 = 3720 seconds and
        // not 62.
        QTest::newRow("missing seconds") << "1:02" << qint64(3720);
        QTest::newRow("hours only") << "2" << qint64(7200);
        QTest::newRow("empty") << "" << qint64(0);
        // The fraction is dropped, not rounded up: 60 + 30 = 90.
        QTest::newRow("chapter start with fraction") << "00:01:30.500" << qint64(90);
        // Text that cannot be read gives 0, so a caller cannot tell it from a real time of zero.
        QTest::newRow("not a time") << "abc" << qint64(0);
    }
    void timeTextReading()
    {
        QFETCH(QString, text);
        QFETCH(qint64, seconds);
        QCOMPARE(TextHelpers::timeTextToSeconds(text), seconds);
    }

    void dateText()
    {
        const QDateTime when(QDate(2007, 12, 24), QTime(18, 30, 5));
        const QString text = TextHelpers::dateText(when);
        QCOMPARE(text, QStringLiteral("24/12/2007 à 18:30:05"));
        QCOMPARE(TextHelpers::parseDateText(text), when);
        // One-digit days, months and times are padded with a zero, which keeps the text at a fixed
        // length.
        QCOMPARE(TextHelpers::dateText(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))),
                 QStringLiteral("02/01/2026 à 03:04:05"));
    }

    void badDateTextsAreInvalid_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("too short") << "24/12/2007 à 18:30";
        QTest::newRow("letters") << "aa/12/2007 à 18:30:05";
        // The layout and digits are right here; only the calendar rejects it.
        QTest::newRow("month 13") << "24/13/2007 à 18:30:05";
    }
    void badDateTextsAreInvalid()
    {
        QFETCH(QString, text);
        QVERIFY(!TextHelpers::parseDateText(text).isValid());
    }

    void nextFreeName_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << "film" << QStringList{} << "avi"
                              << "film.avi";
        // The plain name counts as the first, so numbering starts at 2.
        QTest::newRow("taken once") << "film" << QStringList{"film.avi"} << "avi"
                                    << "film 2.avi";
        QTest::newRow("taken twice") << "film" << QStringList{"film.avi", "film 2.avi"} << "avi"
                                     << "film 3.avi";
        // The lowest free number is taken, not the one after the highest.
        QTest::newRow("gap is used") << "film" << QStringList{"film.avi", "film 3.avi"} << "avi"
                                     << "film 2.avi";
        QTest::newRow("vob") << "film" << QStringList{"film.vob", "film.avi"} << "vob"
                             << "film 2.vob";
        // Only names with the same extension compete: film.avi does not block film.mp3.
        QTest::newRow("other extension free") << "film" << QStringList{"film.avi"} << "mp3"
                                              << "film.mp3";
        // QString::arg() would replace a "%3" in its format string, so a file name must not be
        // used as one. These two rows fail if it is.
        QTest::newRow("a format in the name") << "Best%3" << QStringList{"Best%3.avi"} << "avi"
                                              << "Best%3 2.avi";
        QTest::newRow("formats everywhere") << "%1 %2" << QStringList{"%1 %2.avi"} << "avi"
                                            << "%1 %2 2.avi";
    }
    void nextFreeName()
    {
        QFETCH(QString, base);
        QFETCH(QStringList, existing);
        QFETCH(QString, extension);
        QFETCH(QString, expected);
        TestHome home;
        for (const QString& name : existing) {
            QFile file(home.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Both entry points must agree, one given the name and extension apart, the other the full
        // path. Asking must not create the file either, or the second call would move on to the
        // next number.
        QCOMPARE(TextHelpers::nextFreeName(home.filePath(base), extension),
                 home.filePath(expected));
        QCOMPARE(TextHelpers::nextFreePath(home.filePath(base + "." + extension)),
                 home.filePath(expected));
    }

    void taskTitle_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short") << "Film.avi"
                               << "Encode Film.avi";
        // "Encode " has 7 characters and the name 29, which makes 36, the longest title still
        // shown in full.
        QTest::newRow("exactly 36") << "1234567890123456789012345.avi"
                                    << "Encode 1234567890123456789012345.avi";
        // 7 + 30 = 37 is one too many, so the name shrinks to its first 11 characters, an ellipsis
        // and its last 10, "123456.avi".
        QTest::newRow("37: short form") << "12345678901234567890123456.avi"
                                        << "Encode 12345678901…123456.avi";
    }
    void taskTitle()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        Localizer::instance().setLanguage("en");
        // The last two arguments are the lengths of the head and tail kept in the short form. The
        // expected word "Encode" depends on the language set above.
        QCOMPARE(TextHelpers::taskTitle(name, "TevanorControl9", "TevanorControl10", 11, 10),
                 expected);
        Localizer::instance().setLanguage({});
    }

    void shellQuotingKeepsOrdinaryNames()
    {
        QCOMPARE(TextHelpers::shellQuote("/Users/Shared/Mon film.avi"),
                 QStringLiteral("\"/Users/Shared/Mon film.avi\""));
        // An apostrophe and accents mean nothing special between double quotes, so they pass
        // through without a backslash.
        QCOMPARE(TextHelpers::shellQuote("/films/l'été.avi"),
                 QStringLiteral("\"/films/l'été.avi\""));
    }

    // The quoted name, given to the shell, comes back unchanged whatever it holds.
    void shellQuotingSurvivesTheShell_data()
    {
        QTest::addColumn<QString>("name");
        // Between double quotes the shell still acts on the double quote, dollar, backquote and
        // backslash; the first rows try them one at a time.
        QTest::newRow("double quote") << "/films/the \"best\" one.avi";
        QTest::newRow("dollar") << "/films/$HOME and ${PATH}.avi";
        QTest::newRow("backquote") << "/films/`touch /tmp/x`.avi";
        QTest::newRow("backslash") << "/films/a\\b\\\\c\\.avi";
        // The line break must stay bare: a backslash in front of it would make the shell drop
        // both.
        QTest::newRow("newline") << "/films/two\nlines.avi";
        QTest::newRow("single quote") << "/films/it's.avi";
        QTest::newRow("all together") << "/f/'\"$`\\\n !*?;&|<>(){}[]#~.avi";
        QTest::newRow("accents") << "/films/Amélie à l'été.avi";
    }
    void shellQuotingSurvivesTheShell()
    {
        QFETCH(QString, name);
        QProcess shell;
        // printf %s writes its argument as it is, whereas some shells' echo would interpret the
        // backslashes and add a newline.
        shell.start("/bin/sh", {"-c", "printf %s " + TextHelpers::shellQuote(name)});
        QVERIFY(shell.waitForFinished(5000));
        QCOMPARE(shell.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), name);
    }
};

QTEST_GUILESS_MAIN(TestTextHelpers)
#include "tst_TextHelpers.moc"
