// The installer's checklist for the screenshots of the documentation:
//   installer-window shots FOLDER   (TEVANOR_RESOURCES may point at a folder missing a program)
#include "installer/InstallerModel.h"
#include "installer/InstallerWindow.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) != QLatin1String("shots") || args.size() != 3) {
        QTextStream(stderr) << "usage: installer-window shots FOLDER\n";
        return 2;
    }
    InstallerModel model;
    InstallerWindow window(model);
    window.show();
    QApplication::processEvents();
    return window.grab().save(args[2] + QStringLiteral("/installer.png")) ? 0 : 1;
}
