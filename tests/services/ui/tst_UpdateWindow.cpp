/*
 * Exercises the update feature against a local HTTP server: the version check, the reading of an
 * update description, the package download and the window that drives both. Each test registers
 * canned replies under the paths it needs, points the update server setting at that server, starts
 * an operation and waits for its signal. Most tests then compare texts, counts and files with what
 * the canned record announced. A download needs a fixed order of calls: read the description, ask
 * for the transfer, answer with a destination, then wait for finish or failure.
 */
#include "LocalHttpServer.h"
#include "TestHome.h"
#include "TestWorkers.h"
#include "WaitUntil.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/PropertyList.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "services/UpdateCheck.h"
#include "services/UpdateControl.h"
#include "services/ui/UpdateWindow.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

QByteArray record(const QVariantMap& fields)
{
    return PropertyList::toXml(fields);
}

// Declared ahead of its definition because description() hashes these bytes for its default
// checksum.
QByteArray package(int size);

// The description of a package of `link`; its checksum is that of package(300000) unless given.
QVariantMap description(const QString& link, const QString& version = "3.2",
                        const QString& sha256 = {})
{
    // The test is for null, not for empty: a caller can pass an empty, non-null checksum and have
    // it reach the record unchanged, whereas an omitted argument gets the real checksum of the
    // default package.
    const QString checksum =
        sha256.isNull()
            ? QString::fromLatin1(
                  QCryptographicHash::hash(package(300000), QCryptographicHash::Sha256).toHex())
            : sha256;
    // The size is what the record announces, not the size of package(300000), which is about 0.3
    // MB. The two lists of changes sit under different keys, one for each language, so a test can
    // tell which one was picked.
    return {{"lastVersion", version},
            {"sha256", checksum},
            {"dateSortie", "12/12/2026"},
            {"sysMin", "Debian 12"},
            {"tailleTotale", "0.5"},
            {"link", link},
            {"changes", QVariantList{"Faster joins", "A finder"}},
            {"changements", QVariantList{"Des jointures plus rapides"}}};
}

QByteArray package(int size)
{
    // The content depends on the index alone, so the server's copy, the checksum and the expected
    // file can be built separately and still agree. Multiplying by 7 alone would repeat every 256
    // bytes; the added i / 251 breaks that. Byte 0 is 0, while byte 256 is 1792 + 1, which is 1
    // once cut to eight bits, so misplaced blocks show up in the comparison.
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

} // namespace

// Qt Test runs each private slot as a test, except the four reserved names and the _data slots,
// which supply rows. init() and cleanup() surround every row, so each row starts with a new home
// and a new server.
class TestUpdateWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<LocalHttpServer> m_server;

    // Lists what an unfinished transfer would leave directly in the test home. Hidden files are
    // asked for explicitly because QDir leaves them out by default, and a partial file with a
    // leading dot would go unnoticed.
    QStringList partialFiles() const
    {
        return QDir(m_home->path()).entryList({"*.part"}, QDir::Files | QDir::Hidden);
    }
    void serveRecord(const QString& path, const QByteArray& body, int status = 200)
    {
        m_server->set(path, {status, body});
    }
    // The control with its description read and the destination answered with `target`.
    void startDownload(UpdateControl& control, const QString& target, bool starts = true)
    {
        // wait() reports an emission that arrives while it is waiting, so this step relies on the
        // description being announced after startUpdate() has returned. The spy has to exist
        // before the call that leads to the signal.
        QSignalSpy shown(&control, &UpdateControl::descriptionShown);
        control.startUpdate(UpdateRecord::Application);
        QVERIFY(shown.wait(5000));
        QSignalSpy asked(&control, &UpdateControl::destinationWanted);
        // The same call starts or stops: with no transfer running it leads to destinationWanted,
        // and during a download it ends the transfer, as stoppedDownloadIsNotDone() shows.
        control.beginStopNow();
        QVERIFY(asked.wait(5000));
        QCOMPARE(asked.first().first().toString(), "tevanor3_3.2_amd64.deb");
        control.downloadTo(target);
        // With `starts` false the control must have turned the download down by the time
        // downloadTo() returns, as for a record without a usable checksum.
        QCOMPARE(control.isDownloading(), starts);
    }

