#pragma once

#include "platform/DesktopServices.h"
#include "platform/SleepInhibitor.h"
#include "queue/CreateRecapFile.h"
#include "queue/TaskController.h"

#include <QStringList>
#include <functional>
#include <memory>

class ProgressDisplay;

// The desktop of a terminal: it remembers the files the tasks produced instead of giving them
// icons, and beeps with the bell.
class TerminalDesktop : public DesktopServices
{
public:
    explicit TerminalDesktop(QStringList& produced);
    ~TerminalDesktop() override;
    void setFileIcon(const QString&, const QString&) override {}
    void fileProduced(const QString& path) override;
    void playSound(const QString&) override {}
    // A terminal's queue never sleeps nor powers off the machine it runs on.
    void suspend(const PowerAnswer&) override {}
    void powerOff(const PowerAnswer&) override {}
    void quitApplication() override {}

private:
    QStringList& m_produced;
};

// One run of the queue from a terminal, which starts tasks as soon as the queue allows: the
// first one as soon as it exists, with no wait after the queue's start-up. Once the guard after
// a start is over, a waiting task is started at once rather than at the queue's repeat, and the
// run ends as soon as nothing is left to start or running.
class QueueRun
{
public:
    // `produced` collects the films and recaps made; `simultaneousTasks` 0 keeps the setting;
    // `complain` says what went wrong (a recap that could not be written).
    QueueRun(QStringList& produced, int simultaneousTasks,
             std::function<void(const QString&)> complain);
    ~QueueRun();

    TaskController& controller() { return m_controller; }
    // Who runs this store's queue when it is not us, or empty.
    QString refusal() const { return m_refusal; }
    bool switchedOn() const { return m_switchedOn; }
    bool recapFailed() const { return m_recapFailed; }

    // Runs the queue until it has run out (at most a day); the progress is printed meanwhile.
    // While `stillComing` says so, tasks are still being made: the run does not end before them.
    void waitForTheEnd(const std::function<bool()>& stillComing = {});

private:
    // Gives the start command when a task waits, there is room for it and a start would start
    // it now.
    void startIfDue();
    // Starts what can start and ends the queue when nothing is left; true when the run is over.
    bool moveOn(const std::function<bool()>& stillComing);

    TerminalDesktop m_desktop;
    SleepInhibitor m_sleep; // before the queue, which holds it while it runs
    TaskController m_controller;
    CreateRecapFile m_recaps;
    std::unique_ptr<ProgressDisplay> m_display;
    QString m_refusal;
    bool m_switchedOn = false;
    bool m_recapFailed = false; // a page asked for and not made fails the run
};
