// Writes COUNT settings "PREFIX0" … into the preferences of $HOME, one write at a time, as a
// second program sharing the user's settings would.
#include "foundation/Settings.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    const int count = args[2].toInt();
    for (int i = 0; i < count; ++i) {
        if (!Settings::setInteger(args[1] + QString::number(i), i))
            return 1;
    }
    return 0;
}
