// Runs a task store's queue headless, as the application does, until it has run out.
//   queue-driver create DVD DEST     a two-pass XviD job of 20 s of the sample DVD
//   queue-driver run                 start-up, start the queue, wait for its end
//   queue-driver check               every record readable; prints each task's stored state
// HOME chooses the store.
#include "foundation/PropertyList.h"
#include "foundation/TaskState.h"
#include "foundation/TaskStore.h"
#include "queue/TaskController.h"
#include "queue/Tn3TaskView.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>
#include <QTimer>

// Each mode returns from its own block, so an unknown mode or a wrong number of arguments for
// "create" falls through to the usage text and status 2. A missing mode reads as an empty string
// and ends there too. "run" exits through the event loop, the two others without one.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    const QString mode = args.value(1);
    if (mode == QLatin1String("create") && args.size() == 4) {
        TaskStore::createFolders();
        // Both passes get this same map, "pass" included. What differs between the two tasks is
        // the uid, the type (encodetask2, then encodetask3) and the title.
        const QVariantMap encodage{{"destination", args[3]}, {"needDelDestin", "NO"}, {"fourcc", "DIVX"},
                                   {"createRecapFile", "1"}, {"whathToEncode", "1"}, {"timeToEnc", "20"},
                                   {"codecVideo", "2"}, {"QetV", "0"}, {"pass", "1"}, {"debitVideo", "800"},
                                   {"largeur", "352"}, {"hauteur", "288"}, {"crop", "crop=704:432:8:72"},
                                   {"deinterlace", "0"}, {"filters", ""}, {"processAudio", "0"}, {"codecAudio", "0"},
                                   {"debitAudio", "128"}, {"canaux", "0"}, {"typeDebit", "0"}, {"gain", "0"},
                                   {"pisteToEnc", "1"}, {"processSub", "0"}};
        const QVariantMap source{{"path", args[2]}, {"type", "VIDEO_TS"}, {"angleSelected", "1"}, {"duree", "00:02:00"}};
        const QString uid = TaskStore::newUid();
        const QString waiting = TaskStates::text(TaskState::Waiting);
        bool ok = TaskStore::createTask(uid, {{"type", "encodetask2"}, {"titleTask", "pass 1"}, {"statusTask", ""}, {"stateTask", waiting}},
                                        {{"encodage.plist", encodage}, {"infoSource.plist", source}});
        // The second uid is the first with "2" appended, so the first is a prefix of it. The &&
        // skips this task when the first could not be made.
        ok = ok && TaskStore::createTask(uid + "2", {{"type", "encodetask3"}, {"titleTask", "pass 2"}, {"statusTask", ""}, {"stateTask", waiting}},
                                         {{"encodage.plist", encodage}, {"infoSource.plist", source}});
        return ok ? 0 : 1;
    }
    if (mode == QLatin1String("run")) {
        TaskController controller;
        // Connected before start(), so that a refusal emitted during start-up is printed as well.
        QObject::connect(&controller, &TaskController::runnerLockRefused, [&](const QString& message) {
            out << message << Qt::endl;
            app.exit(3);
        });
        controller.start();
        // Connected after start(), so changes signalled during start-up do not end the program. A
        // stop while tYellow() is still above 0 does not end it either: the loop waits for a later
        // signal.
        QObject::connect(&controller, &TaskController::queueRunningChanged, [&](bool running) {
            if (!running && controller.tYellow() == 0)
                app.quit();
        });
        // Past the one-second guard of a fresh start, as a user would be.
        QTimer::singleShot(1100, &controller, &TaskController::menuStartQueue);
        return app.exec();
    }
    if (mode == QLatin1String("check")) {
        int bad = 0;
        for (const QString& task : TaskStore::listTasks()) {
            const QDir folder(TaskStore::taskFolder(task));
            for (const QString& file : folder.entryList({"*.plist"}, QDir::Files)) {
                // Parsing is not enough: a list whose root is an array, say, is read but still
                // counts as bad, since a record has to be a map.
                const auto value = PropertyList::readFile(folder.filePath(file));
                if (!value || value->typeId() != QMetaType::QVariantMap) {
                    out << "unreadable record " << task << "/" << file << Qt::endl;
                    ++bad;
                }
            }
            // QDir::Hidden is needed for the names that begin with a dot. A leftover is reported
            // without raising the count, so the status stays 0 if every record is readable.
            if (!folder.entryList({"*.plist.*", ".*.plist*"}, QDir::Files | QDir::Hidden).isEmpty())
                out << "leftover temporary file in " << task << Qt::endl;
            out << task << " " << TaskStore::readInfo(task).value("stateTask").toString() << Qt::endl;
        }
        return bad == 0 ? 0 : 1;
    }
    QTextStream(stderr) << "usage: queue-driver create DVD DEST | run | check\n";
    return 2;
}
