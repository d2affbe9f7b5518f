#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

class QObject;
class TaskWorker;
class WorkerController;

// Starts the worker of each kind of task, as the table of kinds (TaskKinds) names it. The kinds
// whose worker exists are registered at first use; a kind without one starts nothing.
class WorkerRegistry
{
public:
    // Creates the worker (owned by `parent`) and starts it on the task `uid`.
    using Launcher = std::function<TaskWorker*(WorkerController* controller, QObject* parent,
                                               const QString& uid)>;

    static WorkerRegistry& instance();
    void registerKind(const QString& type, Launcher launcher);
    void unregisterKind(const QString& type);
    bool knows(const QString& type) const { return m_launchers.contains(type); }
    QStringList kinds() const { return m_launchers.keys(); }
    TaskWorker* launch(const QString& type, WorkerController* controller, QObject* parent,
                       const QString& uid) const;

private:
    WorkerRegistry();
    QHash<QString, Launcher> m_launchers;
};
