#pragma once

#include "foundation/ClockTimer.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

class QComboBox;
class QDialog;
class QDockWidget;
class QMessageBox;
class QVBoxLayout;
class ProgrammedStart;
class TaskController;
class TaskRowWidget;
class Tn3TaskView;

// The queue window: one row per task in a scrolling column, the toolbar, the queue switch, the
// counters (also in the details drawer), and the sheets of the queue (end of the queue
// countdown, warnings, programmed start, task details). Everything it shows comes from the
// TaskController and the task items.
class QueueWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit QueueWindow(TaskController& controller, QWidget* parent = nullptr);
    ~QueueWindow() override;

    TaskRowWidget* row(const QString& uid) const;
    QDockWidget* drawer() const { return m_drawer; }
    QDialog* countdownSheet() const { return m_countdown; }
    QString counterText() const; // "waiting running finished deactivated"
    QDialog* openDetails(Tn3TaskView* task);
    QDialog* openProgrammedStart();
    ProgrammedStart& programmedStart() const { return *m_programmed; }
    // The notice of the first starts, until its box says no more (nullptr then).
    QMessageBox* showStartUpNotice();
    // Where the end-of-task panel stands on a screen.
    static QPoint endOfTaskPanelPosition(const QRect& screen, const QSize& panel);
    QWidget* showEndOfTaskPanel();
    // How long the end-of-task panel shows at full, and each tenth of its fade: tests shorten
    // them. Taken when the panel is first made.
    struct EndOfTaskPanelTiming
    {
        int fullMs = 2000;
        int fadeStepMs = 100;
    };
    void setEndOfTaskPanelTiming(const EndOfTaskPanelTiming& timing) { m_endPanelTiming = timing; }
    // What happens to the window and its open sheets when the application goes to the background
    // or comes back (the setting eventTasksManager).
    void applyBackgroundBehaviour(bool active);
    ClockTimer& backgroundFade() { return m_fade; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildToolBar();
    void addRow(Tn3TaskView* item);
    void removeRow(Tn3TaskView* item, bool poof);
    void showPuff(const QPoint& at);
    void refreshCounters();
    void showWarning(Tn3TaskView* item);
    void showCountdown(const QString& messageKey);
    void showPowerActionRefused(const QString& reason);
    void fadeStep();
    QList<QDialog*> openSheets() const;
    void setOpacityWithSheets(qreal opacity);
    void hideWithSheets();
    void showRunnerLockRefused(const QString& message);

    TaskController& m_controller;
    ProgrammedStart* m_programmed;
    QVBoxLayout* m_rows;
    QLabel* m_status;
    QLabel* m_counters;
    QLabel* m_drawerCounters;
    QComboBox* m_switch;
    QDockWidget* m_drawer;
    QPointer<QDialog> m_countdown;
    QLabel* m_countdownLine = nullptr;
    QAction* m_resume = nullptr;
    QAction* m_stop = nullptr;
    QAction* m_clean = nullptr;
    QAction* m_clock = nullptr;
    bool m_hiddenInBackground = false;
    bool m_needChangeManagerState = false;
    QPointer<QLabel> m_endPanel; // no parent: a window of its own, deleted with this one
    EndOfTaskPanelTiming m_endPanelTiming;
    QList<QPointer<QDialog>> m_hiddenSheets;
    ClockTimer m_fade; // the fade of the background behaviour, stopped when the application is back
    double m_fadeTarget = 0;
    double m_fadeStep = 0;
};
