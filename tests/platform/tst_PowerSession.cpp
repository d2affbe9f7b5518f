/*
 * Checks whom a request for sleep or power-off reaches and what the user is told when it is
 * refused. Two fake services record each call and answer with success or an error, as the test has
 * set beforehand. The logind fake is on the bus from the start, while the session manager joins
 * only for the test that needs it. Every request goes through one helper that waits for the answer
 * and returns its text.
 */
#include "PrivateBus.h"
#include "foundation/Localizer.h"
#include "platform/PowerSession.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

// What a fake service was asked, and what it answers: nothing, or an error.
struct Answers
{
    QStringList calls;
    // Left empty, the call succeeds; otherwise this is the text of the error sent back.
    QString refusal;
};

// The class info gives the interface name under which the slots are exported, which callers must
// match. QDBusContext gives a slot access to the call being handled, so it can answer with an
// error in place of the normal reply.
class FakeSession : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")
public:
    explicit FakeSession(Answers& answers) : m_answers(answers) {}
public slots:
    void Shutdown()
    {
        m_answers.calls << QStringLiteral("session Shutdown");
        if (!m_answers.refusal.isEmpty())
            sendErrorReply(QDBusError::AccessDenied, m_answers.refusal);
    }

private:
    // A reference to the test's own record: the test changes the refusal or clears the calls, and
    // the fake sees it at once.
    Answers& m_answers;
};

class FakeLogind : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    explicit FakeLogind(Answers& answers) : m_answers(answers) {}
public slots:
    void PowerOff(bool interactive) { record(QStringLiteral("PowerOff"), interactive); }
    void Suspend(bool interactive) { record(QStringLiteral("Suspend"), interactive); }

private:
    void record(const QString& method, bool interactive)
    {
        // This flag travels in the message itself, apart from the method's boolean argument. Both
        // are recorded, so a call with the two set reads "logind Suspend(true) may ask".
        const bool mayAsk = message().isInteractiveAuthorizationAllowed();
        m_answers.calls << QStringLiteral("logind %1(%2)%3")
                               .arg(method)
                               .arg(interactive ? "true" : "false")
                               .arg(mayAsk ? " may ask" : "");
        if (!m_answers.refusal.isEmpty())
            sendErrorReply(QDBusError::AccessDenied, m_answers.refusal);
    }
    Answers& m_answers;
};

} // namespace

// Sleep and power-off asked of a desktop session and of logind, both played by services of the
// test's own on a private bus: the real ones are never reached (the bus stands for the system bus
// too).
class TestPowerSession : public QObject
{
    Q_OBJECT

private:
    PrivateBus m_bus; // first made, last gone
    // Declared before the two fakes, which keep references to them, and so also destroyed after
    // them.
    Answers m_session, m_logind;
    FakeSession m_sessionObject{m_session};
    FakeLogind m_logindObject{m_logind};

    // Returns an empty string for success, the reason for a refusal, or "no answer" after 10
    // seconds, a text that none of the tests expects. Waiting runs the event loop, which the fakes
    // need as well, since their slots run in this same thread.
    QString ask(PowerSession::Action action)
    {
        bool answered = false;
        QString refusal;
        PowerSession::request(action, [&](const QString& why) {
            answered = true;
            refusal = why;
        });
        if (!QTest::qWaitFor([&] { return answered; }, 10000))
            return QStringLiteral("no answer");
        return refusal;
    }

private slots:
    void initTestCase()
    {
        // The tests compare whole sentences, so the language must not depend on the machine.
        Localizer::instance().setLanguage("en");
        if (!m_bus.start())
            QSKIP("dbus-daemon is not installed (scripts/setup installs it)");
        QDBusConnection fake = PrivateBus::fake();
        QVERIFY(fake.registerObject("/org/freedesktop/login1", &m_logindObject,
                                    QDBusConnection::ExportAllSlots));
        // The name is claimed after the object is in place, so whoever finds the service finds its
        // object too.
        QVERIFY(fake.registerService("org.freedesktop.login1"));
    }
    // Clears calls and refusals before each test, so that a refusal set by one does not make the
    // next one fail.
    void init()
    {
        m_session = {};
        m_logind = {};
    }

    void sleepAsksLogindAndMayAskThePassword()
    {
        QCOMPARE(ask(PowerSession::Action::Suspend), QString());
        QCOMPARE(m_logind.calls, QStringList{"logind Suspend(true) may ask"});
    }

    // Relies on no session manager being on the bus: the only test that registers one takes it off
    // again.
    void powerOffWithoutASessionManagerAsksLogind()
    {
        QCOMPARE(ask(PowerSession::Action::PowerOff), QString());
        QCOMPARE(m_logind.calls, QStringList{"logind PowerOff(true) may ask"});
    }

    void aRefusalIsSaid()
    {
        m_logind.refusal = "Operation inhibited by \"Films\"";
        QCOMPARE(
            ask(PowerSession::Action::PowerOff),
            QStringLiteral("The machine was not powered off: Operation inhibited by \"Films\""));
    }

    // The session manager asks the programs holding unsaved work; what it decides stands, and
    // logind is not asked over its head.
    void theSessionManagerComesFirstAndHasTheLastWord()
    {
        QDBusConnection fake = PrivateBus::fake();
        QVERIFY(fake.registerObject("/org/gnome/SessionManager", &m_sessionObject,
                                    QDBusConnection::ExportAllSlots));
        QVERIFY(fake.registerService("org.gnome.SessionManager"));
        QCOMPARE(ask(PowerSession::Action::PowerOff), QString());
        // The whole list is compared, so a second call would fail the test as surely as a missing
        // one.
        QCOMPARE(m_session.calls, QStringList{"session Shutdown"});
        m_session.refusal = "Cancelled by the user";
        QCOMPARE(ask(PowerSession::Action::PowerOff),
                 QStringLiteral("The machine was not powered off: Cancelled by the user"));
        // Covers both requests above: logind is left alone after the session manager agrees and
        // also after it refuses.
        QVERIFY(m_logind.calls.isEmpty());
        QVERIFY(fake.unregisterService("org.gnome.SessionManager"));
        fake.unregisterObject("/org/gnome/SessionManager");
    }

    void nobodyToAsk()
    {
        QDBusConnection fake = PrivateBus::fake();
        // Only the name is given up; the object stays registered, so claiming the name again below
        // restores the service in full.
        QVERIFY(fake.unregisterService("org.freedesktop.login1"));
        QCOMPARE(ask(PowerSession::Action::Suspend),
                 QStringLiteral("The machine was not put to sleep: neither the desktop session nor "
                                "the login manager (logind) answered."));
        QVERIFY(fake.registerService("org.freedesktop.login1"));
    }
};

QTEST_GUILESS_MAIN(TestPowerSession)
#include "tst_PowerSession.moc"
