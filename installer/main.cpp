// tn3-installer: what the media work needs, checked and installed with one password.
#include "foundation/Localizer.h"
#include "installer/InstallerModel.h"
#include "installer/InstallerWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tn-3 Installer"));
    InstallerModel model;
    InstallerWindow window(model);
    QObject::connect(&model, &InstallerModel::quitWanted, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    window.show();
    return app.exec();
}
