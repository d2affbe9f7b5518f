/*
 * Checks the recap of a finished encode at three levels: the duration text, the fields composed
 * from a job's snapshot, and the page drawn from them as a PDF or an image. Tests lay down a
 * snapshot in the job's recap folder and a film of known size, then call compose() directly or let
 * startNow() run the whole path through RecapPage::writePdf. Results are read back from the
 * returned fields, the signals, the PDF's text or the pixels. A page that is written uses up its
 * snapshot, so a second recap needs a new snapshot first; a page that fails leaves it in place.
 */
#include "TestHome.h"
#include "UnwritableFolder.h"
#include "foundation/Localizer.h"
#include "foundation/PropertyList.h"
#include "foundation/TaskStore.h"
#include "queue/CreateRecapFile.h"
#include "queue/ui/RecapPage.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <sys/stat.h>

namespace {

// The recap folder is looked up by this id, so snapshot() and the startNow() calls must share it.
// The test of a job without a snapshot passes another id on purpose.
const char* const kUid = "20071224183005";

// Runs the external pdftotext, with "-" sending the text to standard output. A missing program or
// a timeout is not reported here: the text comes back empty or short, and the caller's contains()
// checks then fail.
QString pdfText(const QString& pdf)
{
    QProcess reader;
    reader.start("pdftotext", {"-layout", pdf, "-"});
    reader.waitForFinished(30000);
    return QString::fromUtf8(reader.readAllStandardOutput());
}

// The base settings of a job, all kept as strings. With them the first row of
// fieldsFromTheSnapshot expects Xvid, Best, 2-Pass, MP3 and Stereo, so changing a value here
// changes what that row must list.
QVariantMap encodeRecord()
{
    return {{"codecVideo", "2"},    {"QetV", "2"},      {"pass", "1"},
            {"debitVideo", "1180"}, {"largeur", "640"}, {"hauteur", "352"},
            {"debitAudio", "128"},  {"gain", "3"},      {"canaux", "0"},
            {"codecAudio", "0"},    {"bivx", "NO"},     {"processAudio", "0"},
            {"whathToEncode", "0"}};
}

} // namespace

// The recap of a finished job: its texts from the job's snapshot, and the page beside the film.
class TestRecapPage : public QObject
{
    Q_OBJECT

private:
    // Made anew for each test by init() and dropped by cleanup(), so films and pages from one test
    // cannot alter the names or file counts another one expects.
    std::unique_ptr<TestHome> m_home;

