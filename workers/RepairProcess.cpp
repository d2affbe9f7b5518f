#include "workers/RepairProcess.h"

#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/TaskStore.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkerController.h"
#include "workers/ParenthesisProgress.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString value(const QVariantMap& record, const char* key)
{
    return record.value(QLatin1String(key)).toString();
}

} // namespace

QString RepairProcess::outputFile(const QVariantMap& repair, int mode)
{
    const QString key = QStringLiteral("repairProcess%1").arg(mode == 2 ? 4 : (mode == 3 ? 5 : 3));
    const QString input = value(repair, "fileToRepair");
    QString output = QDir::cleanPath(
        tr_key(key).arg(value(repair, "destination"), QFileInfo(input).completeBaseName()));
    // Never over the input, never over another file.
    if (QFileInfo(output).absoluteFilePath() == QFileInfo(input).absoluteFilePath())
        output = QFileInfo(output).path() + QLatin1Char('/') +
                 QFileInfo(output).completeBaseName() + QStringLiteral(" 2.avi");
    return TextHelpers::nextFreePath(output);
}

QString RepairProcess::command(const QVariantMap& repair, int mode, const QString& output)
{
    const QString mencoder = TextHelpers::shellQuote(MediaPrograms::mencoder());
    const QString input = TextHelpers::shellQuote(value(repair, "fileToRepair"));
    const QString out = TextHelpers::shellQuote(output);
    if (mode == 2)
        return QStringLiteral("%1 %2 -ovc copy -oac copy -o %3").arg(mencoder, input, out);
    if (mode == 3)
        return QStringLiteral("%1 %2 -ovc copy -nosound -o %3").arg(mencoder, input, out);
    return QStringLiteral("%1 %2 -forceidx -noskip -mc 0 -ovc copy -oac copy %3 -o %4")
        .arg(mencoder, input,
             value(repair, "platine") == QLatin1String("1") ? QStringLiteral("-ss 00:00:05")
                                                            : QString(),
             out);
}

void RepairProcess::startProcess(const QString& uid, int mode)
{
    m_changeIcone = true;
    const QVariantMap repair = TaskStore::readRecord(uid, QStringLiteral("repairProcess.plist"));
    const QString input = value(repair, "fileToRepair");
    const QString destination = value(repair, "destination");
    const bool inputMissing = input.isEmpty() || !QFileInfo(input).isFile();
    const bool folderMissing = destination.isEmpty() || !QFileInfo(destination).isDir();
    if (inputMissing || folderMissing) {
        QString erreur;
        if (inputMissing)
            erreur = tr_key(QStringLiteral("repairProcess1")).arg(input);
        if (folderMissing)
            erreur = tr_key(QStringLiteral("repairProcess2")).arg(erreur, destination);
        setErreur(erreur.trimmed());
        cancelWithErreur();
        return;
    }
    m_controller->processStarted(1);
    m_filePath = outputFile(repair, mode);
    ToolRun::Options options;
    options.mergeErrors = false;
    launchShell(command(repair, mode, m_filePath), options);
}

void RepairProcess::handleChunk(const QString& text)
{
    const auto percent = parenthesisPercent(text);
    if (!percent || !m_controller)
        return;
    m_controller->updateProgressBar(*percent);
    showOutputIconOnce(m_filePath, m_changeIcone);
}
