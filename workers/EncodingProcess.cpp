#include "workers/EncodingProcess.h"

#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TaskStore.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkerController.h"
#include "platform/ProcessorInfo.h"
#include "workers/MencoderProgress.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

QString folderOf(const QString& path)
{
    return QFileInfo(path).path();
}

bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    bool ok = true;
    const QDir source(from);
    for (const QFileInfo& entry :
         source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        ok = (entry.isDir() ? copyFolder(entry.filePath(), target)
                            : QFile::copy(entry.filePath(), target)) &&
             ok;
    }
    return ok;
}

} // namespace

void EncodingProcess::startProcess(const QString& uid, const QString& pass)
{
    m_afficherFPS = false;
    m_debutDate = TextHelpers::dateText(QDateTime::currentDateTime());
    m_idTaskSave = uid;
    m_changeIcone = true;
    m_onlyOrSecond = pass != QLatin1String("first");

    const QVariantMap encodage = TaskStore::readRecord(uid, QStringLiteral("encodage.plist"));
    const QVariantMap infoSource = TaskStore::readRecord(uid, QStringLiteral("infoSource.plist"));
    if (!checkInputs(encodage, infoSource))
        return;
    const QString destination = encodage.value(QStringLiteral("destination")).toString();
    if (encodage.value(QStringLiteral("needDelDestin")).toString() == QLatin1String("YES"))
        QFile::remove(destination + QStringLiteral(".avi"));

    EncodingCommandInput input;
    input.encodage = encodage;
    input.infoSource = infoSource;
    input.pass = pass;
    input.uid = uid;
    input.mencoderPath = MediaPrograms::mencoder();
    input.tasksFolder = TaskStore::tasksFolder();
    input.severalProcessors = ProcessorInfo::hasSeveralProcessors();
    input.noOpenDmlIndex =
        Settings::exists(SettingsKeys::openDML) && Settings::integer(SettingsKeys::openDML) != 0;
    input.fileExists = [](const QString& path) {
        return QFileInfo::exists(path);
    };
    if (pass == QLatin1String("second")) {
        input.secondPassOutput = TaskStore::readDestPrec(uid);
        // Without the first pass's record the second pass would write a file of its own choice.
        if (input.secondPassOutput.isEmpty()) {
            setErreur(tr_key(QStringLiteral("encodingProcess5")));
            cancelWithErreur();
            return;
        }
    }
    const EncodingCommand command = EncodingCommandBuilder::build(input);
    m_pathFile = command.pathFile;
    m_dureeSec = command.dureeSec;
    m_fourcc = encodage.value(QStringLiteral("fourcc")).toString();
    m_needCreateRecap = command.needCreateRecap;
    m_needCreateRecap2 = command.needCreateRecap2;
    writeHandOverRecords();

    m_controller->processStarted(1);
    m_controller->saveCLICommand(command.command);
    ToolRun::Options options;
    options.mergeErrors = false;
    options.encoding = ToolRun::Encoding::Ascii;
    options.workingFolder = command.workingFolder;
    launchShell(command.command, options);
}

bool EncodingProcess::checkInputs(const QVariantMap& encodage, const QVariantMap& infoSource)
{
    const QString source = infoSource.value(QStringLiteral("path")).toString();
    const QString folder = folderOf(encodage.value(QStringLiteral("destination")).toString());
    const bool sourceMissing = source.isEmpty() || !QFileInfo::exists(source);
    const bool folderMissing = !QFileInfo(folder).isDir();
    if (!sourceMissing && !folderMissing)
        return true;
    QString erreur;
    if (sourceMissing)
        erreur = tr_key(QStringLiteral("encodingProcess1")).arg(source);
    if (folderMissing)
        erreur = tr_key(QStringLiteral("encodingProcess2")).arg(erreur, folder);
    setErreur(erreur.trimmed());
    cancelWithErreur();
    return false;
}