    // Writes what compose() reads: the encode settings, the source's length, the start date and a
    // still picture. The start date goes through TaskStore rather than into a dictionary. The
    // still is a real JPEG of one blue, which pageAsAPicture later looks for on the page. The
    // local QFile closes on return, so the picture is complete when the caller gets the folder.
    QString snapshot(const QVariantMap& encode, const QString& start = "24/12/2007 à 18:30:05")
    {
        const QString folder = TaskStore::recapFolder(kUid);
        QDir().mkpath(folder);
        PropertyList::writeDictionary(folder + "/encodage.plist", encode);
        PropertyList::writeDictionary(folder + "/infoSource.plist", {{"duree", "01:42:07"}});
        TaskStore::writeDateDeb(kUid, start);
        QFile still(folder + "/screen.jpg");
        still.open(QIODevice::WriteOnly);
        QImage picture(720, 576, QImage::Format_RGB32);
        picture.fill(QColor(40, 90, 160));
        picture.save(&still, "JPEG");
        return folder;
    }
    // Makes a file with a length but no content. The default size is chosen for a round figure:
    // 734003200 / 1048576 = 700, shown as "700.00 MiB".
    QString film(const QString& name = "Film.avi", qint64 size = 734003200)
    {
        const QString path = m_home->filePath("films/" + name);
        QDir().mkpath(m_home->filePath("films"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.resize(size); // sparse: the size is what counts
        return path;
    }

private slots:
    // The language is set because the expected texts are English. The home comes before
    // createFolders(), so that the store's folders are made for this test.
    void init()
    {
        Localizer::instance().setLanguage("en");
        m_home = std::make_unique<TestHome>();
        QVERIFY(TaskStore::createFolders());
    }
    void cleanup() { m_home.reset(); }

    // Dates are in the stored French form. From 18:30:05 to 18:42:10 is 12 min 5 sec; past
    // midnight, 5 h 29 min 55 sec to the end of the day plus one hour gives 6 h 29 min 55 sec.
    void encodeDuration_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("shown");
        QTest::newRow("minutes") << "24/12/2007 à 18:30:05"
                                 << "24/12/2007 à 18:42:10"
                                 << "12 min 5 sec";
        QTest::newRow("over midnight") << "24/12/2007 à 18:30:05"
                                       << "25/12/2007 à 01:00:00"
                                       << "6 h 29 min 55 sec";
        QTest::newRow("end before start") << "25/12/2007 à 01:00:00"
                                          << "24/12/2007 à 18:30:05"
                                          << "unknown";
        // A length of zero is treated like a negative one: the recap says "unknown" rather than "0
        // sec".
        QTest::newRow("same second") << "24/12/2007 à 18:30:05"
                                     << "24/12/2007 à 18:30:05"
                                     << "unknown";
        QTest::newRow("no start") << ""
                                  << "24/12/2007 à 18:30:05"
                                  << "unknown";
    }
    void encodeDuration()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, shown);
        QCOMPARE(CreateRecapFile::encodeDuration(start, end), shown);
    }

    // Each row gives the settings to change in encodeRecord() and the fields to check. Fields a
    // row does not list are not compared.
    void fieldsFromTheSnapshot_data()
    {
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<QVariantMap>("shown");
        QTest::newRow("xvid, 2 passes, best, MP3 stereo")
            << QVariantMap()
            << QVariantMap{{"videoCodec", "Xvid"},         {"qetv", "Best"},
                           {"passNumber", "2-Pass"},       {"debitVideo", "1180 kbit/sec"},
                           {"dimensions", "640 x 352"},    {"audioCodec", "MP3"},
                           {"debitAudio", "128 kbit/sec"}, {"gainAudio", "3"},
                           {"canaux", "Stereo"},           {"nbrePiste", "One sound track"},
                           {"dureeFilm", "01:42:07"},      {"sizeFilm", "700.00 MiB"},
                           {"titleFilm", "Film.avi"},      {"dureeEncodage", "12 min 5 sec"}};
        // With whathToEncode at "1" the length comes from timeToEnc instead of the source's
        // 01:42:07: 3725 s = 3600 + 120 + 5, shown as 01:02:05.
        QTest::newRow("sound copied, a length of the source")
            << QVariantMap{{"processAudio", "1"}, {"whathToEncode", "1"}, {"timeToEnc", "3725"}}
            << QVariantMap{{"audioCodec", "Copied"},         {"debitAudio", "Copied"},
                           {"gainAudio", "Copied"},          {"canaux", "Copied"},
                           {"nbrePiste", "One sound track"}, {"dureeFilm", "01:02:05"}};
        QTest::newRow("no sound") << QVariantMap{{"processAudio", "2"}}
                                  << QVariantMap{{"audioCodec", "---"},
                                                 {"canaux", "---"},
                                                 {"nbrePiste", "No sound"}};
        // Unlike the row above, processAudio "2" does not blank the sound fields here: with these
        // other audio settings the recap still names the codec, the channels and both tracks.
        QTest::newRow("no sound, but AC3 kept as read")
            << QVariantMap{{"processAudio", "2"},
                           {"codecAudio", "1"},
                           {"canaux", "2"},
                           {"bivx", "YES"}}
            << QVariantMap{
                   {"audioCodec", "AC3"}, {"canaux", "Mono"}, {"nbrePiste", "Two sound tracks"}};
    }
    void fieldsFromTheSnapshot()
    {
        QFETCH(QVariantMap, changes);
        QFETCH(QVariantMap, shown);
        QVariantMap encode = encodeRecord();
        // insert() replaces the value of a key already present, so a row's changes win over the
        // base settings.
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            encode.insert(it.key(), it.value());
        const QString folder = snapshot(encode);
        const CreateRecapFile::Page page =
            CreateRecapFile::compose(folder, "24/12/2007 à 18:42:10", film());
        // A field missing from the page reads as an empty string, so it fails against the text the
        // row expects.
        for (auto it = shown.cbegin(); it != shown.cend(); ++it)
            QCOMPARE(page.fields.value(it.key()), it.value().toString());
        QVERIFY(!page.still.isEmpty());
    }

    // Two recaps of one film: the first takes the film's name, the second gets a number. The
    // snapshot is written again between them because the first success removed its folder.
    void pageBesideTheFilmNeverReplacesOne()
    {
        const QString movie = film();
        CreateRecapFile recaps(&RecapPage::writePdf);
        QSignalSpy written(&recaps, &CreateRecapFile::recapWritten);
        snapshot(encodeRecord());
        QVERIFY(recaps.startNow(kUid, "24/12/2007 à 18:42:10", movie));
        const QString first = m_home->filePath("films/Film - recap.pdf");
        QCOMPARE(written.first().first().toString(), first);
        QVERIFY(!QFile::exists(TaskStore::recapFolder(kUid)));
        // Readable by others as any file the user makes, not only by its owner.
        const mode_t mask = ::umask(022);
        ::umask(mask);
        // The process umask can only be read by setting it, hence the pair of calls above that
        // puts it back at once. With a umask of 022, 022 & 044 is 0, so both group and others must
        // be able to read the page.
        QCOMPARE(QFileInfo(first).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 (mask & 044) ? QFile::Permissions() : (QFile::ReadGroup | QFile::ReadOther));
        const QString text = pdfText(first);
        for (const char* expected : {"Film.avi", "700.00 MiB", "01:42:07", "12 min 5 sec", "Xvid",
                                     "1180 kbit/sec", "640 x 352"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(text));
        // The dates in the interface's language, never the stored French form.
        const QString started =
            QLocale("en").toString(QDate(2007, 12, 24), QLocale::ShortFormat) + " 18:30:05";
        // The expected date is built with QLocale instead of being typed in, so the check follows
        // whatever short format the installed Qt uses for English.
        QVERIFY2(text.contains(started), qPrintable(text));
        QVERIFY(!text.contains(QString::fromUtf8(" à ")));
        QFile readBack(first);
        QVERIFY(readBack.open(QIODevice::ReadOnly));
        const QByteArray firstBytes = readBack.readAll();

        // The same film again: a second page, the first one untouched.
        snapshot(encodeRecord());
        QVERIFY(recaps.startNow(kUid, "24/12/2007 à 19:00:00", movie));
        QCOMPARE(written.last().first().toString(), m_home->filePath("films/Film - recap 2.pdf"));
        readBack.seek(0);
        QCOMPARE(readBack.readAll(), firstBytes);
        // The film and its two pages make three; a leftover temporary file would raise the count.
        QCOMPARE(QDir(m_home->filePath("films")).entryList(QDir::Files).size(), 3);
    }

    void pageThatCannotBeWrittenKeepsTheSnapshot()
    {
        // The film must exist before the folder is locked: film() does not report a failed open,
        // and the listing at the end expects Film.avi.
        const QString movie = film();
        const QString folder = snapshot(encodeRecord());
        CreateRecapFile recaps(&RecapPage::writePdf);
        QSignalSpy failed(&recaps, &CreateRecapFile::recapFailed);
        {
            // The lock covers only the startNow() call. Where writes still succeed in spite of it,
            // the test is skipped, since the failure it needs cannot be produced.
            UnwritableFolder locked(m_home->filePath("films"));
            if (!locked.refusesWrites())
                QSKIP("this file system lets the folder be written");
            QVERIFY(!recaps.startNow(kUid, "24/12/2007 à 18:42:10", movie));
        }
        QCOMPARE(failed.size(), 1);
        // The failure message must name the page that could not be written, so the user knows
        // which file is concerned.
        QVERIFY2(failed.first().first().toString().contains("Film - recap.pdf"),
                 qPrintable(failed.first().first().toString()));
        QVERIFY(QFile::exists(folder + "/encodage.plist"));
        QCOMPARE(QDir(m_home->filePath("films")).entryList(QDir::Files), QStringList{"Film.avi"});

        // A job that left no snapshot says so.
        QVERIFY(!recaps.startNow("20071224190000", "24/12/2007 à 18:42:10", movie));
        QCOMPARE(failed.size(), 2);
    }

    // Draws the page at scale 1.0, where one pixel is one page unit, so positions on the page can
    // be used directly as pixel coordinates.
    void pageAsAPicture()
    {
        snapshot(encodeRecord());
        const QImage page = RecapPage::toImage(
            CreateRecapFile::compose(TaskStore::recapFolder(kUid), "24/12/2007 à 18:42:10", film()),
            1.0);
        QCOMPARE(page.size(), RecapPage::pageSize().toSize());
        // The still sits inside its frame (blue), the rest of the page is mostly white.
        const QColor inFrame = page.pixelColor(100, int(RecapPage::pageSize().height()) - 290);
        // The still was filled with red 40 and blue 160, a gap of 120. Asking for more than 50
        // leaves room for JPEG and scaling to shift the colour, while white, with no gap, fails.
        QVERIFY2(inFrame.blue() > inFrame.red() + 50, qPrintable(inFrame.name()));
        QCOMPARE(page.pixelColor(590, 5), QColor(Qt::white));
        // Set this variable to an existing folder to keep a picture of the page for looking at;
        // unset or empty, nothing is saved.
        const QString shots = qEnvironmentVariable("TEVANOR_SCREENSHOTS");
        if (!shots.isEmpty())
            RecapPage::toImage(CreateRecapFile::compose(TaskStore::recapFolder(kUid),
                                                        "24/12/2007 à 18:42:10", film()))
                .save(shots + "/recap-page.png");
    }
};

// Drawing text needs a GUI application object, which this macro creates in a build with Qt GUI or
// Widgets. The .moc file is included because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TestRecapPage)
#include "tst_RecapPage.moc"
