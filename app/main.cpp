// tevanor3: the desktop application. One instance per user: a second launch hands its files to
// the first and ends. The queue window opens on the task store; files given on the command line
// (or by a later launch) are handed to the main window as sources to analyse.
#include "app/InstanceLink.h"
#include "app/WindowDesktop.h"
#include "app/WindowSet.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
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
    for (const QString& file : files)
        NotificationCenter::instance().post(NotificationNames::newFileOpen,
                                            {{QStringLiteral("path"), file}});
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
    TaskController controller;
    controller.start();
    WindowSet windows(controller);
    auto* queue = new QueueWindow(controller);
    queue->setAttribute(Qt::WA_DeleteOnClose, false);
    windows.adopt(WindowSet::Role::Queue, queue);
    windows.show(WindowSet::Role::Queue);
    QObject::connect(&link, &InstanceLink::handedOver, &windows,
                     [&windows](const QStringList& handed) {
                         windows.show(WindowSet::Role::Queue);
                         open(handed);
                     });
    open(files);
    const int status = app.exec();
    delete queue;
    return status;
}
