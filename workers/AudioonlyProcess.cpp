#include "workers/AudioonlyProcess.h"

#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/ScratchFolder.h"
#include "foundation/TaskStore.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkerController.h"
#include "workers/FfmpegProgress.h"
#include "workers/MencoderProgress.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString value(const QVariantMap& record, const char* key)
{
    return record.value(QLatin1String(key)).toString();
}

QString extensionOf(const QVariantMap& encodage)
{
    return value(encodage, "codecAudio") == QLatin1String("0") ? QStringLiteral("mp3")
                                                               : QStringLiteral("ac3");
}

} // namespace

AudioonlyProcess::~AudioonlyProcess()
{
    if (!m_idTaskSave.isEmpty())
        QFile::remove(scratchPath());
}

QString AudioonlyProcess::scratchPath() const
{
    return ScratchFolder::filePath(QStringLiteral("tevanortmp%1.avi").arg(m_idTaskSave));
}

QString AudioonlyProcess::stageOneCommand(const QVariantMap& e, const QVariantMap& source,
                                          const QString& scratch, qint64* dureeSec)
{
    qint64 duration = TextHelpers::timeTextToSeconds(value(source, "duree"));
    QString c = TextHelpers::shellQuote(MediaPrograms::mencoder());
    const bool dvd = value(source, "type") == QLatin1String("VIDEO_TS");
    if (dvd)
        c += QStringLiteral(" dvd://%1 -dvd-device").arg(value(source, "angleSelected"));
    c += QLatin1Char(' ') + TextHelpers::shellQuote(value(source, "path"));
    c += QStringLiteral(" -aid %1 -oac pcm -ovc frameno")
             .arg(static_cast<int>(TextHelpers::leadingNumber(value(e, "pisteToEnc"))) + 127);
    // The default AC3 decoder drops a DVD's sound after its first damaged frame.
    const QString path = value(source, "path");
    if (dvd || path.endsWith(QLatin1String(".vob"), Qt::CaseInsensitive))
        c += QStringLiteral(" -ac a52,");
    const int volume = 4 * value(e, "gain").toInt();
    if (volume != 0)
        c += QStringLiteral(" -af volume=%1").arg(volume);
    const QString what = value(e, "whathToEncode");
    if (what == QLatin1String("1")) {
        duration = value(e, "timeToEnc").toLongLong();
        c += QStringLiteral(" -endpos ") + TextHelpers::secondsToTimeText(duration);
    } else if (what == QLatin1String("2")) {
        duration = value(e, "timeToEnc").toLongLong();
        c += QStringLiteral(" -chapter ") + value(e, "chapterToEnc");
    }
    c += QStringLiteral(" -o ") + TextHelpers::shellQuote(scratch);
    if (dureeSec)
        *dureeSec = duration;
    return c;
}

QStringList AudioonlyProcess::stageTwoArguments(const QVariantMap& e, const QString& scratch,
                                                const QString& output)
{
    // Today's ffmpeg reads "-ab 192" as 192 bit/s: the unit goes with the number.
    return {QStringLiteral("-i"),
            scratch,
            QStringLiteral("-y"),
            QStringLiteral("-vn"),
            QStringLiteral("-acodec"),
            extensionOf(e),
            QStringLiteral("-ab"),
            value(e, "debitAudio") + QLatin1Char('k'),
            QStringLiteral("-ac"),
            value(e, "canaux") == QLatin1String("2") ? QStringLiteral("1") : QStringLiteral("2"),
            output};
}

QString AudioonlyProcess::outputFile(const QVariantMap& e)
{
    return TextHelpers::nextFreeName(value(e, "destination"), extensionOf(e));
}

