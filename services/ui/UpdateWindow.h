#pragma once

#include "services/UpdateControl.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The update window: what a new version of the application or of the subtitle editor offers,
// and its download. It shows itself once the description has been read; an unreadable one gives
// an alert instead. It cannot be closed while a download runs.
class UpdateWindow : public QDialog
{
    Q_OBJECT
public:
    explicit UpdateWindow(QWidget* parent = nullptr);

    void startUpdate(int product);
    UpdateControl& control() { return m_control; }

    // Where the package goes (a save panel; tests answer at once). An empty path cancels.
    using Chooser =
        std::function<void(const QString& proposedName, std::function<void(const QString&)> done)>;
    void setChooser(Chooser chooser) { m_choose = std::move(chooser); }
    QMessageBox* lastAlert() const { return m_alert; }

signals:
    // Posted as "closeUpdate" too; the window deletes itself after.
    void updateClosed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showDescription();
    void refresh();
    void finish();
    QMessageBox* alert(const QString& objectName, const QString& text, const QString& details,
                       QWidget* over);

    UpdateControl m_control;
    Chooser m_choose;
    QLabel* m_title;
    QLabel* m_version;
    QLabel* m_date;
    QLabel* m_sysMin;
    QLabel* m_size;
    QLabel* m_status;
    QPlainTextEdit* m_changes;
    QProgressBar* m_progress;
    QPushButton* m_comm;
    QPointer<QMessageBox> m_alert;
    bool m_closed = false;
};
