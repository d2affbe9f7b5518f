// The queue window on a store: "queue-window create N" fills the store of HOME with N tasks;
// "queue-window open" opens the window on it and prints how long it took; "queue-window shots
// FOLDER" makes the screenshots of the documentation.
#include "foundation/TaskState.h"
#include "foundation/TaskStore.h"
#include "queue/TaskController.h"
#include "queue/Tn3TaskView.h"
#include "queue/ui/QueueWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTimer>

namespace {

// Task i takes its uid from the time i seconds after midnight, so that uids made in a fast loop
// differ: task 61 gets 00:01:01. A count of 0, which is also what a missing or non-numeric N
// becomes, leaves just the folders.
void create(int count)
{
    TaskStore::createFolders();
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
    for (int i = 0; i < count; ++i) {
        TaskStore::createTask(TaskStore::newUid(start.addSecs(i)),
                              {{"type", "encodetask"},
                               {"titleTask", QStringLiteral("Encode Film %1").arg(i)},
                               {"statusTask", "Encoding the video"},
                               {"stateTask", TaskStates::text(TaskState::Waiting)}});
    }
}

// The uids are fixed because main() looks three of these tasks up by them to set their state and
// open their details. Change one here and the lookup there has to follow.
void makeShowcase()
{
    TaskStore::createFolders();
    auto task = [](const QString& uid, const QString& type, const QString& title, TaskState state,
                   const QMap<QString, QVariantMap>& records = {}) {
        TaskStore::createTask(uid,
                              {{"type", type},
                               {"titleTask", title},
                               {"statusTask", "Encoding the video"},
                               {"stateTask", TaskStates::text(state)}},
                              records);
    };
    const QVariantMap encodage{{"codecVideo", "2"},
                               {"QetV", "1"},
                               {"largeur", "640"},
                               {"hauteur", "352"},
                               {"crop", "crop=704:432:8:72"},
                               {"debitVideo", "1253"},
                               {"codecAudio", "1"},
                               {"debitAudio", "192"},
                               {"gain", "0"},
                               {"canaux", "0"},
                               {"bivx", "YES"},
                               {"processAudio", "2"},
                               {"processSub", "0"},
                               {"deinterlace", "0"},
                               {"filters", ""}};
    task("20261212100001", "encodetask2", "Encode Holidays (pass 1)", TaskState::Finished,
         {{"encodage.plist", encodage},
          {"infoSource.plist", {{"duree", "01:32:10"}, {"type", "VIDEO_TS"}}}});
    // This uid is that of pass 1, 20261212100001, with "2" appended, which marks the two tasks as
    // one job.
    task("202612121000012", "encodetask3", "Encode Holidays (pass 2)", TaskState::Waiting,
         {{"encodage.plist", encodage}});
    task("20261212100500", "audioonlytask", "Extract the audio", TaskState::Deactivated);
    task("20261212101000", "encodetask", "Encode Wedding", TaskState::Waiting);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.value(1) == QLatin1String("create")) {
        create(args.value(2).toInt());
        return 0;
    }
    if (args.value(1) == QLatin1String("open")) {
        // Started before the controller is made, so the time covers reading the store and building
        // the window as well as showing it.
        QElapsedTimer clock;
        clock.start();
        TaskController controller;
        controller.start();
        QueueWindow window(controller);
        window.show();
        // Handles the pending show and paint events once, so that they count in the measured time;
        // this mode never enters the event loop.
        QCoreApplication::processEvents();
        out << controller.items().size() << " tasks, window open in " << clock.elapsed() << " ms"
            << Qt::endl;
        return 0;
    }
    if (args.value(1) == QLatin1String("shots") && args.size() == 3) {
        makeShowcase();
        const QString folder = args[2];
        TaskController controller;
        controller.start();
        QueueWindow window(controller);
        // A fixed size, set before the window is shown, keeps the pictures of successive runs
        // comparable.
        window.resize(720, 420);
        window.show();
        // A task running, as the queue would show it.
        Tn3TaskView* running = controller.item("202612121000012");
        running->processStarted(1);
        running->updateProgressBar("3");
        running->updateProgressBar("47.5");
        // The figures agree with the "duree" of the showcase: 01:32:10 is 5530 s, and 47.5 % of
        // that is 2626.75, shown as 2627.
        running->updateStatus("47.50 % encoded (2627 s of 5530 s)");
        controller.item("20261212100500")
            ->cancelTaskBecause("mencoder stopped with an error (exit status 1). Its last message: "
                                "Cannot open file.");
        // The pictures are taken one after another, each 300 ms after the change it shows, so that
        // the event loop can lay out and paint first. The timers are nested because each step
        // alters the window for the next. The captured references stay valid: they name locals of
        // main(), which is still inside exec() when the timers fire.
        QTimer::singleShot(300, [&] {
            window.grab().save(folder + "/queue-window.png");
            window.drawer()->show();
            QTimer::singleShot(300, [&] {
                window.grab().save(folder + "/queue-window-drawer.png");
                QDialog* details = window.openDetails(controller.item("20261212100001"));
                // The dialog pointer is captured by value, since it is a local of the enclosing
                // lambda, which has returned by the time this timer fires.
                QTimer::singleShot(300, [&, details] {
                    details->grab().save(folder + "/encode-details.png");
                    app.quit();
                });
            });
        });
        return app.exec();
    }
    QTextStream(stderr) << "usage: queue-window create N | open | shots FOLDER\n";
    return 2;
}
