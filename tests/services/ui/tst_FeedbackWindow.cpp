/*
 * Sends feedback from the real window to a fake "sendmail" and reads back what that program was
 * given. Each test starts in a new TestHome, and those that install the fake point PATH at one
 * folder there; environment variables tell it where to write, so the set-up has to come before the
 * window sends. An empty text or a local-only service brings its alert during the call, while
 * results that depend on the program arrive through the event loop and are waited for. cleanup()
 * puts the environment back, because all tests share one process.
 */
#include "TestHome.h"
#include "WaitUntil.h"
#include "foundation/Localizer.h"
#include "platform/DesktopServices.h"
#include "services/FeedBackControl.h"
#include "services/ui/FeedbackWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records the program the window asks the desktop to start, which starts or not.
class ProgramStarter : public DesktopServices
{
public:
    // Registers itself as the desktop for the whole process, and unregisters when it goes. Declare
    // it before the window that uses it, so that it is destroyed after it.
    explicit ProgramStarter(bool starts) : m_starts(starts) { DesktopServices::setInstance(this); }
    ~ProgramStarter() override { DesktopServices::setInstance(nullptr); }
    void beep() override {}
    bool startProgram(const QString& program, const QStringList& arguments) override
    {
        // One flat list, program first, lets a single comparison check the whole command line; a
        // second call would overwrite the first. Nothing is really started.
        started = QStringList{program} + arguments;
        return m_starts;
    }
    QStringList started;

private:
    bool m_starts;
};

} // namespace

// The feedback window against a mail program that records what it is given.
class TestFeedbackWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    QByteArray m_path;
    // Where the fake program writes its standard input, that is the mail; m_args takes its
    // arguments. Neither file exists in a new home, so finding one shows that the program ran.
    QString m_mail;
    QString m_args;

    // A PATH of one folder, holding a "sendmail" (the fake program) or nothing.
    void installMailProgram(bool present)
    {
        const QString bin = m_home->filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        if (present)
            QVERIFY(QFile::link(QStringLiteral(TEVANOR_FAKE_PROGRAM), bin + "/sendmail"));
        // Replaces PATH rather than adding to it, so a real sendmail further along the search path
        // cannot be picked up.
        qputenv("PATH", bin.toUtf8());
    }

