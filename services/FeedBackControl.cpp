/*
 * Turns the user's message into a plain-text mail and pipes it to the system's sendmail in a child
 * process. sendFeedback() refuses blank text, a second delivery, a missing program and a
 * local-only mail service, in that order, before any process is started. m_run is set while a
 * delivery is under way; both the process's end and the m_limit timer lead to onEnded(), which
 * clears it and reports the result.
 */
#include "services/FeedBackControl.h"

#include "foundation/ToolRun.h"
#include "platform/DesktopServices.h"
#include "services/UpdateCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

namespace {

// A header's text as it may travel: plain when it is printable ASCII, else one encoded word.
QByteArray headerText(const QString& text)
{
    // Control characters fail this test too, so a line break in the text cannot end the header and
    // begin another.
    bool plain = true;
    for (QChar c : text)
        plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (plain)
        return text.toLatin1();
    QString single = text;
    single.replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    return "=?UTF-8?B?" + single.toUtf8().toBase64() + "?=";
}

} // namespace

FeedBackControl::FeedBackControl(QObject* parent) : QObject(parent)
{
    m_limit.setSingleShot(true);
    m_limit.setInterval(kTimeoutMs);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        // If stop() brings on outputEnded at once, onEnded() has already cleared m_run, and the
        // call below returns without a second signal.
        if (m_run)
            m_run->stop(1000);
        onEnded();
    });
}

FeedBackControl::~FeedBackControl()
{
    if (!m_run)
        return;
    ToolRun* run = m_run;
    run->disconnect(this);
    // The run is a child of this object and would be deleted with it; owned by the application, it
    // lives on and deletes itself when its output ends.
    run->setParent(QCoreApplication::instance());
    // The timer below takes over what is left of the limit: after 45000 of 60000 ms, the run gets
    // 15000 more. It has the run as its context, so it does nothing once the run is gone.
    connect(run, &ToolRun::outputEnded, run, &QObject::deleteLater);
    // The time limit goes on without the window: a mail program that hangs is ended.
    QTimer::singleShot(std::max(1, int(m_limit.remainingTime())), run, [run] {
        run->stop(1000);
        run->deleteLater();
    });
}

QString FeedBackControl::recipient()
{
    return QStringLiteral("feedback@tevanor.org");
}

QString FeedBackControl::mailProgram()
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("sendmail"));
    // An ordinary user's PATH often leaves out the system directories searched next.
    if (!onPath.isEmpty())
        return onPath;
    return QStandardPaths::findExecutable(
        QStringLiteral("sendmail"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/lib")});
}

QByteArray FeedBackControl::composeMail(const QString& text)
{
    // CRLF goes first, or it would become two line feeds: "a\r\nb\rc" ends up as "a\nb\nc\n".
    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!body.endsWith(QLatin1Char('\n')))
        body += QLatin1Char('\n');
    QByteArray mail;
    mail += "To: " + headerText(recipient()) + '\n';
    mail += "Subject: " + headerText(subject()) + '\n';
    mail += "MIME-Version: 1.0\n";
    mail += "Content-Type: text/plain; charset=UTF-8\n";
    mail += "Content-Transfer-Encoding: 8bit\n";
    mail += "X-Mailer: Tevanor 3 " + headerText(UpdateCheck::runningVersion()) + '\n';
    // The empty line ends the headers; what follows is body.
    mail += '\n';
    mail += body.toUtf8();
    return mail;
}

namespace {
QString s_configurationRoot = QStringLiteral("/");

// The value of `key` in a file of "key = value" or "key='value'" lines; empty when absent.
QString setting(const QString& path, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString value;
    while (!file.atEnd()) {
        const QString line = QString::fromLocal8Bit(file.readLine()).trimmed();
        // A longer key with the same beginning passes this test but is dropped below, as its rest
        // does not start with "=".
        if (line.startsWith(QLatin1Char('#')) || !line.startsWith(key))
            continue;
        const QString rest = line.mid(key.size()).trimmed();
        if (!rest.startsWith(QLatin1Char('=')))
            continue;
        // Reading goes on after a match, so the last assignment in the file wins.
        value = rest.mid(1).trimmed();
        value.remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
    }
    return value;
}
} // namespace

void FeedBackControl::setConfigurationRoot(const QString& root)
{
    s_configurationRoot = root.isEmpty() ? QStringLiteral("/") : root;
}

bool FeedBackControl::deliversOnlyLocally(const QString& root)
{
    // A file that is absent or unreadable gives an empty setting, which does not count as
    // local-only.
    const QString etc = QDir(root).filePath(QStringLiteral("etc"));
    // "none": no mail at all leaves or arrives.
    const QString exim = setting(etc + QStringLiteral("/exim4/update-exim4.conf.conf"),
                                 QStringLiteral("dc_eximconfig_configtype"));
    if (exim == QLatin1String("local") || exim == QLatin1String("none"))
        return true;
    return setting(etc + QStringLiteral("/postfix/main.cf"), QStringLiteral("default_transport")) ==
           QLatin1String("error");
}

bool FeedBackControl::composeInMailProgram(const QString& text)
{
    return DesktopServices::instance().startProgram(
        QStringLiteral("xdg-email"), {QStringLiteral("--utf8"), QStringLiteral("--subject"),
                                      subject(), QStringLiteral("--body"), text, recipient()});
}

FeedBackControl::Send FeedBackControl::sendFeedback(const QString& text)
{
    if (text.trimmed().isEmpty())
        return Send::Empty;
    if (isSending())
        return Send::Busy;
    const QString program = mailProgram();
    if (program.isEmpty())
        return Send::NoMailProgram;
    // Handed to such a service, the mail would be "sent" and stay in a local mailbox.
    if (deliversOnlyLocally(s_configurationRoot))
        return Send::LocalOnly;
    m_run = new ToolRun(this);
    connect(m_run, &ToolRun::outputEnded, this, &FeedBackControl::onEnded);
    ToolRun::Options options;
    options.libraryEnvironment = false;
    // -t: the recipients come from the headers; -oi: a line holding a single dot is text.
    m_run->startDirect(program, {QStringLiteral("-t"), QStringLiteral("-oi")}, options);
    m_run->write(composeMail(text));
    // sendmail reads the message up to the end of its input, so without this it would wait until
    // the time limit.
    m_run->closeInput();
    m_limit.start();
    return Send::Started;
}

void FeedBackControl::onEnded()
{
    m_limit.stop();
    if (!m_run)
        return;
    ToolRun* run = m_run;
    // Cleared before the signal, so that a slot finds isSending() false and may send again.
    m_run = nullptr;
    // True means that sendmail took the mail, not that it reached the recipient.
    const bool delivered = run->hasEnded() && !run->failed() && !run->stoppedByUser();
    run->deleteLater();
    emit feedbackFinished(delivered);
}
