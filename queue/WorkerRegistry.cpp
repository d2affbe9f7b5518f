#include "queue/WorkerRegistry.h"

#include "workers/EncodingProcess.h"

namespace {

WorkerRegistry::Launcher encodingPass(const QString& pass)
{
    return [pass](WorkerController* controller, QObject* parent, const QString& uid) {
        auto* worker = new EncodingProcess(controller, parent);
        worker->startProcess(uid, pass);
        return worker;
    };
}

} // namespace

WorkerRegistry::WorkerRegistry()
{
    registerKind(QStringLiteral("encodetask"), encodingPass(QStringLiteral("only")));
    registerKind(QStringLiteral("encodetask2"), encodingPass(QStringLiteral("first")));
    registerKind(QStringLiteral("encodetask3"), encodingPass(QStringLiteral("second")));
}

WorkerRegistry& WorkerRegistry::instance()
{
    static WorkerRegistry registry;
    return registry;
}

void WorkerRegistry::registerKind(const QString& type, Launcher launcher)
{
    m_launchers.insert(type, std::move(launcher));
}

void WorkerRegistry::unregisterKind(const QString& type)
{
    m_launchers.remove(type);
}

TaskWorker* WorkerRegistry::launch(const QString& type, WorkerController* controller, QObject* parent,
                                   const QString& uid) const
{
    const auto it = m_launchers.constFind(type);
    return it == m_launchers.cend() ? nullptr : (*it)(controller, parent, uid);
}