private slots:
    void initTestCase()
    {
        Localizer::instance().setLanguage("en");
        m_path = qgetenv("PATH");
    }
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_mail = m_home->filePath(QStringLiteral("mail.txt"));
        m_args = m_home->filePath(QStringLiteral("args"));
        qputenv("FAKE_SENDMAIL_STDIN_FILE", m_mail.toUtf8());
        qputenv("FAKE_SENDMAIL_ARGS_FILE", m_args.toUtf8());
        // This machine's own mail set-up plays no part.
        FeedBackControl::setConfigurationRoot(m_home->path());
    }
    void cleanup()
    {
        // Runs after failed and skipped tests too, so variables set by one test, such as a
        // refusing exit status, do not reach the next.
        for (const char* name :
             {"FAKE_SENDMAIL_STDIN_FILE", "FAKE_SENDMAIL_ARGS_FILE", "FAKE_SENDMAIL_EXIT",
              "FAKE_SENDMAIL_TICKS", "FAKE_SENDMAIL_CREATE"})
            qunsetenv(name);
        qputenv("PATH", m_path);
        FeedBackControl::setConfigurationRoot({});
        m_home.reset();
    }

    void mailLeavesInUtf8WithItsHeaders()
    {
        installMailProgram(true);
        // On the heap and behind a QPointer because the window may delete itself when closed; the
        // tests with a window on the stack switch WA_DeleteOnClose off for the same reason.
        QPointer<FeedbackWindow> window = new FeedbackWindow;
        window->show();
        // Accents, a long dash and Japanese need UTF-8; the lone dot is what ends a mail for
        // sendmail by default. The CR LF pairs come out as plain line feeds in the mail below.
        const QString text = QStringLiteral("Très bien — 日本語\r\n.\r\nsecond line");
        window->message()->setPlainText(text);
        window->sendButton()->click();
        QVERIFY(waitUntil([&] { return window->lastAlert(); }, 5000));
        QCOMPARE(window->lastAlert()->objectName(), "feedbackSent");
        // Handed to the mail service, which is all that is known.
        QCOMPARE(window->lastAlert()->text(), tr_key("feedBack7"));
        QVERIFY(window->sendButton()->isEnabled());

        // -t: recipients from the headers; -oi: the lone dot of the text does not end the mail.
        QVERIFY(contents(m_args).startsWith(QByteArray("-t\0-oi\0LD_LIBRARY_PATH", 22)));
        const QByteArray mail = contents(m_mail);
        const int blank = mail.indexOf("\n\n");
        QVERIFY(blank > 0);
        const QList<QByteArray> headers = mail.left(blank).split('\n');
        QVERIFY(headers.contains("To: feedback@tevanor.org"));
        QVERIFY(headers.contains("Subject: Tevanor 3 feedBack"));
        QVERIFY(headers.contains("Content-Type: text/plain; charset=UTF-8"));
        QVERIFY(headers.contains("Content-Transfer-Encoding: 8bit"));
        QCOMPARE(QString::fromUtf8(mail.mid(blank + 2)),
                 QStringLiteral("Très bien — 日本語\n.\nsecond line\n"));
        delete window;
    }

    void nothingToSendRunsNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << QStringLiteral("  \n\t\n");
    }
    void nothingToSendRunsNothing()
    {
        QFETCH(QString, text);
        installMailProgram(true);
        FeedbackWindow window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.message()->setPlainText(text);
        window.sendFeedback();
        // The alert is there on return, without a wait: the text is judged before a program is
        // started.
        QVERIFY(window.lastAlert());
        QCOMPARE(window.lastAlert()->objectName(), "feedbackEmpty");
        QCOMPARE(window.lastAlert()->text(), tr_key("feedBack5"));
        QVERIFY(!window.control().isSending());
        // Keeps the event loop going long enough for a program started by mistake to leave its
        // arguments file.
        QTest::qWait(100);
        QVERIFY(!QFile::exists(m_args));
    }

    // A mail program that refuses the mail, or no mail program at all: the sheet says it was
    // not sent, and why as far as we know.
    void undeliveredMailIsSaidSo_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("details");
        QTest::newRow("refused") << true << "feedBack2";
        QTest::newRow("no mail program") << false << "FeedbackWindow4";
    }
    void undeliveredMailIsSaidSo()
    {
        QFETCH(bool, present);
        QFETCH(QString, details);
        installMailProgram(present);
        // mailProgram() may also look outside PATH, so an empty PATH folder does not prove that
        // there is none; the row then has nothing to show.
        if (!present && !FeedBackControl::mailProgram().isEmpty())
            QSKIP("this machine has a mail program outside PATH");
        qputenv("FAKE_SENDMAIL_EXIT", "1");
        FeedbackWindow window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.message()->setPlainText(QStringLiteral("hello"));
        window.sendFeedback();
        QVERIFY(waitUntil([&] { return window.lastAlert(); }, 5000));
        QCOMPARE(window.lastAlert()->objectName(), "feedbackNotSent");
        QCOMPARE(window.lastAlert()->text(), tr_key("feedBack1"));
        QCOMPARE(window.lastAlert()->informativeText(), tr_key(details));
        QVERIFY(window.lastAlert()->findChild<QPushButton*>("composeInMailProgram"));
        QVERIFY(window.sendButton()->isEnabled());
        QCOMPARE(window.message()->toPlainText(), QStringLiteral("hello"));
    }

    // A mail service set up for this machine only would take the mail and keep it: it is not
    // given the mail, and the user's own mail program is offered with the text filled in.
    void localOnlyServiceIsNotUsed_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("opens"); // whether a mail program opens
        QTest::newRow("exim4 local") << "etc/exim4/update-exim4.conf.conf"
                                     << QByteArray("dc_eximconfig_configtype='local'\n") << true;
        QTest::newRow("postfix local only")
            << "etc/postfix/main.cf" << QByteArray("default_transport = error\n") << true;
        QTest::newRow("no mail program either")
            << "etc/exim4/update-exim4.conf.conf"
            << QByteArray("dc_eximconfig_configtype='local'\n") << false;
    }
    void localOnlyServiceIsNotUsed()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, contents);
        QFETCH(bool, opens);
        // A working mail program is installed on purpose: that it is not run must come from the
        // configuration file, not from its absence.
        installMailProgram(true);
        const QString path = m_home->filePath(file);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile config(path);
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(contents);
        config.close();
        ProgramStarter desktop(opens);
        FeedbackWindow window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.message()->setPlainText(QStringLiteral("Une idée"));
        window.sendFeedback();
        QVERIFY(window.lastAlert());
        QCOMPARE(window.lastAlert()->objectName(), "feedbackLocalOnly");
        QCOMPARE(window.lastAlert()->informativeText(), tr_key("feedBack9"));
        QVERIFY(!window.control().isSending());
        QTest::qWait(100);
        QVERIFY(!QFile::exists(m_args)); // the mail service was never given it
        window.lastAlert()->findChild<QPushButton*>("composeInMailProgram")->click();
        QCOMPARE(desktop.started,
                 QStringList({"xdg-email", "--utf8", "--subject", "Tevanor 3 feedBack", "--body",
                              "Une idée", "feedback@tevanor.org"}));
        if (!opens) {
            // The first alert may still be the last one for a moment, so the wait is for the name
            // of the new one. It gives the address, for a user who has to write by other means.
            QVERIFY(waitUntil([&] {
                return window.lastAlert() &&
                       window.lastAlert()->objectName() == "feedbackNoMailProgram";
            }));
            QVERIFY(window.lastAlert()->informativeText().contains("feedback@tevanor.org"));
        }
    }

    void sendIsOffWhileTheMailLeaves()
    {
        installMailProgram(true);
        // Keeps the fake running for a while, so that the checks below fall within the sending.
        qputenv("FAKE_SENDMAIL_TICKS", "4");
        FeedbackWindow window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.message()->setPlainText(QStringLiteral("hello"));
        QSignalSpy finished(&window.control(), &FeedBackControl::feedbackFinished);
        window.sendFeedback();
        QVERIFY(!window.sendButton()->isEnabled());
        // Goes past the disabled button to the control itself, which refuses a second mail on its
        // own while one is leaving.
        QCOMPARE(window.control().sendFeedback(QStringLiteral("again")),
                 FeedBackControl::Send::Busy);
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(window.sendButton()->isEnabled());
        QCOMPARE(contents(m_mail).count("hello"), 1);
    }

    // The window goes while the mail program still runs: no crash, and the mail still leaves.
    void closingTheWindowDoesNotLoseTheMail()
    {
        installMailProgram(true);
        qputenv("FAKE_SENDMAIL_TICKS", "3");
        const QString ended = m_home->filePath(QStringLiteral("ended"));
        qputenv("FAKE_SENDMAIL_CREATE", ended.toUtf8());
        QPointer<FeedbackWindow> window = new FeedbackWindow;
        window->show();
        window->message()->setPlainText(QStringLiteral("sent after the window went"));
        window->sendButton()->click();
        // Proves that the close comes while the program runs; otherwise the test would show
        // nothing.
        QVERIFY(window->control().isSending());
        window->close();
        QVERIFY(waitUntil([&] { return !window; }));
        // The program is still read to its end, which it reaches after its ticks.
        QVERIFY(waitUntil([&] { return QFile::exists(ended); }, 5000));
        QVERIFY(contents(m_mail).contains("sent after the window went"));
        // Leaves time for the end of the program to be reported after the window has gone; a
        // handler still using the window would fail here.
        QTest::qWait(200);
    }
};

QTEST_MAIN(TestFeedbackWindow)
#include "tst_FeedbackWindow.moc"
