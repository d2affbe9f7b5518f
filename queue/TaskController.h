#pragma once

#include "foundation/ClockTimer.h"

#include <QList>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

class ProgrammedStart;
class Tn3TaskView;
struct Notification;

// The queue: the task list rebuilt from the store, the choice of the next task, the running
// limit, the end of a task and of the whole queue. It talks to the items only through
// notifications. The queue window and the headless front end bind to it.
//
// One program at a time runs a store's queue: the first takes a lock file in the storage
// folder; another one lists the tasks but never starts them.
class SleepInhibitor;

class TaskController : public QObject
{
    Q_OBJECT
public:
    // The waits of the queue: the guard between two starts, its repeat, the countdown's step and
    // the start that follows a new task. Tests shorten them.
    struct Timing
    {
        int guardMs = 1000;
        int retryMs = 3000;
        int countdownStepMs = 1000;
        int autolaunchMs = 2000;
    };

    explicit TaskController(QObject* parent = nullptr);
    ~TaskController() override;
    void setTiming(const Timing& timing);
    // Held while a task runs here (not owned); none by default, as in the tests.
    void setSleepInhibitor(SleepInhibitor* inhibitor);
    // Tasks another program (the terminal's front end) queued in this store since the list was
    // read: each joins the list as a task queued here would, in the store's order.
    void addTasksQueuedElsewhere();

    // Migration of old preferences, folders, the player's key file; then the task list.
    void start();
    // For a front end that makes its job and runs it at once (the terminal's): the first start
    // is not held back a second after the start-up, as no start came before it. Every later
    // start still waits the guard after the one before.
    void startRightAfterStartUp();

    const QList<Tn3TaskView*>& items() const { return m_items; }
    const QStringList& listeDesTaches() const { return m_uids; }
    Tn3TaskView* item(const QString& uid) const;
    int tRed() const { return m_tRed; }
    int tYellow() const { return m_tYellow; }
    int tGreen() const { return m_tGreen; }
    int tBlue() const { return m_tBlue; }
    int nbreTasksMaxi() const { return m_nbreTasksMaxi; }
    // For this run only (the front end's --tasks): the user's setting stays as it is.
    void setSimultaneousTasks(int count);
    bool queueRunning() const { return m_queueRunning; }
    bool clockEnabled() const { return !m_queueRunning; }
    bool holdsRunnerLock() const { return m_lock && m_lockHeld; }
    // Why this program does not run the queue (who holds it), or empty.
    QString runnerLockMessage() const { return m_lockMessage; }
    ProgrammedStart& programmedStart() const { return *m_programmed; }
    QString statusText() const;
    QString nextTask() const;
    // More than the guard has passed since the last start (or the start-up): a start step
    // would start the next task now rather than try again later.
    bool startGuardPassed() const;
    // Fewer tasks run than may run at once.
    bool hasRoom() const;
    int secRebour() const { return m_secRebour; }
    bool countdownRunning() const { return m_countdown.isActive(); }

    // Commands
    void menuStartQueue();
    void menuStopQueue();
    void startPauseQueue(int entry); // 0 running, 1 stopped
    void cleanTerminedTask();
    // The queue runs and nothing is in progress or waiting: it has run out, now, instead of
    // when the start step's repeat finds it out. For a front end that ends with the queue.
    bool endIfRunOut();
    void cancelCountdown();
    bool canQuit(); // refused (with a beep) while a task runs

    static void writePlayerKeys();

signals:
    void countersChanged();
    void statusTextChanged();
    void rowAdded(Tn3TaskView* item);
    void rowRemoved(Tn3TaskView* item, bool poof);
    void queueRunningChanged(bool running);
    void busyChanged(bool busy);
    void raiseWindowRequested();
    void windowCloseRequested();
    void endOfTaskPanelRequested();
    void countdownStarted(const QString& messageKey);
    void countdownChanged(int secondsLeft);
    void countdownFinished();
    // The end-of-queue sleep or power-off did not happen: why, localised.
    void powerActionRefused(const QString& reason);
    void recapRequested(const QString& uid, const QString& dateFin, const QString& path);
    // Another program runs this store's queue: the text says so.
    void runnerLockRefused(const QString& message);

private:
    void startUpPart2();
    void startUpPart1();
    void addItem(const QString& uid);
    void recount();
    void startNextTask();
    void runStartStepIfRoom();
    void queueRanOut();
    void endOfQueueAction();
    void runCountdownAction();
    bool tasksStillToRun();
    bool closeManagerWanted() const;
    void setQueueRunning(bool running);
    bool takeRunnerLock();
    bool tryRunnerLock(); // without saying why it could not
    // Why no file can be written beside `path`, in words.
    static QString whyNotWritable(const QString& path);

    void onNewTask(const Notification& n);
    void onTaskEnded(const Notification& n);
    void onRowDeleted(const Notification& n);
    void onMaxLaunchedChange();

    QList<Tn3TaskView*> m_items;
    QStringList m_uids;
    int m_tRed = 0;
    int m_tYellow = 0;
    QPointer<SleepInhibitor> m_sleep;
    int m_tGreen = 0;
    int m_tBlue = 0;
    int m_nbreTasksMaxi = 1;
    int m_sessionTasks = 0; // 0: the setting says
    bool m_queueRunning = false;
    qint64 m_lastLaunchMs = -1;  // on the WallClock's steady count; -1 before the first
    bool m_launchedOnce = false; // a start step has gone past the guard
    ClockTimer m_retry;
    ClockTimer m_countdown;
    int m_secRebour = 15;
    int m_countdownAction = 0;
    std::unique_ptr<QLockFile> m_lock;
    bool m_lockHeld = false;
    QString m_lockMessage;
    bool m_lockedByAnother = false;
    Timing m_timing;
    ClockTimer m_autolaunch;
    ProgrammedStart* m_programmed;
};
