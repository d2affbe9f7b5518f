/*
 * Checks text lookup through the one shared Localizer: state names, missing keys, fallback to
 * English, numbered arguments, and the tables themselves. Most tests choose a language and then
 * read texts with tr_key or TaskStates::text. The fallback test swaps in its own resource folder
 * through an environment variable. Since the language, the loaded tables and that variable all
 * outlive a single test, cleanup resets them between tests.
 */
#include "foundation/Localizer.h"
#include "foundation/PropertyList.h"
#include "foundation/ResourceFolder.h"
#include "foundation/TaskState.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

class TestLocalizer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each data row, failed ones included. The
    // variable is removed before the reload, so that tables are not looked for in a temporary
    // folder that is already deleted.
    void cleanup()
    {
        qunsetenv("TEVANOR_RESOURCES");
        Localizer::instance().setLanguage({});
        Localizer::instance().reload();
    }

    void stateTextsAreDistinct_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("French") << "fr";
    }
    void stateTextsAreDistinct()
    {
        QFETCH(QString, language);
        Localizer::instance().setLanguage(language);
        QSet<QString> texts;
        for (TaskState state : {TaskState::Waiting, TaskState::Finished, TaskState::Deactivated,
                                TaskState::InProgress}) {
            const QString text = TaskStates::text(state);
            QVERIFY(!text.isEmpty());
            // A missing key comes back as its own name, so a text with this beginning would mean
            // that the state has no entry in the table.
            QVERIFY(!text.startsWith("ConstantString"));
            texts.insert(text);
        }
        // The set merges equal texts: if two of the four states read the same, its size would be
        // 3.
        QCOMPARE(texts.size(), 4);
    }

    void missingKeyShowsTheKey()
    {
        QCOMPARE(tr_key("NoSuchKey999"), QStringLiteral("NoSuchKey999"));
        Localizer::instance().setLanguage("xx"); // a language without a table
        QCOMPARE(tr_key("NoSuchKey999"), QStringLiteral("NoSuchKey999"));
        QCOMPARE(tr_key("ConstantString1"), QStringLiteral("Waiting"));
    }

    void frenchFallsBackToEnglishPerKey()
    {
        QTemporaryDir resources;
        QVERIFY(QDir().mkpath(resources.filePath("strings")));
        QVERIFY(PropertyList::writeDictionary(resources.filePath("strings/en.plist"),
                                              {{"A1", "English A"}, {"B1", "English B"}}));
        QVERIFY(PropertyList::writeDictionary(resources.filePath("strings/fr.plist"),
                                              {{"A1", "Français A"}, {"B1", ""}}));
        qputenv("TEVANOR_RESOURCES", resources.path().toUtf8());
        // The variable must be set before the reload, which is what makes the localizer take up
        // the two small tables written above.
        Localizer::instance().reload();
        Localizer::instance().setLanguage("fr");
        QCOMPARE(tr_key("A1"), QStringLiteral("Français A"));
        QCOMPARE(tr_key("B1"), QStringLiteral("English B")); // an empty text is never shown
        QCOMPARE(ResourceFolder::path(), QDir::cleanPath(resources.path()));
    }

    void formatsTakeNumberedArguments()
    {
        Localizer::instance().setLanguage("en");
        // One arg call fills both numbered places in a single pass. The order check below shows
        // that the first argument lands in the earlier place.
        const QString title = tr_key("TevanorControl10").arg("The Long F", "ilm Title");
        QVERIFY(title.contains("The Long F"));
        QVERIFY(title.contains("ilm Title"));
        QVERIFY(title.indexOf("The Long F") < title.indexOf("ilm Title"));
    }

    // Every text of every table is well formed: no table is silently unreadable.
    void everyTableLoads_data()
    {
        QTest::addColumn<QString>("file");
        // The rows come from the folder's content, so a newly added table is tested without a
        // change here.
        const QDir strings(ResourceFolder::filePath("strings"));
        for (const QString& file : strings.entryList({"*.plist"}))
            QTest::newRow(qPrintable(file)) << strings.filePath(file);
    }
    void everyTableLoads()
    {
        QFETCH(QString, file);
        const QVariantMap table = PropertyList::readDictionary(file);
        // readDictionary returns an empty map for a file it cannot parse, so this is the check
        // that catches a broken table. The loop then names the key of an entry without text.
        QVERIFY(!table.isEmpty());
        for (auto it = table.cbegin(); it != table.cend(); ++it)
            QVERIFY2(!it.value().toString().isEmpty(), qPrintable(it.key()));
    }
};

QTEST_GUILESS_MAIN(TestLocalizer)
#include "tst_Localizer.moc"
