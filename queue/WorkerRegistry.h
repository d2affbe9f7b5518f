#pragma once

#include <QHash>
#include <QString>

#include <functional>

class QObject;
class TaskWorker;
class WorkerController;

// Which worker runs each kind of task, and how it is started. The kinds whose worker exists are
// registered at first use; a kind without one starts nothing.
class WorkerRegistry
{
public:
    // Creates the worker (owned by `parent`) and starts it on the task `uid`.
    using Launcher = std::function<TaskWorker*(WorkerController* controller, QObject* parent, const QString& uid)>;

    static WorkerRegistry& instance();
    void registerKind(const QString& type, Launcher launcher);
    void unregisterKind(const QString& type);
    bool knows(const QString& type) const { return m_launchers.contains(type); }
    TaskWorker* launch(const QString& type, WorkerController* controller, QObject* parent, const QString& uid) const;

private:
    WorkerRegistry();
    QHash<QString, Launcher> m_launchers;
};
