// tevanor3: the desktop application. One instance per user: a second launch hands its files to
// the first and ends. The start-up checks what the media programs need and shows the main
// window; the queue window shows the task store; files given on the command line (or by a later
// launch) are analysed in the main window.
#include "analysis/EncodeSettingsModel.h"
#include "analysis/TevanorControl.h"
#include "analysis/ui/MainWindow.h"
#include "app/AppShell.h"
#include "app/InstanceLink.h"
#include "app/WindowDesktop.h"
#include "app/WindowSet.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "platform/SleepInhibitor.h"
#include "queue/TaskController.h"
#include "queue/ui/QueueWindow.h"

#include <QApplication>
#include <QFileInfo>

namespace {

QStringList existingFiles(const QStringList& arguments)
{
    QStringList files;
    for (const QString& argument : arguments) {
        if (QFileInfo::exists(argument))
            files << QFileInfo(argument).absoluteFilePath();
    }
    return files;
}

void open(const QStringList& files)
{
    // The main window analyses the first source; a second one would be refused while it runs.
    if (!files.isEmpty())
        NotificationCenter::instance().post(NotificationNames::newFileOpen,
                                            {{QStringLiteral("path"), files.first()}});
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tevanor 3"));
    const QStringList files = existingFiles(app.arguments().mid(1));
    if (InstanceLink::handOver(files))
        return 0;
    InstanceLink link;
    link.listen();

    WindowDesktop desktop;
    SleepInhibitor sleep;
    TaskController controller;
    controller.start();
    controller.setSleepInhibitor(&sleep);
    TevanorControl analysis;
    EncodeSettingsModel settings;
    WindowSet windows(controller);
    MainWindow main(analysis, settings);
    QueueWindow queue(controller);
    windows.adopt(WindowSet::Role::Main, &main);
    windows.adopt(WindowSet::Role::Queue, &queue);
    AppShell shell(windows, controller, main);
    // Files handed over while the start-up checks run wait for its end, like our own.
    bool started = false;
    QStringList pending = files;
    QObject::connect(&link, &InstanceLink::handedOver, &windows, [&](const QStringList& handed) {
        if (!started) {
            pending += handed;
            return;
        }
        windows.show(WindowSet::Role::Main);
        open(handed);
    });
    // What the terminal queued in this store joins the queue window at once.
    QObject::connect(&link, &InstanceLink::tasksQueued, &controller,
                     &TaskController::addTasksQueuedElsewhere);
    windows.show(WindowSet::Role::Queue);
    shell.start(); // shows the main window, then says what is missing
    queue.showStartUpNotice();
    started = true;
    open(pending);
    return app.exec();
}
