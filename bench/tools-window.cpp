// The tools window for the screenshots of the documentation:
//   tools-window shots FOLDER AVI VOB...  the page of all tools, the cut panel on AVI with its cut
//                                          point in the middle, the VOB join with the VOBs listed,
//                                          the workshop on AVI with its re-encode sheet and its
//                                          crop window, the subtitle panel and the finder
// HOME chooses the store and the settings.
#include "foundation/TaskStore.h"
#include "tools/TheToolsControl.h"
#include "tools/ui/FinderWindow.h"
#include "tools/ui/ReencodeCropWindow.h"
#include "tools/ui/ToolsPanels.h"
#include "tools/ui/ToolsWindow.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) != QLatin1String("shots") || args.size() < 5) {
        QTextStream(stderr) << "usage: tools-window shots FOLDER AVI VOB...\n";
        return 2;
    }
    const QString folder = args[2];
    TaskStore::createFolders();
    TheToolsControl tools;
    ToolsWindow window(tools);
    window.show();
    QApplication::processEvents();
    window.grab().save(folder + "/tools-window.png");

    window.showPanel(ToolsWindow::Cut);
    QObject::connect(
        &tools, &TheToolsControl::inspectionFinished, &app,
        [&] {
            tools.setMarkMiddle();
            window.panels().markField->setText(tools.mark());
            QApplication::processEvents();
            window.grab().save(folder + "/tools-cut.png");
            window.showPanel(ToolsWindow::JoinVob);
            window.dropFiles(ToolsWindow::JoinVob, args.mid(4));
            QApplication::processEvents();
            window.grab().save(folder + "/tools-join-vob.png");
            window.showPanel(ToolsWindow::Workshop);
            window.dropFiles(ToolsWindow::Workshop, {args[3]});
        },
        Qt::QueuedConnection);
    QObject::connect(
        &window.workshop(), &Workshop::inspectionFinished, &app,
        [&] {
            QApplication::processEvents();
            window.grab().save(folder + "/tools-workshop.png");
            if (QDialog* sheet = window.openReencodeSheet()) {
                QApplication::processEvents();
                sheet->grab().save(folder + "/tools-workshop-reencode.png");
                sheet->findChild<QPushButton*>(QStringLiteral("affCropSettings"))->click();
                if (auto* crop = sheet->findChild<ReencodeCropWindow*>()) {
                    crop->browse(15);
                    crop->detect();
                    QApplication::processEvents();
                    crop->grab().save(folder + "/tools-workshop-crop.png");
                    crop->reject();
                }
                sheet->reject();
            }
            window.showPanel(ToolsWindow::Subtitles);
            QTimer::singleShot(1500, &app, [&] {
                window.grab().save(folder + "/tools-subtitles.png");
                // The finder over the videos of HOME, as a panel's search button opens it.
                auto* finder = new FinderWindow;
                QObject::connect(&finder->finder(), &MediaFinder::searchFinished, &app,
                                 [&, finder] {
                                     QTimer::singleShot(300, &app, [&, finder] {
                                         finder->grab().save(folder + "/finder-window.png");
                                         app.quit();
                                     });
                                 });
                finder->search(1);
            });
        },
        Qt::QueuedConnection);
    window.dropFiles(ToolsWindow::Cut, {args[3]});
    QTimer::singleShot(60000, &app, [&] { app.exit(1); });
    return app.exec();
}
