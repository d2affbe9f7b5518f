#include "cli/CliApplication.h"

#include <QGuiApplication>

int main(int argc, char* argv[])
{
    // No window is ever shown; the recap page is drawn without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tevanor3-cli"));
    return CliApplication().run(app.arguments().mid(1));
}
