#pragma once

#include "foundation/ClockTimer.h"

#include <QObject>

class TaskController;

// The queue shown on the application's icon in the task bar or the dock: the number of tasks
// waiting, the progress of those that run, and a call for attention when one failed. Told with
// the com.canonical.Unity.LauncherEntry signal, which Plasma's task manager and the common GNOME
// docks show; nothing where none listens.
class LauncherProgress : public QObject
{
    Q_OBJECT
public:
    explicit LauncherProgress(TaskController& controller, QObject* parent = nullptr);
    // How long changes are gathered before the icon hears them: tests shorten it.
    void setGatheringMs(int ms) { m_coalesce.setInterval(ms); }

    // What the icon shows now.
    struct State
    {
        int waiting = 0;
        double progress = -1; // 0 to 1; below 0 when nothing runs
        bool urgent = false;
    };
    State state() const;

private:
    void send();

    TaskController& m_controller;
    ClockTimer m_coalesce; // progress comes many times a second: the icon hears it twice a second
};
