/*
 * Lets the user write a message, hands it to the feedback control and reports the outcome in a
 * sheet over the window. sendFeedback() deals at once with the results that start no delivery; a
 * started one locks the form until the control's feedbackFinished() reaches onFinished(), which
 * unlocks it. When the message could not be delivered, the sheet gets an extra button that passes
 * the same text to the user's mail program. The text is not cleared here after any outcome, so it
 * stays available for another attempt.
 */
#include "services/ui/FeedbackWindow.h"

#include "foundation/Localizer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

FeedbackWindow::FeedbackWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("feedbackWindow"));
    setWindowTitle(tr_key(QStringLiteral("FeedbackWindow1")));
    // Closing deletes the window together with its control member, so it has to be created with
    // new and callers should not keep a plain pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* intro = new QLabel(tr_key(QStringLiteral("FeedbackWindow2")), this);
    intro->setWordWrap(true);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("textMessage"));
    m_prog = new QProgressBar(this);
    m_prog->setObjectName(QStringLiteral("prog"));
    // A range of 0 to 0 turns the bar into a busy indicator without a percentage.
    m_prog->setRange(0, 0);
    m_prog->setTextVisible(false);
    m_prog->setMaximumWidth(120);
    m_prog->hide();
    m_send = new QPushButton(tr_key(QStringLiteral("FeedbackWindow3")), this);
    m_send->setObjectName(QStringLiteral("sendFeedback"));
    m_send->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(m_text, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_prog);
    bottom->addStretch(1);
    bottom->addWidget(m_send);
    layout->addLayout(bottom);
    resize(440, 320);
    connect(m_send, &QPushButton::clicked, this, &FeedbackWindow::sendFeedback);
    connect(&m_control, &FeedBackControl::feedbackFinished, this, &FeedbackWindow::onFinished);
}

void FeedbackWindow::sendFeedback()
{
    // Only Started locks the form, because only then does onFinished() have to unlock it; Busy
    // returns silently, leaving the delivery under way and its lock as they are.
    switch (m_control.sendFeedback(m_text->toPlainText())) {
    case FeedBackControl::Send::Empty:
        sheet(QStringLiteral("feedbackEmpty"), "feedBack5", "feedBack6");
        return;
    case FeedBackControl::Send::NoMailProgram:
        offerMailProgram(sheet(QStringLiteral("feedbackNotSent"), "feedBack1", "FeedbackWindow4"));
        return;
    case FeedBackControl::Send::LocalOnly:
        offerMailProgram(sheet(QStringLiteral("feedbackLocalOnly"), "feedBack1", "feedBack9"));
        return;
    case FeedBackControl::Send::Busy:
        return;
    case FeedBackControl::Send::Started:
        setSending(true);
        return;
    }
}

void FeedbackWindow::onFinished(bool delivered)
{
    setSending(false);
    // The mail service took the mail: whether it leaves the machine is its own affair, and is
    // said as such.
    if (delivered)
        sheet(QStringLiteral("feedbackSent"), "feedBack7", "feedBack8");
    else
        offerMailProgram(sheet(QStringLiteral("feedbackNotSent"), "feedBack1", "feedBack2"));
}

// The sheet is already open when its button is added. This works because open() returns at once
// instead of waiting for the user's answer.
void FeedbackWindow::offerMailProgram(QMessageBox* box)
{
    QPushButton* compose =
        box->addButton(tr_key(QStringLiteral("FeedbackWindow5")), QMessageBox::ActionRole);
    compose->setObjectName(QStringLiteral("composeInMailProgram"));
    connect(compose, &QPushButton::clicked, this, [this] {
        if (FeedBackControl::composeInMailProgram(m_text->toPlainText()))
            return;
        QApplication::beep();
        // sheet() first sets the text as it stands in the table; the call chained to it replaces
        // that with the same text, the recipient filled in.
        sheet(QStringLiteral("feedbackNoMailProgram"), "feedBack1", "FeedbackWindow6")
            ->setInformativeText(
                tr_key(QStringLiteral("FeedbackWindow6")).arg(FeedBackControl::recipient()));
    });
}

void FeedbackWindow::setSending(bool sending)
{
    m_send->setEnabled(!sending);
    m_text->setReadOnly(sending);
    if (!sending) {
        m_prog->hide();
        return;
    }
    // A delivery that is over at once shows no indicator at all.
    QTimer::singleShot(300, m_prog, [this] {
        // Asked again when the 300 ms are over: a delivery that took 200 ms leaves the bar hidden,
        // one still running shows it.
        if (m_control.isSending())
            m_prog->show();
    });
}

// Opens the sheet without blocking and returns it still open, so callers can add to it. The box
// deletes itself when closed, and m_alert, a guarded pointer, then becomes null. Being a visible
// modal child of the window, it also makes HelpBubbleFilter::mayShow() hold back help bubbles.
QMessageBox* FeedbackWindow::sheet(const QString& objectName, const char* textKey,
                                   const char* detailsKey)
{
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Tevanor 3"),
                                tr_key(QString::fromLatin1(textKey)), QMessageBox::Ok, this);
    box->setObjectName(objectName);
    box->setInformativeText(tr_key(QString::fromLatin1(detailsKey)));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
    m_alert = box;
    return box;
}
