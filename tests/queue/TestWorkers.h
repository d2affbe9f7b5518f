#pragma once

#include "foundation/ClockTimer.h"
#include "foundation/TaskKinds.h"
#include "foundation/TaskStore.h"
#include "foundation/TaskWorker.h"
#include "foundation/WorkerController.h"
#include "platform/DesktopServices.h"
#include "queue/WorkerRegistry.h"

#include <QStringList>
#include <QUrl>

// A worker of the test-only kind "testtask": it starts, reports progress, and after the time in
// its "test.plist" (`ms`, default 300) finishes, or fails when `fail` is "1".
class TimedTestWorker : public TaskWorker
{
public:
    TimedTestWorker(WorkerController* controller, QObject* parent, const QString& uid)
        : TaskWorker(controller, parent)
    {
        const QVariantMap record = TaskStore::readRecord(uid, "test.plist");
        m_fail = record.value("fail").toString() == "1";
        if (record.value("cancelAtOnce").toString() == "1") {
            setErreur("missing input");
            cancelWithErreur();
            return;
        }
        m_controller->processStarted(1);
        m_timer.setSingleShot(true);
        connect(&m_timer, &ClockTimer::timeout, this, [this] { end(); });
        m_timer.start(record.value("ms", 300).toInt());
    }
    void stopProcess() override
    {
        m_timer.stop();
        m_fail = false; // a user stop is no failure
        end();
    }

private:
    void end()
    {
        WorkerController* controller = m_controller;
        m_controller = nullptr;
        if (!controller)
            return;
        if (m_fail)
            controller->cancelTaskBecause("the program failed: last words");
        else
            controller->processFinished(1);
    }
    ClockTimer m_timer; // a test's clock runs the task's time
    bool m_fail = false;
};

inline void registerTestKind()
{
    WorkerRegistry::instance().registerKind(
        "testtask", [](WorkerController* c, QObject* parent, const QString& uid) {
            return new TimedTestWorker(c, parent, uid);
        });
}

// What the queue asked of the desktop.
class RecordingDesktop : public DesktopServices
{
public:
    // Takes the place of the desktop for the whole process until destroyed. Declare it before the
    // controller, so that it is still there while the controller is being torn down.
    RecordingDesktop() { DesktopServices::setInstance(this); }
    ~RecordingDesktop() override { DesktopServices::setInstance(nullptr); }
    void beep() override { calls << "beep"; }
    void playSound(const QString& name) override { calls << "sound:" + name; }
    void suspend(const PowerAnswer& answer) override
    {
        calls << "suspend";
        // The answer is given at once, inside the call, and carries an empty text unless the test
        // has set powerRefusal. The caller may also pass no callback.
        if (answer)
            answer(powerRefusal);
    }
    void powerOff(const PowerAnswer& answer) override
    {
        calls << "poweroff";
        if (answer)
            answer(powerRefusal);
    }
    QString powerRefusal; // what the desktop answers a power request
    void quitApplication() override { calls << "quit"; }
    void setFileIcon(const QString& path, const QString& icon) override
    {
        calls << "icon:" + icon + ":" + path;
    }
    void openWithVlc(const QString& path) override { calls << "vlc:" + path; }
    bool openDocument(const QString& path, const OpenFailure& failed = {}) override
    {
        calls << "open:" + path;
        // A refusal is told through the callback alone; the return value is true in either case.
        if (!openRefusal.isEmpty() && failed)
            failed(openRefusal);
        return true;
    }
    bool openUrl(const QUrl& url, const OpenFailure& failed = {}) override
    {
        calls << "url:" + url.toString();
        if (!openRefusal.isEmpty() && failed)
            failed(openRefusal);
        return true;
    }
    QString openRefusal; // what the opener says when nothing could open a page or a document
    void revealFile(const QString& path) override { calls << "reveal:" + path; }
    bool startProgram(const QString& program, const QStringList& arguments) override
    {
        // Joined with single spaces, so an argument that itself contains a space cannot be told
        // from two arguments.
        calls << "start:" + (QStringList{program} + arguments).join(' ');
        return true;
    }
    QStringList calls;
};

inline bool makeTask(const QString& uid, const QString& type = "testtask",
                     const QString& state = "Waiting", const QVariantMap& test = {},
                     const QMap<QString, QVariantMap>& more = {})
{
    QMap<QString, QVariantMap> records = more;
    // Replaces a "test.plist" that the caller may have put into `more`.
    records.insert("test.plist", test);
    // A task of a real kind has the records its worker reads, or it is listed as damaged.
    if (const TaskKind* kind = TaskKinds::find(type)) {
        // Adds empty records for the names still missing; a record the caller gave keeps its
        // values.
        for (const QString& record : kind->records) {
            if (!records.contains(record))
                records.insert(record, {});
        }
    }
    return TaskStore::createTask(uid,
                                 {{"type", type},
                                  {"titleTask", "Task " + uid},
                                  {"statusTask", "Working"},
                                  {"stateTask", state}},
                                 records);
}
