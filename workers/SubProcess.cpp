#include "workers/SubProcess.h"

#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/TaskStore.h"
#include "foundation/WorkerController.h"
#include "workers/ParenthesisProgress.h"

#include <QFileInfo>

QStringList SubProcess::arguments(const QVariantMap& s, const QVariantMap& source)
{
    // The whole title, whatever range the record mentions.
    return {QStringLiteral("dvd://") + source.value(QStringLiteral("angleSelected")).toString(),
            QStringLiteral("-dvd-device"),
            source.value(QStringLiteral("path")).toString(),
            QStringLiteral("-ovc"),
            QStringLiteral("frameno"),
            QStringLiteral("-nosound"),
            QStringLiteral("-o"),
            QStringLiteral("/dev/null"),
            QStringLiteral("-sid"),
            s.value(QStringLiteral("srcNum")).toString(),
            QStringLiteral("-ifo"),
            s.value(QStringLiteral("paletteSRC")).toString(),
            QStringLiteral("-vobsubout"),
            s.value(QStringLiteral("destination")).toString()};
}

QStringList SubProcess::expectedOutputs() const
{
    return {m_destination + QStringLiteral(".idx"), m_destination + QStringLiteral(".sub")};
}

void SubProcess::startProcess(const QString& uid)
{
    const QVariantMap record = TaskStore::readRecord(uid, QStringLiteral("subProcess.plist"));
    const QVariantMap source = TaskStore::readRecord(uid, QStringLiteral("infoSource.plist"));
    const QString input = source.value(QStringLiteral("path")).toString();
    m_destination = record.value(QStringLiteral("destination")).toString();
    const QString folder = QFileInfo(m_destination).path();
    const bool inputMissing = input.isEmpty() || !QFileInfo::exists(input);
    const bool folderMissing = m_destination.isEmpty() || !QFileInfo(folder).isDir();
    if (inputMissing || folderMissing) {
        QString erreur;
        if (inputMissing)
            erreur = tr_key(QStringLiteral("subProcess1")).arg(input);
        if (folderMissing)
            erreur = tr_key(QStringLiteral("subProcess2")).arg(erreur, folder);
        setErreur(erreur.trimmed());
        cancelWithErreur();
        return;
    }
    m_controller->processStarted(1);
    launchDirect(MediaPrograms::mencoder(), arguments(record, source), ToolRun::Options{});
}

void SubProcess::handleChunk(const QString& text)
{
    if (const auto percent = parenthesisPercent(text); percent && m_controller)
        m_controller->updateProgressBar2(*percent);
}
