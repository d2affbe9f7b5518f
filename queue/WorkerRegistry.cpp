/*
 * Turns the type of a task into a running worker. At first use the constructor walks the table of
 * kinds, finds the factory for each kind's worker class and hands it the kind's start mode; the
 * launcher that comes back is stored under the type. launch then looks the type up and calls its
 * launcher, which creates the worker and starts it in one step.
 */
#include "queue/WorkerRegistry.h"

#include "foundation/TaskKinds.h"
#include "workers/AudioonlyProcess.h"
#include "workers/EncodingProcess.h"
#include "workers/ExtactAudioFfmpeg.h"
#include "workers/JoinProcess.h"
#include "workers/JoinProcess2.h"
#include "workers/JoinVobProcess.h"
#include "workers/MuxProcess.h"
#include "workers/OgmProcess.h"
#include "workers/ReencAudioProcess.h"
#include "workers/ReencProcess.h"
#include "workers/RepairProcess.h"
#include "workers/SoundProcess.h"
#include "workers/SplitProcess.h"
#include "workers/SplitProcess2.h"
#include "workers/SubProcess.h"

namespace {

using Launcher = WorkerRegistry::Launcher;
// A worker class, started in the way its kind's start mode says.
using Factory = std::function<Launcher(const QString& startMode)>;

// Serves workers that take no start mode, so the argument is dropped. The outer lambda runs at
// registration and the inner one at each launch, which gives every run a fresh worker.
template <typename Worker> Factory plain()
{
    return [](const QString&) -> Launcher {
        return [](WorkerController* controller, QObject* parent, const QString& uid) {
            auto* worker = new Worker(controller, parent);
            // The worker can call its controller during this call, before the caller has received
            // the pointer.
            worker->startProcess(uid);
            return worker;
        };
    };
}

// The encoding pass ("only", "first", "second").
Launcher encodingPass(const QString& pass)
{
    // The pass is captured by value because the launcher stays in the registry after the argument
    // is gone.
    return [pass](WorkerController* controller, QObject* parent, const QString& uid) {
        auto* worker = new EncodingProcess(controller, parent);
        worker->startProcess(uid, pass);
        return worker;
    };
}

// The repair mode (1 repair, 2 rebuild by stream copy, 3 video only).
Launcher repairMode(const QString& mode)
{
    // Converted once, at registration: "2" becomes 2, and text that is no number becomes 0.
    return
        [mode = mode.toInt()](WorkerController* controller, QObject* parent, const QString& uid) {
            auto* worker = new RepairProcess(controller, parent);
            worker->startProcess(uid, mode);
            return worker;
        };
}

// The keys must equal the worker names in the table of kinds, so a new worker class needs an entry
// here before its kinds can run.
const QHash<QString, Factory>& workerClasses()
{
    static const QHash<QString, Factory> classes = {
        {QStringLiteral("EncodingProcess"), encodingPass},
        {QStringLiteral("RepairProcess"), repairMode},
        {QStringLiteral("AudioonlyProcess"), plain<AudioonlyProcess>()},
        {QStringLiteral("MuxProcess"), plain<MuxProcess>()},
        {QStringLiteral("SplitProcess"), plain<SplitProcess>()},
        {QStringLiteral("SplitProcess2"), plain<SplitProcess2>()},
        {QStringLiteral("SubProcess"), plain<SubProcess>()},
        {QStringLiteral("JoinProcess"), plain<JoinProcess>()},
        {QStringLiteral("JoinProcess2"), plain<JoinProcess2>()},
        {QStringLiteral("JoinVobProcess"), plain<JoinVobProcess>()},
        {QStringLiteral("SoundProcess"), plain<SoundProcess>()},
        {QStringLiteral("OgmProcess"), plain<OgmProcess>()},
        {QStringLiteral("ReencAudioProcess"), plain<ReencAudioProcess>()},
        {QStringLiteral("ReencProcess"), plain<ReencProcess>()},
        {QStringLiteral("ExtactAudioFfmpeg"), plain<ExtactAudioFfmpeg>()},
    };
    return classes;
}

} // namespace

WorkerRegistry::WorkerRegistry()
{
    // The table of kinds says which worker runs each and how; this only knows the classes.
    for (const TaskKind& kind : TaskKinds::all()) {
        // value() gives an empty function for a name without an entry, and that tests false: the
        // kind is skipped, and knows() answers false for it.
        if (const Factory make = workerClasses().value(kind.worker))
            registerKind(kind.type, make(kind.startMode));
    }
}

WorkerRegistry& WorkerRegistry::instance()
{
    static WorkerRegistry registry;
    return registry;
}

// Registering a type again replaces its launcher.
void WorkerRegistry::registerKind(const QString& type, Launcher launcher)
{
    m_launchers.insert(type, std::move(launcher));
}

void WorkerRegistry::unregisterKind(const QString& type)
{
    m_launchers.remove(type);
}

// Callers must be ready for null, which is what an unregistered type gives.
TaskWorker* WorkerRegistry::launch(const QString& type, WorkerController* controller,
                                   QObject* parent, const QString& uid) const
{
    const auto it = m_launchers.constFind(type);
    return it == m_launchers.cend() ? nullptr : (*it)(controller, parent, uid);
}
