#pragma once

#include "foundation/ToolRun.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

// Sends the user's message to the maker as a plain-text mail through the system's mail
// service (sendmail -t -oi, which every mail transfer agent provides), in the background.
class FeedBackControl : public QObject
{
    Q_OBJECT
public:
    explicit FeedBackControl(QObject* parent = nullptr);
    // A delivery under way is left to finish on its own: the mail is not lost with the window.
    ~FeedBackControl() override;

    static QString recipient();
    static QString subject() { return QStringLiteral("Tevanor 3 feedBack"); }
    // sendmail on PATH, else where mail transfer agents put it; empty when there is none.
    static QString mailProgram();
    // The whole message as sendmail -t reads it: headers in UTF-8 (RFC 2047 where needed), a
    // blank line, the text with its line breaks as line feeds.
    static QByteArray composeMail(const QString& text);

    enum class Send
    {
        Started,
        Empty,         // nothing to send: "feedBack5"
        NoMailProgram, // not delivered: "feedBack1"
        LocalOnly,     // the mail service keeps mail on this machine: nothing was handed to it
        Busy           // a delivery is under way
    };
    Send sendFeedback(const QString& text);

    // Whether this machine's mail service is set up to deliver on this machine only (Debian's
    // exim4 as installed by default, postfix "Local only"): a mail handed to it never reaches
    // the authors. Read from {root}/etc (tests give a root of their own).
    static bool deliversOnlyLocally(const QString& root = QStringLiteral("/"));
    static void setConfigurationRoot(const QString& root);
    // The user's own mail program with the address, the subject and the text filled in
    // (xdg-email): false when none could be opened.
    static bool composeInMailProgram(const QString& text);
    bool isSending() const { return bool(m_run); }

    static constexpr int kTimeoutMs = 60000;

signals:
    void feedbackFinished(bool delivered);

private:
    void onEnded();

    QPointer<ToolRun> m_run;
    QTimer m_limit;
};
