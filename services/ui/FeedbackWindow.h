#pragma once

#include "services/FeedBackControl.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The feedback window: the user's message and Send. The result comes as a sheet over the window;
// closing the window while the mail leaves does not stop it.
class FeedbackWindow : public QDialog
{
    Q_OBJECT
public:
    explicit FeedbackWindow(QWidget* parent = nullptr);

    FeedBackControl& control() { return m_control; }
    QPlainTextEdit* message() const { return m_text; }
    QPushButton* sendButton() const { return m_send; }
    QMessageBox* lastAlert() const { return m_alert; }

    void sendFeedback();

private:
    void onFinished(bool delivered);
    void setSending(bool sending);
    // The sheet offers to write the message with the user's own mail program instead.
    void offerMailProgram(QMessageBox* box);
    QMessageBox* sheet(const QString& objectName, const char* textKey, const char* detailsKey);

    FeedBackControl m_control;
    QPlainTextEdit* m_text;
    QProgressBar* m_prog;
    QPushButton* m_send;
    QPointer<QMessageBox> m_alert;
};
