/*
 * Declares the installer's main window, a view on a model it does not own, with accessors that
 * hand out its widgets.
 */
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

class InstallerModel;
class QLabel;

class QProgressBar;
class QPushButton;
class QTableWidget;

// The installer's window: the checklist of three rows, Install and Launch.
class InstallerWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit InstallerWindow(InstallerModel& model, QWidget* parent = nullptr);

    QTableWidget* checklist() const { return m_table; }
    QPushButton* installButton() const { return m_install; }
    QPushButton* launchButton() const { return m_launch; }
    QMessageBox* lastAlert() const { return m_alert; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();
    void onInstallFinished(bool ok, const QString& reason);

    // Held by reference, so the model must outlive the window.
    InstallerModel& m_model;
    QTableWidget* m_table;
    QPushButton* m_install;
    QPushButton* m_launch;
    QProgressBar* m_busy;
    QLabel* m_status;
    // Turns null by itself when the alert, deleted on close, is gone.
    QPointer<QMessageBox> m_alert;
};
