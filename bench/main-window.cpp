// The main window on a real source, for the benchmark and the screenshots of the documentation.
//   main-window open SOURCE          opens the window, analyses SOURCE, prints the milliseconds
//                                    until the window is filled
//   main-window shots FOLDER SOURCE  the screenshots: each tab, the crop sheet, the error sheet,
//                                    the preview's remote, the about window, a recap page, two
//                                    panes of the preferences, a help bubble and the open dialog
//                                    with the disc's VIDEO_TS folder chosen, the feedback window
//                                    and the update window offering a newer version
// HOME chooses the store.
#include "analysis/EncodeSettingsModel.h"
#include "analysis/TevanorControl.h"
#include "analysis/ui/CropSheet.h"
#include "analysis/ui/MainWindow.h"
#include "analysis/ui/PreviewRemote.h"
#include "analysis/ui/SourceDialog.h"
#include "app/AboutWindow.h"
#include "app/WindowSet.h"
#include "foundation/PropertyList.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TaskStore.h"
#include "queue/TaskController.h"
#include "queue/ui/RecapPage.h"
#include "services/UpdateRecord.h"
#include "services/ui/BubbleWindow.h"
#include "services/ui/FeedbackWindow.h"
#include "services/ui/HelpTags.h"
#include "services/ui/PreferencesWindow.h"
#include "services/ui/UpdateWindow.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

namespace {

// Lets the event loop run for a while before the next step, so that windows can lay out and paint
// before they are grabbed.
void later(int ms, std::function<void()> step)
{
    QTimer::singleShot(ms, step);
}

// The recap page of a 700 MB encode of the analysed source.
CreateRecapFile::Page recapOf(MainWindow& window)
{
    // The still and the duration come from the analysis, so this is called after it has finished;
    // the other fields are fixed sample values.
    CreateRecapFile::Page page;
    page.still = window.control().still();
    page.fields = {{"titleFilm", "Sample.avi"},
                   {"sizeFilm", CreateRecapFile::sizeText(699 * 1048576LL)},
                   {"dureeFilm", window.control().source().record.value("duree").toString()},
                   {"dateDeb", "24/12/2007 à 18:30:05"},
                   {"dateFin", "24/12/2007 à 19:12:40"},
                   {"dureeEncodage", CreateRecapFile::encodeDuration("24/12/2007 à 18:30:05",
                                                                     "24/12/2007 à 19:12:40")},
                   {"videoCodec", "Xvid"},
                   {"qetv", "Good"},
                   {"passNumber", "2-Pass"},
                   {"debitVideo", "1180 kbit/sec"},
                   {"dimensions", "640 x 352"},
                   {"audioCodec", "MP3"},
                   {"debitAudio", "128 kbit/sec"},
                   {"gainAudio", "0"},
                   {"canaux", "Stereo"},
                   {"nbrePiste", "One sound track"}};
    return page;
}

} // namespace