void AudioonlyProcess::startProcess(const QString& uid)
{
    m_idTaskSave = uid;
    QFile::remove(scratchPath());
    m_changeIcone = true;
    const QVariantMap encodage = TaskStore::readRecord(uid, QStringLiteral("encodage.plist"));
    const QVariantMap source = TaskStore::readRecord(uid, QStringLiteral("infoSource.plist"));
    const QString input = value(source, "path");
    const QString folder = QFileInfo(value(encodage, "destination")).path();
    const bool inputMissing = input.isEmpty() || !QFileInfo::exists(input);
    const bool folderMissing = !QFileInfo(folder).isDir();
    if (inputMissing || folderMissing) {
        QString erreur;
        if (inputMissing)
            erreur = tr_key(QStringLiteral("audioonlyProcess1")).arg(input);
        if (folderMissing)
            erreur = tr_key(QStringLiteral("audioonlyProcess2")).arg(erreur, folder);
        setErreur(erreur.trimmed());
        cancelWithErreur();
        return;
    }
    m_controller->processStarted(1);
    m_stage = 1;
    const QString command = stageOneCommand(encodage, source, scratchPath(), &m_dureeSec);
    ToolRun::Options options;
    options.mergeErrors = false;
    launchShell(command, options);
}

void AudioonlyProcess::handleChunk(const QString& text)
{
    if (!m_controller)
        return;
    if (m_stage == 1) {
        const auto progress = parseMencoderProgress(text, m_dureeSec);
        if (!progress)
            return;
        m_controller->updateProgressBar2(QString::number(progress->percent, 'f', 2));
        m_controller->updateStatus(tr_key(QStringLiteral("audioonlyProcess3"))
                                       .arg(QString::number(progress->percent, 'f', 2),
                                            QString::number(int(progress->position)),
                                            QString::number(m_dureeSec)));
        return;
    }
    const std::optional<qint64> seconds = parseFfmpegSeconds(text);
    if (!seconds)
        return;
    double percent = m_dureeSec > 0 ? double(*seconds) / double(m_dureeSec) * 100.0 : 100.0;
    if (percent > 100)
        percent = 100;
    m_controller->updateProgressBar2(QString::number(percent, 'f', 6));
    m_controller->updateStatus(tr_key(QStringLiteral("audioonlyProcess4"))
                                   .arg(QString::number(percent, 'f', 2), QString::number(*seconds),
                                        QString::number(m_dureeSec)));
    showOutputIconOnce(m_pathFile, m_changeIcone);
}

void AudioonlyProcess::stopProcess()
{
    if (m_task)
        m_task->stop();
    if (!m_controller)
        return;
    if (m_stage == 1) {
        // Stage 2 on no sound would only hide what went wrong in stage 1.
        if (m_task && m_task->failed({scratchPath()})) {
            const QString reason = m_task->failureReason({scratchPath()});
            QFile::remove(scratchPath());
            WorkerController* controller = m_controller;
            m_controller = nullptr;
            controller->cancelTaskBecause(reason);
            return;
        }
        startStageTwo();
    } else {
        endStageTwo();
    }
}

void AudioonlyProcess::startStageTwo()
{
    const QVariantMap encodage =
        TaskStore::readRecord(m_idTaskSave, QStringLiteral("encodage.plist"));
    m_controller->processStarted(1);
    m_stage = 2;
    m_pathFile = outputFile(encodage);
    ToolRun::Options options;
    options.libraryEnvironment = false;
    launchDirect(MediaPrograms::ffmpeg(), stageTwoArguments(encodage, scratchPath(), m_pathFile),
                 options);
}

void AudioonlyProcess::endStageTwo()
{
    QFile::remove(scratchPath());
    showOutputIconOnce(m_pathFile, m_changeIcone);
    reportEnd();
}

void AudioonlyProcess::userStop()
{
    if (m_task) {
        m_task->blockSignals(true); // drained and discarded
        m_task->stop();
    }
    QFile::remove(scratchPath());
    WorkerController* controller = m_controller;
    m_controller = nullptr;
    if (controller)
        controller->processFinished(1);
}