private slots:
    // Fixed once for the whole run: several tests compare with literal English texts, and the list
    // under "changes" is the one expected for this language.
    void initTestCase() { Localizer::instance().setLanguage("en"); }
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_server = std::make_unique<LocalHttpServer>();
        // The setting wins over the environment: a mirror chosen by the user.
        qputenv("TEVANOR_UPDATE_SERVER", "http://127.0.0.1:1");
        // The environment names port 1, where this test's server is not listening, so tests that
        // need an answer would fail if the environment won. Some tests overwrite this setting;
        // writing it again here gives the next one a working address.
        Settings::setString(SettingsKeys::updateServer, m_server->url().toString() + "/");
    }
    void cleanup()
    {
        // Runs after a failed test too, so the variable does not leak into the next one.
        qunsetenv("TEVANOR_UPDATE_SERVER");
        m_server.reset();
        m_home.reset();
    }

    // What the check of the main window makes of each answer of the server.
    void checkReadsTheServer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("newer");
        QTest::newRow("newer") << 200 << record({{"lastVersion", "99.0"}}) << true << true;
        QTest::newRow("same version")
            << 200 << record({{"lastVersion", UpdateCheck::runningVersion()}}) << true << false;
        // The body alone would count as a newer version; the 404 status must make the result
        // unreadable, and an unreadable result must not be reported as newer.
        QTest::newRow("error page with a record")
            << 404 << record({{"lastVersion", "99.0"}}) << false << false;
        QTest::newRow("not a record")
            << 200 << QByteArray("<html>maintenance</html>") << false << false;
        QTest::newRow("empty") << 200 << QByteArray() << false << false;
    }
    void checkReadsTheServer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        serveRecord("/updates/tn3check.xml", body, status);
        UpdateCheck check;
        QSignalSpy finished(&check, &UpdateCheck::finished);
        check.start(5);
        QVERIFY(check.isRunning());
        QVERIFY(finished.wait(5000));
        const auto result = finished.first().first().value<UpdateCheck::Result>();
        // QTEST compares with the named column of the current row, which is why "readable" and
        // "newer" are not fetched above.
        QTEST(result.readable, "readable");
        QTEST(result.isNewer(UpdateCheck::runningVersion()), "newer");
    }

    void versionsCompareAsNumbers_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("running");
        QTest::addColumn<bool>("newer");
        // Parts are compared as whole numbers: 3 equals 3, then 10 is above 9. Read as text or as
        // a decimal fraction, 3.10 would come before 3.9.
        QTest::newRow("a tenth after a ninth") << "3.10"
                                               << "3.9" << true;
        QTest::newRow("older on the server") << "3.0"
                                             << "3.1" << false;
        QTest::newRow("same") << "3.1"
                              << "3.1" << false;
        // An extra zero part adds nothing, so 3.1.0 must not be offered to someone running 3.1.
        QTest::newRow("same, one more zero") << "3.1.0"
                                             << "3.1" << false;
        QTest::newRow("not numbers") << "3.2 beta"
                                     << "3.1" << true;
    }
    void versionsCompareAsNumbers()
    {
        QFETCH(QString, last);
        QFETCH(QString, running);
        // The result is filled in by hand, so the comparison is tested without a server. It is
        // marked readable because an unreadable one is expected not to be newer, whatever its
        // version.
        UpdateCheck::Result result;
        result.readable = true;
        result.lastVersion = last;
        QTEST(result.isNewer(running), "newer");
    }

    void unreachableServerIsUnreadable()
    {
        // Replaces the address written by init() with a port where a refused connection is
        // expected; the failure must surface as descriptionUnreadable.
        Settings::setString(SettingsKeys::updateServer, "http://127.0.0.1:1");
        UpdateControl control;
        QSignalSpy unreadable(&control, &UpdateControl::descriptionUnreadable);
        control.startUpdate(UpdateRecord::Application);
        QVERIFY(unreadable.wait(5000));
    }

    void descriptionOfEachProductInTheUsersLanguage()
    {
        serveRecord("/updates/vlmcheck.xml", record(description("https://example.org/v.deb")));
        UpdateControl control;
        QSignalSpy shown(&control, &UpdateControl::descriptionShown);
        control.startUpdate(UpdateRecord::SubtitleEditor);
        QVERIFY(shown.wait(5000));
        // Zero requests for the other product's record shows that the product passed to
        // startUpdate() selects the path.
        QCOMPARE(m_server->requests("/updates/tn3check.xml"), 0);
        QCOMPARE(control.titleKey(), "updateControl14");
        QCOMPARE(control.endDetailsKey(), "updateControl16");
        const UpdateDescription& d = control.description();
        QCOMPARE(d.lastVersion, "3.2");
        QCOMPARE(d.sysMin, "Debian 12");
        QCOMPARE(d.totSize, 0.5);
        // Only the list under this language's key.
        QCOMPARE(control.changesText(), "Faster joins\nA finder\n");
        QCOMPARE(control.statusText(), "Download size: 0.5 MB");
    }

    // The link comes from the network: it is only ever a web address given to the downloader.
    void linksThatAreNotWebAddressesAreRefused_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("option") << "-o/etc/passwd";
        QTest::newRow("local file from a web server") << "file:///etc/passwd";
        QTest::newRow("other scheme") << "ftp://example.org/p.deb";
        // Plain http is refused for this host, although the download tests use http links to the
        // local server and expect them to work.
        QTest::newRow("plain http from elsewhere") << "http://example.org/p.deb";
        QTest::newRow("nothing") << "";
    }
    void linksThatAreNotWebAddressesAreRefused()
    {
        QFETCH(QString, link);
        serveRecord("/updates/tn3check.xml", record(description(link)));
        UpdateControl control;
        QSignalSpy shown(&control, &UpdateControl::descriptionShown);
        control.startUpdate(UpdateRecord::Application);
        QVERIFY(shown.wait(5000));
        // Created after the description was shown, so it records what beginStopNow() causes. A bad
        // link does not prevent the description from being displayed; it is turned down when the
        // download is requested, before any destination is asked for.
        QSignalSpy unreadable(&control, &UpdateControl::descriptionUnreadable);
        QSignalSpy asked(&control, &UpdateControl::destinationWanted);
        control.beginStopNow();
        QVERIFY(unreadable.wait(5000));
        QCOMPARE(asked.count(), 0);
    }

    // The full path of a good download: the bytes on disk equal those served, the partial file is
    // gone, and the button title returns from its downloading text to its idle one.
    void completeDownloadTakesItsName()
    {
        const QByteArray bytes = package(300000);
        serveRecord("/updates/tn3check.xml",
                    record(description(m_server->url("/dl/tevanor3_3.2_amd64.deb").toString())));
        m_server->set("/dl/tevanor3_3.2_amd64.deb", {200, bytes});
        const QString target = m_home->filePath("tevanor3_3.2_amd64.deb");
        UpdateControl control;
        QSignalSpy finished(&control, &UpdateControl::downloadFinished);
        startDownload(control, target);
        QCOMPARE(control.actionTitle(), tr_key("updateControl6"));
        QVERIFY(finished.wait(10000));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == bytes);
        QCOMPARE(partialFiles(), QStringList());
        QCOMPARE(control.progress(), 100.0);
        // The 0.5 comes from the size in the record; the 300000 bytes actually served would give
        // about 0.3.
        QCOMPARE(control.statusText(), "Downloaded: 0.5 MB");
        QCOMPARE(control.actionTitle(), tr_key("updateControl1"));
    }

    // The checksum travels in the record: a record from a plain http server elsewhere is never
    // asked for, its answer could be anyone's.
    void recordFromPlainHttpIsNotRead()
    {
        Settings::setString(SettingsKeys::updateServer, "http://updates.example.org");
        // This local hides the record() helper for the rest of the test.
        UpdateRecord record;
        QSignalSpy finished(&record, &UpdateRecord::fetchFinished);
        record.fetch(UpdateRecord::Application);
        // Even without a request, the outcome is announced through fetchFinished after fetch() has
        // returned, so callers have one path for success and refusal.
        QVERIFY(finished.wait(2000));
        QVERIFY(!finished.first().first().value<UpdateDescription>().readable);
        QVERIFY(UpdateRecord::isTrusted(QUrl("https://tevanor.org/updates/tn3check.xml")));
        QVERIFY(UpdateRecord::isTrusted(QUrl("http://127.0.0.1:8080/updates/tn3check.xml")));
    }

    // A package is downloaded only with its checksum, and kept only when it matches: what the
    // user is told to install is the maker's.
    void checksumMissingOrWrong_data()
    {
        QTest::addColumn<QString>("sha256");
        QTest::addColumn<QString>("said");
        QTest::newRow("missing") << ""
                                 << "UpdateWindow10";
        QTest::newRow("malformed") << "abc"
                                   << "UpdateWindow10";
        // A well-formed checksum of other content, the single byte "x". It passes the format
        // check, so the download starts and the mismatch appears once the bytes are there.
        QTest::newRow("another package's")
            << QString::fromLatin1(
                   QCryptographicHash::hash("x", QCryptographicHash::Sha256).toHex())
            << "UpdateWindow11";
    }
    void checksumMissingOrWrong()
    {
        QFETCH(QString, sha256);
        QFETCH(QString, said);
        serveRecord("/updates/tn3check.xml",
                    record(description(m_server->url("/dl/tevanor3_3.2_amd64.deb").toString(),
                                       "3.2", sha256)));
        m_server->set("/dl/tevanor3_3.2_amd64.deb", {200, package(300000)});
        const QString target = m_home->filePath("tevanor3_3.2_amd64.deb");
        UpdateControl control;
        QSignalSpy finished(&control, &UpdateControl::downloadFinished);
        QSignalSpy failed(&control, &UpdateControl::downloadFailed);
        startDownload(control, target, said == "UpdateWindow11");
        // A missing or malformed checksum can fail inside startDownload(), before this line.
        // wait() would miss that earlier emission, so the spy's count is looked at first.
        QVERIFY(!failed.isEmpty() || failed.wait(10000));
        const QString reason = failed.first().first().toString();
        // Compares the part of the translated text before its first percent sign, since a
        // placeholder there is replaced in the real message. A text without one is compared whole.
        QVERIFY2(reason.startsWith(tr_key(said).section('%', 0, 0)), qPrintable(reason));
        QCOMPARE(finished.count(), 0);
        QVERIFY(!QFile::exists(target));
        QCOMPARE(partialFiles(), QStringList());
    }

    // A transfer that breaks off, or an error page, is never reported as done, and leaves no
    // file that looks whole; a file already there under that name stays as it was.
    void failedDownloadsLeaveNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("cutAfter");
        QTest::newRow("cut midway") << 200 << qint64(150000);
        QTest::newRow("not found") << 404 << qint64(-1);
        QTest::newRow("server error") << 500 << qint64(-1);
        QTest::newRow("server falls silent") << 200 << qint64(-150000);
    }
    void failedDownloadsLeaveNothing()
    {
        QFETCH(int, status);
        QFETCH(qint64, cutAfter);
        serveRecord("/updates/tn3check.xml",
                    record(description(m_server->url("/dl/tevanor3_3.2_amd64.deb").toString())));
        LocalHttpServer::Reply reply{status, package(300000)};
        // A negative cut: that many bytes, then the connection stays open and says nothing.
        reply.cutAfter = qAbs(cutAfter);
        // One column encodes three cases. 150000 cuts the connection after that many bytes.
        // -150000 becomes a cut at 150000 with stall set. -1 means no cut: it is not below -1, so
        // stall stays false, and the next lines undo the 1 that qAbs() made of it.
        reply.stall = cutAfter < -1;
        if (cutAfter == -1)
            reply.cutAfter = -1;
        m_server->set("/dl/tevanor3_3.2_amd64.deb", reply);
        const QString target = m_home->filePath("tevanor3_3.2_amd64.deb");
        {
            // The inner scope closes the file, so its content is on disk before the download
            // starts.
            QFile earlier(target);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier download");
        }
        UpdateControl control;
        // In the silent row the server does not end the connection, so the failure has to come
        // from the control giving up. The limit is lowered so that this happens within the wait
        // below.
        control.setStallLimit(500);
        QSignalSpy finished(&control, &UpdateControl::downloadFinished);
        QSignalSpy failed(&control, &UpdateControl::downloadFailed);
        startDownload(control, target);
        QVERIFY(failed.wait(10000));
        QCOMPARE(finished.count(), 0);
        QVERIFY(!control.isDownloading());
        QCOMPARE(partialFiles(), QStringList());
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("earlier download"));
        QCOMPARE(control.actionTitle(), tr_key("updateControl1"));
    }

    void stoppedDownloadIsNotDone()
    {
        serveRecord("/updates/tn3check.xml",
                    record(description(m_server->url("/dl/tevanor3_3.2_amd64.deb").toString())));
        LocalHttpServer::Reply slow{200, package(300000)};
        slow.trickleMs = 20;
        m_server->set("/dl/tevanor3_3.2_amd64.deb", slow);
        const QString target = m_home->filePath("tevanor3_3.2_amd64.deb");
        UpdateControl control;
        QSignalSpy finished(&control, &UpdateControl::downloadFinished);
        QSignalSpy changed(&control, &UpdateControl::stateChanged);
        startDownload(control, target);
        // The trickling reply keeps the transfer going long enough to be caught between 0 and 100;
        // stopping outside that range would not test an interruption.
        QVERIFY(
            waitUntil([&] { return control.progress() > 0 && control.progress() < 100; }, 5000));
        QVERIFY(control.statusText().contains("MB of 0.5 MB downloaded"));
        control.beginStopNow();
        QVERIFY(!control.isDownloading());
        QCOMPARE(control.statusText(), "Download size: 0.5 MB");
        // Runs the event loop for a while, so that a late finish from the stopped transfer would
        // be counted before the checks that follow.
        QTest::qWait(200);
        QCOMPARE(finished.count(), 0);
        QVERIFY(!QFile::exists(target));
        QCOMPARE(partialFiles(), QStringList());
    }

    // The window: shown with the description, kept open during a download, and at the end it
    // goes with "closeUpdate" and reveals the package.
    void windowFollowsTheDownload()
    {
        RecordingDesktop desktop;
        LocalHttpServer::Reply slow{200, package(300000)};
        slow.trickleMs = 10;
        serveRecord("/updates/tn3check.xml",
                    record(description(m_server->url("/dl/tevanor3_3.2_amd64.deb").toString())));
        m_server->set("/dl/tevanor3_3.2_amd64.deb", slow);
        const QString target = m_home->filePath("tevanor3_3.2_amd64.deb");
        int closed = 0;
        QObject observer;
        NotificationCenter::instance().observe(&observer, NotificationNames::closeUpdate,
                                               [&closed](const Notification&) { ++closed; });

        // The test does not delete the window. QPointer turns null when the window is destroyed,
        // which is how the end of the test sees that it disposed of itself.
        QPointer<UpdateWindow> window = new UpdateWindow;
        // Stands in for the file dialog and answers at once with the target, so no modal dialog
        // blocks the test.
        window->setChooser(
            [&target](const QString&, std::function<void(const QString&)> done) { done(target); });
        window->startUpdate(UpdateRecord::Application);
        QVERIFY(waitUntil([&] { return window->isVisible(); }, 5000));
        QCOMPARE(window->windowTitle(), tr_key("updateControl13"));
        QCOMPARE(window->findChild<QLabel*>("versionField")->text(), "3.2");
        QVERIFY(window->findChild<QPlainTextEdit*>("changesText")->isReadOnly());
        auto* comm = window->findChild<QPushButton*>("comm");
        comm->click();
        QVERIFY(waitUntil([&] { return window->control().isDownloading(); }, 5000));
        QCOMPARE(comm->text(), tr_key("updateControl6"));

        // Closing during a transfer must be refused: the window stays visible and the beep is the
        // sole desktop call so far.
        window->close();
        QVERIFY(window->isVisible());
        QCOMPARE(desktop.calls, QStringList{"beep"});

        QVERIFY(waitUntil(
            [&] {
                return window->lastAlert() && window->lastAlert()->objectName() == "updateDone";
            },
            10000));
        // Accepting the final message is what lets the window go; closeUpdate must then have been
        // posted exactly once, and the last desktop call must reveal the downloaded file.
        window->lastAlert()->accept();
        QVERIFY(waitUntil([&] { return !window; }));
        QCOMPARE(closed, 1);
        QCOMPARE(desktop.calls.last(), "reveal:" + target);
    }

    // With no readable description the user gets a message instead of the window. Accepting it
    // still posts closeUpdate once and destroys the window, so observers are told of the end here
    // too.
    void windowNeverShowsAnUnreadableDescription()
    {
        serveRecord("/updates/tn3check.xml", "garbage");
        int closed = 0;
        QObject observer;
        NotificationCenter::instance().observe(&observer, NotificationNames::closeUpdate,
                                               [&closed](const Notification&) { ++closed; });
        QPointer<UpdateWindow> window = new UpdateWindow;
        window->startUpdate(UpdateRecord::Application);
        QVERIFY(waitUntil([&] { return window->lastAlert(); }, 5000));
        QCOMPARE(window->lastAlert()->objectName(), "updateUnreadable");
        QVERIFY(!window->isVisible());
        window->lastAlert()->accept();
        QVERIFY(waitUntil([&] { return !window; }));
        QCOMPARE(closed, 1);
    }
};

// Supplies main(), which creates the application object and runs the slots. The moc output is
// included below because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_MAIN(TestUpdateWindow)
#include "tst_UpdateWindow.moc"
