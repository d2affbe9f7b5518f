// Runs one encode job of the sample DVD through EncodingProcess, as the queue would, or prints
// the mencoder commands it would run. HOME chooses the task store.
//   encode-driver DVD DEST CODEC PASSES BITRATE SECONDS [--print]
// CODEC: 0 DivX 3, 1 DivX 4, 2 XviD, 3 H.264; PASSES: 1 or 2.
#include "foundation/MediaPrograms.h"
#include "foundation/TaskStore.h"
#include "foundation/WorkerController.h"
#include "platform/ProcessorInfo.h"
#include "workers/EncodingCommand.h"
#include "workers/EncodingProcess.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Takes the place of the queue's controller for one pass: progress and status are dropped, and the
// end of the pass, good or bad, ends the event loop that main() waits in.
class Controller : public WorkerController
{
public:
    explicit Controller(QEventLoop& loop) : m_loop(loop) {}
    void processStarted(int) override {}
    void updateProgressBar(const QString&) override {}
    void updateProgressBar2(const QString&) override {}
    void updateStatus(const QString&) override {}
    void setIcone(const QString&) override {}
    void cancelTaskBecause(const QString& reasons) override
    {
        QTextStream(stderr) << "cancelled: " << reasons << "\n";
        // Set as well as quitting, because quit() does nothing to a loop that has not started;
        // main() reads the flag before it enters the loop.
        failed = true;
        m_loop.quit();
    }
    void processFinished(int) override { m_loop.quit(); }
    void saveCLICommand(const QString&) override {}
    bool failed = false;

private:
    QEventLoop& m_loop;
};

} // namespace

// Returns 2 for missing arguments, 1 when a pass is cancelled, and 0 otherwise.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's name and six arguments make 7; --print may follow.
    if (args.size() < 7) {
        QTextStream(stderr)
            << "usage: encode-driver DVD DEST CODEC PASSES BITRATE SECONDS [--print]\n";
        return 2;
    }
    const QString dvd = args[1], dest = args[2], codec = args[3], bitrate = args[5],
                  seconds = args[6];
    // Anything other than 2 means a single pass.
    const bool twoPasses = args[4] == QLatin1String("2");
    // The crop keeps 704 x 432 from the point 8, 72. In a 720 x 576 picture that leaves equal
    // margins: 8 + 704 + 8 = 720 and 72 + 432 + 72 = 576. A change of size has to be made in
    // largeur and hauteur too.
    const QVariantMap encodage{{"destination", dest},
                               {"needDelDestin", "NO"},
                               {"fourcc", "**"},
                               {"createRecapFile", "0"},
                               {"whathToEncode", "1"},
                               {"timeToEnc", seconds},
                               {"codecVideo", codec},
                               {"QetV", "1"},
                               {"pass", twoPasses ? "1" : "0"},
                               {"debitVideo", bitrate},
                               {"largeur", "704"},
                               {"hauteur", "432"},
                               {"crop", "crop=704:432:8:72"},
                               {"deinterlace", "0"},
                               {"filters", ""},
                               {"processAudio", "0"},
                               {"codecAudio", "0"},
                               {"debitAudio", "128"},
                               {"canaux", "0"},
                               {"typeDebit", "0"},
                               {"gain", "0"},
                               {"pisteToEnc", "1"},
                               {"processSub", "0"}};
    // The duration is fixed at two minutes, whatever the disc holds.
    const QVariantMap source{
        {"path", dvd}, {"type", "VIDEO_TS"}, {"angleSelected", "1"}, {"duree", "00:02:00"}};
    TaskStore::createFolders();
    const QString uid = TaskStore::newUid();
    const QStringList passes = twoPasses ? QStringList{"first", "second"} : QStringList{"only"};

    // Builds the commands without creating a task or starting a worker, though the store's folders
    // have been made by now.
    if (args.contains("--print")) {
        for (const QString& pass : passes) {
            EncodingCommandInput input;
            input.encodage = encodage;
            input.infoSource = source;
            input.pass = pass;
            // The second pass has a task name of its own, the uid followed by 2. The two loops
            // below use the same rule, and all three must agree.
            input.uid = pass == QLatin1String("second") ? uid + "2" : uid;
            input.mencoderPath = MediaPrograms::mencoder();
            input.tasksFolder = "/tmp";
            input.severalProcessors = ProcessorInfo::hasSeveralProcessors();
            input.outputFile = dest + ".avi";
            const EncodingCommand command = EncodingCommandBuilder::build(input);
            QTextStream(stdout) << command.command << "\n";
        }
        return 0;
    }

    const QVariantMap info{
        {"type", "encodetask"}, {"titleTask", "bench"}, {"statusTask", ""}, {"stateTask", ""}};
    // Both tasks of a two-pass job are written before the first pass starts, with the same
    // settings and source.
    for (const QString& pass : passes) {
        const QString name = pass == QLatin1String("second") ? uid + "2" : uid;
        TaskStore::createTask(name, info,
                              {{"encodage.plist", encodage}, {"infoSource.plist", source}});
    }
    for (const QString& pass : passes) {
        // Each pass gets a fresh loop and failure flag. Declared in this order, the worker is
        // destroyed before the controller it points to, and the controller before its loop.
        QEventLoop loop;
        Controller controller(loop);
        EncodingProcess worker(&controller);
        worker.startProcess(pass == QLatin1String("second") ? uid + "2" : uid, pass);
        // startProcess() may already have cancelled; entering the loop then would wait for a quit
        // that has come and gone.
        if (!controller.failed)
            loop.exec();
        // A failed first pass also ends the run, so the second does not start without it.
        if (controller.failed)
            return 1;
        // The size is reported after the pass that completes the film, the second or the only one.
        // QFileInfo gives 0 for a file that does not exist.
        if (pass != QLatin1String("first"))
            QTextStream(stdout) << worker.pathFile() << " " << QFileInfo(worker.pathFile()).size()
                                << "\n";
    }
    return 0;
}
