#pragma once

#include "foundation/TaskState.h"
#include "foundation/TaskWorker.h"
#include "foundation/WorkerController.h"

#include <QObject>
#include <QPointer>
#include <QString>
struct Notification;

// The live counterpart of one task folder: its row state, its worker while it runs, and the
// broadcasts it obeys. The queue window binds one row to each item; everything here is logic.
class Tn3TaskView : public QObject, public WorkerController
{
    Q_OBJECT
public:
    enum class ProgressMode
    {
        Determinate,
        Animated
    };

    explicit Tn3TaskView(const QString& uid, QObject* parent = nullptr);
    ~Tn3TaskView() override;

    // Row state, read by the queue and the window.
    QString myUid() const { return m_uid; }
    QString type() const { return m_type; }
    QString title() const { return m_title; }
    QString statusLine() const { return m_statusLine; }
    QString stateText() const { return m_stateText; } // empty: a stored state not understood
    TaskState state() const { return m_state; }
    QString colourName() const { return m_colour; }
    QString hintKey() const { return m_hintKey; }
    bool processTicked() const { return m_processTicked; }
    ProgressMode progressMode() const { return m_progressMode; }
    double progressValue() const { return m_progressValue; }
    bool progressDeterminate() const { return m_progressDeterminate; }
    bool stopEnabled() const { return m_stopEnabled; }
    bool pauseEnabled() const { return m_pauseEnabled; }
    bool previewEnabled() const { return m_previewEnabled; }
    bool previewVisible() const { return m_previewVisible; }
    bool pauseVisible() const { return m_pauseVisible; }
    bool paused() const { return m_paused; }
    bool warningVisible() const { return m_warningVisible; }
    // Stopped by a failure, whose reason it shows.
    bool hasFailed() const
    {
        return m_state == TaskState::Deactivated && m_warningVisible && !m_errorText.isEmpty();
    }
    // Its records cannot be run as they lie on disk (errorText() says why): it never starts.
    bool isDamaged() const { return m_damaged; }
    QString errorText() const { return m_errorText; }
    int priority() const { return m_priority; }
    bool hasEnded() const { return m_ended; }
    bool isEncode() const;
    TaskWorker* worker() const { return m_worker; }

    // User actions on the row.
    void launchMe();
    void forceLaunch();         // after the user confirmed: launches unless in progress
    bool restartTask();         // false (and a beep) unless finished
    bool deleteMe(bool byUser); // false when refused (in progress) or the folder stays
    void menuChange(bool process);
    void stopTask();
    void pauseAndResumeTask();
    void changeDisplay();
    void previewEncoded();
    QString commandText() const;     // "commande.txt"
    bool chooseNiceEntry(int entry); // the priority menu; false when the rights were refused
    void changeMe(bool deactivated);

    // WorkerController
    void processStarted(int mode) override;
    void updateProgressBar(const QString& percent) override;
    void updateProgressBar2(const QString& percent) override;
    void updateStatus(const QString& status) override;
    void setIcone(const QString& path) override;
    void cancelTaskBecause(const QString& reasons) override;
    void setRemark(const QString& remark) override;
    void processFinished(int result) override;
    void saveCLICommand(const QString& command) override;

signals:
    void rowChanged();
    // An alert to show (localisation keys), without blocking the action that asked for it.
    void alertRequested(const QString& messageKey, const QString& informativeKey);
    void lockChanged(bool unlocked);
    // The task is gone from the queue (deleted or cleaned): whatever shows it closes.
    void ended();

private:
    void restoreStoredState();
    void showDamage(const QString& damage);
    // Why the task cannot run as it lies on disk (its records, or a kind no worker runs).
    static QString damageOf(const QString& uid);
    void applyState(TaskState state);
    void writeState();
    void releaseWorker();
    void endItem();
    void postLaterMembersChange(bool deactivate);
    void onOrdreToStart(const Notification& n);
    void onOrdreToDelete(const Notification& n);
    void onOrdreToChange(const Notification& n);
    void onJoinInput(const Notification& n);
    bool joinWaitsForInputs() const;

    QString m_uid;
    QString m_type;
    QString m_title;
    QString m_statusLine;
    QString m_stateText;
    TaskState m_state = TaskState::Unknown;
    QString m_colour;
    QString m_hintKey;
    bool m_processTicked = true;
    ProgressMode m_progressMode = ProgressMode::Determinate;
    double m_progressValue = 0;
    bool m_progressDeterminate = false;
    bool m_stopEnabled = false;
    bool m_pauseEnabled = false;
    bool m_previewEnabled = false;
    bool m_previewVisible = false;
    bool m_pauseVisible = false;
    bool m_paused = false;
    bool m_warningVisible = false;
    bool m_mustUpgrade = false;
    bool m_ended = false;
    bool m_damaged = false;
    int m_priority = 1;
    QString m_errorText;
    QString m_remark; // of the run that is ending
    QPointer<TaskWorker> m_worker;
};
