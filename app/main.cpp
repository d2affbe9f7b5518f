// tevanor3: the desktop application. The queue window opens on the task store; files given on
// the command line are handed to the main window as sources to analyse.
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "queue/TaskController.h"
#include "queue/ui/QueueWindow.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tevanor 3"));
    // Closing the queue window does not end the program: quitting is refused while a task runs.
    QApplication::setQuitOnLastWindowClosed(false);
    TaskController controller;
    controller.start();
    QueueWindow window(controller);
    window.show();
    for (const QString& argument : app.arguments().mid(1)) {
        if (QFileInfo::exists(argument))
            NotificationCenter::instance().post(
                NotificationNames::newFileOpen,
                {{QStringLiteral("path"), QFileInfo(argument).absoluteFilePath()}});
    }
    return app.exec();
}
