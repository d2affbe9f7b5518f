// Analyses a source through the same logic as the main window and prints what it found.
// HOME chooses the support folder.   analysis-driver SOURCE
#include "analysis/TevanorControl.h"
#include "foundation/Localizer.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: analysis-driver SOURCE\n";
        return 2;
    }
    TevanorControl control;
    QTextStream out(stdout);
    QObject::connect(&control, &TevanorControl::analysisFinished, &app, [&] {
        const QVariantMap record = control.sourceRecord();
        out << record.value("path").toString() << ": title "
            << record.value("angleSelected").toString() << " of "
            << record.value("angleCount").toString() << ", " << record.value("duree").toString()
            << ", " << record.value("dimensions").toString() << ", "
            << record.value("audio").toStringList().join(" / ") << Qt::endl;
        app.exit(0);
    });
    QObject::connect(&control, &TevanorControl::analysisFailed, &app, [&] { app.exit(1); });
    if (control.analyseFile(QString::fromLocal8Bit(argv[1])) != TevanorControl::Acceptance::Started)
        return 1;
    return app.exec();
}
