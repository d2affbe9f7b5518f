// Creates a task store of N tasks, or lists one and reads every "info.plist", as the queue does
// at start-up. HOME chooses the store.
//   taskstore-bench create N
//   taskstore-bench scan
#include "foundation/TaskState.h"
#include "foundation/TaskStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTextStream>

// An empty store makes "scan" return 1, so a script can tell a measurement of nothing from a real
// one.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.size() == 3 && args[1] == QLatin1String("create")) {
        TaskStore::createFolders();
        // Text that is no number gives 0: no task is made and the count printed is 0.
        const int count = args[2].toInt();
        QDateTime when(QDate(2026, 1, 1), QTime(0, 0));
        for (int i = 0; i < count; ++i) {
            // One second per task keeps the uids apart, however fast the loop runs.
            const QString uid = TaskStore::newUid(when.addSecs(i));
            TaskStore::createTask(uid, {{"type", "encodetask"},
                                        {"titleTask", QStringLiteral("Encode film %1.avi").arg(i)},
                                        {"statusTask", "Encoding the video"},
                                        {"stateTask", TaskStates::text(TaskState::Waiting)}});
        }
        out << "created " << count << " tasks in " << TaskStore::tasksFolder() << "\n";
        return 0;
    }
    if (args.size() == 2 && args[1] == QLatin1String("scan")) {
        QElapsedTimer timer;
        timer.start();
        const QStringList tasks = TaskStore::listTasks();
        // Read before the loop, so it holds the listing alone; the total below includes it. Both
        // are nanoseconds, divided by 1e6 for display: 2500000 becomes 2.5 ms.
        const qint64 listed = timer.nsecsElapsed();
        int waiting = 0;
        for (const QString& task : tasks) {
            // The state is decoded as well as read, so the total includes that work, and the count
            // printed lets the result be checked against the store.
            if (TaskStates::fromText(TaskStore::readInfo(task).value("stateTask").toString()) ==
                TaskState::Waiting)
                ++waiting;
        }
        const qint64 total = timer.nsecsElapsed();
        out << "listed " << tasks.size() << " tasks in " << listed / 1e6
            << " ms; listed and read in " << total / 1e6 << " ms (" << waiting << " waiting)\n";
        return tasks.isEmpty() ? 1 : 0;
    }
    QTextStream(stderr) << "usage: taskstore-bench create N | scan\n";
    return 2;
}
