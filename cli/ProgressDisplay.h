#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

class TaskController;
class Tn3TaskView;

// The running tasks in a terminal: on a terminal one line per running task, redrawn in place
// (title, bar, percent, status, time left); otherwise plain lines every 15 seconds.
class ProgressDisplay : public QObject
{
    Q_OBJECT
public:
    ProgressDisplay(TaskController& controller, bool terminal, QObject* parent = nullptr);
    void finish(); // the last drawing, then leaves the lines in place

private:
    void watch(Tn3TaskView* item);
    void redraw();
    void printPlain();
    QString lineFor(Tn3TaskView* item) const;

    TaskController& m_controller;
    bool m_terminal;
    int m_drawnLines = 0;
    QTimer m_timer;
    QHash<QString, QElapsedTimer> m_started;
};
