#include "queue/WorkerRegistry.h"

#include "workers/AudioonlyProcess.h"
#include "workers/EncodingProcess.h"
#include "workers/JoinProcess.h"
#include "workers/JoinProcess2.h"
#include "workers/JoinVobProcess.h"
#include "workers/MuxProcess.h"
#include "workers/OgmProcess.h"
#include "workers/RepairProcess.h"
#include "workers/SoundProcess.h"
#include "workers/SplitProcess.h"
#include "workers/SplitProcess2.h"
#include "workers/SubProcess.h"

namespace {

WorkerRegistry::Launcher encodingPass(const QString& pass)
{
    return [pass](WorkerController* controller, QObject* parent, const QString& uid) {
        auto* worker = new EncodingProcess(controller, parent);
        worker->startProcess(uid, pass);
        return worker;
    };
}

template <typename Worker> WorkerRegistry::Launcher plain()
{
    return [](WorkerController* controller, QObject* parent, const QString& uid) {
        auto* worker = new Worker(controller, parent);
        worker->startProcess(uid);
        return worker;
    };
}

} // namespace

WorkerRegistry::WorkerRegistry()
{
    registerKind(QStringLiteral("audioonlytask"), plain<AudioonlyProcess>());
    registerKind(QStringLiteral("addtracktask"), plain<MuxProcess>());
    registerKind(QStringLiteral("cuttask"), plain<SplitProcess>());
    registerKind(QStringLiteral("cuttask2"), plain<SplitProcess2>());
    registerKind(QStringLiteral("subouttask"), plain<SubProcess>());
    registerKind(QStringLiteral("jointask"), plain<JoinProcess>());
    registerKind(QStringLiteral("jointask2"), plain<JoinProcess2>());
    registerKind(QStringLiteral("jointaskvob"), plain<JoinVobProcess>());
    registerKind(QStringLiteral("soundtask"), plain<SoundProcess>());
    registerKind(QStringLiteral("demuxogmtask"), plain<OgmProcess>());
    for (int mode : {1, 2, 3}) {
        registerKind(mode == 1 ? QStringLiteral("repairtask")
                               : QStringLiteral("AVIWTasks%1").arg(mode - 1),
                     [mode](WorkerController* controller, QObject* parent, const QString& uid) {
                         auto* worker = new RepairProcess(controller, parent);
                         worker->startProcess(uid, mode);
                         return worker;
                     });
    }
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

TaskWorker* WorkerRegistry::launch(const QString& type, WorkerController* controller,
                                   QObject* parent, const QString& uid) const
{
    const auto it = m_launchers.constFind(type);
    return it == m_launchers.cend() ? nullptr : (*it)(controller, parent, uid);
}