// Sets up the objects both modes share, then runs one of them inside app.exec(). An unknown mode
// or a wrong number of arguments falls through to the usage text and returns 2.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    // Done first, so that the task controller starts on a store whose folders exist.
    TaskStore::createFolders();
    TaskController queue;
    queue.start();
    WindowSet windows(queue);
    TevanorControl control;
    EncodeSettingsModel model;
    MainWindow window(control, model);
    windows.adopt(WindowSet::Role::Main, &window);
    QObject::connect(&control, &TevanorControl::saveDialogRequested, &window, [] {});
    if (mode == QLatin1String("open") && args.size() == 3) {
        QElapsedTimer clock;
        // Started before show(), so the time printed covers showing the window as well as the
        // analysis.
        clock.start();
        window.show();
        QObject::connect(&control, &TevanorControl::analysisFinished, &app, [&] {
            QTextStream(stdout) << clock.elapsed() << " ms\n";
            app.quit();
        });
        // Without this a source that cannot be analysed would leave the program waiting in exec().
        QObject::connect(&control, &TevanorControl::analysisFailed, &app, [&] { app.exit(1); });
        window.openSource(args[2]);
        return app.exec();
    }
    if (mode == QLatin1String("shots") && args.size() == 4) {
        const QString folder = args[2];
        // A fixed size, so that the pictures have the same dimensions from one run to the next.
        window.resize(1000, 640);
        window.show();
        // The shots are a chain of nested delayed steps. What they capture by reference belongs to
        // main(), which stays in exec() until the last step quits. Locals of a step are gone when
        // it returns, so tabs, names, crop and update are captured by value.
        QObject::connect(&control, &TevanorControl::analysisFinished, &app, [&] {
            const QStringList names{"video", "audio", "subtitles", "encode"};
            auto* tabs = window.form().settingsTabs;
            later(300, [&, tabs, names] {
                // The names must follow the order of the tabs, as the index picks both the tab and
                // the file name.
                for (int i = 0; i < names.size(); ++i) {
                    tabs->setCurrentIndex(i);
                    // Lets the tab just chosen lay itself out before it is grabbed.
                    QApplication::processEvents();
                    window.grab().save(folder + "/main-window-" + names[i] + ".png");
                }
                tabs->setCurrentIndex(0);
                CropSheet* crop = window.openCropSheet();
                crop->detect();
                // Leaves the sheet time to show what detect() found.
                later(300, [&, crop] {
                    crop->grab().save(folder + "/crop-sheet.png");
                    crop->reject();
                    // With a width of 641, the size check off and a bitrate of 5, encode() is
                    // expected to bring up the error sheet, which the next step grabs, instead of
                    // starting a job.
                    model.activeMano();
                    model.setWidth(641);
                    model.setSizeCheck(false);
                    model.changeBitrate(5);
                    window.encode();
                    later(300, [&] {
                        window.errorSheet()->grab().save(folder + "/error-sheet.png");
                        window.remote().show();
                        window.remote().grab().save(folder + "/preview-remote.png");
                        // Hidden again, so that it does not stay open beside the windows that
                        // follow.
                        window.remote().hide();
                        // This window and the others made on the stack below live until the end of
                        // this step, so each must be grabbed within it.
                        AboutWindow about;
                        about.show();
                        QApplication::processEvents();
                        about.grab().save(folder + "/about-window.png");
                        // Drawn straight into an image, without a window.
                        RecapPage::toImage(recapOf(window)).save(folder + "/recap-page.png");
                        PreferencesWindow preferences;
                        preferences.show();
                        for (auto [pane, name] : {std::pair{PreferencesWindow::General, "general"},
                                                  std::pair{PreferencesWindow::Tasks, "tasks"}}) {
                            // One window serves for both panes; the events are processed after
                            // each change so that the grab shows the new pane.
                            preferences.showPane(pane);
                            QApplication::processEvents();
                            preferences.grab().save(folder + "/preferences-" + name + ".png");
                        }
                        BubblesControl bubbles;
                        BubbleWindow bubble(bubbles);
                        auto text = BubblesControl::entry(helpTagOf("sizeMaxiFile"));
                        // The bubble needs a point to appear at; any fixed one will do for a grab
                        // of the bubble alone.
                        text.at = QPoint(40, 40);
                        bubble.showBubble(text);
                        QApplication::processEvents();
                        bubble.grab().save(folder + "/help-bubble.png");
                        // Opens in SOURCE itself, so for this shot SOURCE should be the folder
                        // that holds VIDEO_TS.
                        SourceDialog open(&window, QStringLiteral("Open"), args[3],
                                          QStringLiteral("VIDEO_TS *.vob *.VOB"));
                        open.selectFile(QStringLiteral("VIDEO_TS"));
                        open.show();
                        QApplication::processEvents();
                        open.grab().save(folder + "/open-dialog.png");
                        // Closed before the feedback window is shown.
                        open.reject();
                        FeedbackWindow feedback;
                        feedback.message()->setPlainText(
                            QStringLiteral("The crop of my disc's second title leaves a thin "
                                           "black line at the bottom."));
                        feedback.show();
                        QApplication::processEvents();
                        feedback.grab().save(folder + "/feedback-window.png");
                        // An offer of a newer version, read from a folder as from the server.
                        const QString server = QDir::home().filePath(QStringLiteral("server"));
                        QDir().mkpath(server + QStringLiteral("/updates"));
                        QFile record(server + QStringLiteral("/updates/tn3check.xml"));
                        record.open(QIODevice::WriteOnly);
                        // The offer in the form the update window reads, with the list of changes
                        // in English and in French. The package named by the link is not created
                        // here: the picture needs the offer, not a download.
                        record.write(PropertyList::toXml(QVariantMap{
                            {"lastVersion", "3.2"},
                            {"sha256", QString(64, QLatin1Char('0'))},
                            {"dateSortie", "12/12/2026"},
                            {"sysMin", "Debian 12"},
                            {"tailleTotale", "9.5"},
                            {"link",
                             QUrl::fromLocalFile(server + "/tevanor3_3.2_amd64.deb").toString()},
                            {"changes",
                             QVariantList{"Disc images as sources", "Faster two-halves mode"}},
                            {"changements", QVariantList{"Les images de disque comme sources",
                                                         "Mode deux moitiés plus rapide"}}}));
                        // Closing flushes the record to the disk before the update window goes to
                        // read it.
                        record.close();
                        // Points the update check at the local folder. The setting is stored and
                        // outlasts the run, another reason for a separate HOME.
                        Settings::setString(SettingsKeys::updateServer,
                                            QUrl::fromLocalFile(server).toString());
                        // On the heap, unlike the windows above, because it must outlive this step
                        // for the delayed grab.
                        auto* update = new UpdateWindow;
                        update->startUpdate(UpdateRecord::Application);
                        // A longer wait than the others, since the record has to be fetched and
                        // read before the offer can be shown.
                        later(1000, [&, update] {
                            update->grab().save(folder + "/update-window.png");
                            // The last step of the chain: exec() returns 0 and the program ends.
                            app.quit();
                        });
                    });
                });
            });
        });
        // Started once the handler is connected, as its signal sets off the whole chain.
        window.openSource(args[3]);
        return app.exec();
    }
    QTextStream(stderr) << "usage: main-window open SOURCE | shots FOLDER SOURCE\n";
    return 2;
}