void EncodingProcess::writeHandOverRecords()
{
    TaskStore::writePreview(m_idTaskSave, m_pathFile);
    if (!m_onlyOrSecond)
        TaskStore::writeDestPrec(m_idTaskSave, m_pathFile);
    // The cut task is {uid}7 of the pass's own uid: a second pass ({uid}2) has none, and its
    // first pass has already named the same file.
    if (TaskStore::chainPosition(m_idTaskSave) == 0)
        TaskStore::writeCutPath(m_idTaskSave, m_pathFile);
}

void EncodingProcess::handleChunk(const QString& text)
{
    if (!m_controller)
        return;
    const std::optional<MencoderProgress> progress = parseMencoderProgress(text, m_dureeSec);
    if (!progress)
        return;
    m_controller->updateProgressBar(QString::number(progress->percent, 'f', 2));
    const bool fpsShown = m_afficherFPS && !m_task->hasEnded();
    const QString status =
        fpsShown ? tr_key(QStringLiteral("encodingProcess4"))
                       .arg(QString::number(progress->fps, 'f', 2),
                            QString::number(int(progress->position)), QString::number(m_dureeSec))
                 : tr_key(QStringLiteral("encodingProcess3"))
                       .arg(QString::number(progress->percent, 'f', 2),
                            QString::number(int(progress->position)), QString::number(m_dureeSec));
    m_controller->updateStatus(status);
    showOutputIconOnce(m_pathFile, m_changeIcone);
}

void EncodingProcess::completeTask()
{
    if (!m_controller)
        return;
    // A pass that failed hands nothing on: no recap, no join, no code change on a broken file.
    if (m_task && m_task->failed(expectedOutputs())) {
        reportEnd();
        return;
    }
    if (m_needCreateRecap2)
        prepareRecapFolder();
    if (m_onlyOrSecond)
        announceEndOfJob();
    reportEnd();
}

void EncodingProcess::prepareRecapFolder()
{
    const QString uid14 = TaskStore::chainPrefix(m_idTaskSave);
    const QString recap = TaskStore::recapFolder(uid14);
    QDir(recap).removeRecursively();
    copyFolder(TaskStore::taskFolder(m_idTaskSave), recap);
    TaskStore::writeDateDeb(uid14, m_debutDate);
}

void EncodingProcess::announceEndOfJob()
{
    const QString uid14 = TaskStore::chainPrefix(m_idTaskSave);
    if (m_needCreateRecap) {
        const bool audioFollows = TaskStore::taskExists(uid14 + QLatin1Char('3')) ||
                                  TaskStore::taskExists(uid14 + QLatin1Char('4')) ||
                                  TaskStore::taskExists(uid14 + QLatin1Char('5')) ||
                                  TaskStore::taskExists(uid14 + QLatin1Char('6'));
        if (!audioFollows) {
            NotificationCenter::instance().post(
                NotificationNames::needCreateRecapNow,
                {{QStringLiteral("dateFin"), TextHelpers::dateText(QDateTime::currentDateTime())},
                 {QStringLiteral("uid"), uid14},
                 {QStringLiteral("path"), m_pathFile}});
        }
    }
    const TaskStore::AfterTask after = TaskStore::readAfterTask(m_idTaskSave);
    if (after.isValid()) {
        NotificationCenter::instance().post(NotificationNames::needJoin2chunks,
                                            {{QStringLiteral("uid"), uid14},
                                             {QStringLiteral("path"), m_pathFile},
                                             {QStringLiteral("myUid"), after.uid},
                                             {QStringLiteral("number"), after.number}});
    }
    if (!m_fourcc.isEmpty() && m_fourcc != QLatin1String("**"))
        changeFourcc();
}

void EncodingProcess::changeFourcc()
{
    // Not waited for: the queue may go on while the code is written.
    QProcess::startDetached(MediaPrograms::avifix(),
                            {QStringLiteral("-i"), m_pathFile, QStringLiteral("-F"), m_fourcc});
}
