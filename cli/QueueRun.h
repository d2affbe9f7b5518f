#pragma once

#include "platform/DesktopServices.h"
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
    void setFileIcon(const QString& path, const QString&) override;
    void playSound(const QString&) override {}
    void suspend() override {}
    void powerOff() override {}
    void quitApplication() override {}

private:
    QStringList& m_produced;
};

// One run of the queue from a terminal. It may be set up before the job is made: the queue
// then is switched on as soon as a task waits and its guard after start-up has passed, instead
// of a second after the job exists, and the run ends as soon as nothing is left to start or
// running, instead of when the queue's repeat finds it out.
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

    // Switches the queue on when it is off, a task waits and a start would start it now.
    // Called while the job is made, so that its first task does not wait for the rest.
    void startIfDue();
    // Runs the queue until it has run out (at most a day); the progress is printed meanwhile.
    void waitForTheEnd();

private:
    bool ranOut();

    TerminalDesktop m_desktop;
    TaskController m_controller;
    CreateRecapFile m_recaps;
    std::unique_ptr<ProgressDisplay> m_display;
    QString m_refusal;
    bool m_switchedOn = false;
    bool m_recapFailed = false; // a page asked for and not made fails the run
};
