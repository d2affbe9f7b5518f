#include "workers/SplitProcess.h"

#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/TaskStore.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkerController.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kCutRecord = QStringLiteral("cutProcess.plist");

QString value(const QVariantMap& record, const char* key)
{
    return record.value(QLatin1String(key)).toString();
}

} // namespace

QString SplitProcess::fileToCut(const QString& uid, const QVariantMap& cutProcess,
                                bool* fromPathRecord)
{
    const bool recorded =
        QFileInfo::exists(TaskStore::taskFilePath(uid, QStringLiteral("path.plist")));
    if (fromPathRecord)
        *fromPathRecord = recorded;
    return recorded ? TaskStore::readCutPath(uid) : value(cutProcess, "fileToSplit");
}

QString SplitProcess::inputProblems(const QString& uid, const QVariantMap& cutProcess)
{
    bool recorded = false;
    const QString file = fileToCut(uid, cutProcess, &recorded);
    const QString destination = value(cutProcess, "destination");
    QString erreur;
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        erreur =
            recorded
                ? tr_key(QStringLiteral("splitProcess1")).arg(file)
                : tr_key(QStringLiteral("splitProcess2")).arg(value(cutProcess, "fileToSplit"));
    }
    if (destination.isEmpty() || !QFileInfo(destination).isDir())
        erreur = tr_key(QStringLiteral("splitProcess3")).arg(erreur, destination);
    return erreur.trimmed();
}

qint64 SplitProcess::secondStart(const QVariantMap& cutProcess)
{
    qint64 t = TextHelpers::timeTextToSeconds(value(cutProcess, "marquage"));
    if (value(cutProcess, "precisement") == QLatin1String("0"))
        t -= 10;
    return qMax<qint64>(0, t);
}

QString SplitProcess::command(const QString& file, const QVariantMap& cutProcess,
                              const QString& file1, const QString& file2)
{
    // Our avisplit cuts on key frames and keeps every audio track; two stream copies by the
    // encoder would keep only the first sound of the film in each piece.
    return QStringLiteral("%1 -i %2 -t %3 -u %4 -a %5 -b %6")
        .arg(TextHelpers::shellQuote(MediaPrograms::avisplit()), TextHelpers::shellQuote(file),
             value(cutProcess, "marquage"), TextHelpers::secondsToTimeText(secondStart(cutProcess)),
             TextHelpers::shellQuote(file1), TextHelpers::shellQuote(file2));
}

void SplitProcess::startProcess(const QString& uid)
{
    const QVariantMap cut = TaskStore::readRecord(uid, kCutRecord);
    const QString problems = inputProblems(uid, cut);
    if (!problems.isEmpty()) {
        setErreur(problems);
        cancelWithErreur();
        return;
    }
    m_changeIcone1 = m_changeIcone2 = true;
    m_controller->processStarted(1);
    const QString file = fileToCut(uid, cut);
    const QString name = QFileInfo(file).completeBaseName();
    const QString destination = value(cut, "destination");
    // Never over a file that is already there, and never one piece over the other.
    m_file1 =
        TextHelpers::nextFreePath(tr_key(QStringLiteral("splitProcess4")).arg(destination, name));
    m_file2 =
        TextHelpers::nextFreePath(tr_key(QStringLiteral("splitProcess5")).arg(destination, name));
    if (m_file2 == m_file1)
        m_file2 = TextHelpers::nextFreeName(QFileInfo(m_file1).path() + QLatin1Char('/') +
                                                QFileInfo(m_file1).completeBaseName() +
                                                QStringLiteral(" 2"),
                                            QStringLiteral("avi"));
    launchShell(command(file, cut, m_file1, m_file2), ToolRun::Options{});
}

void SplitProcess::handleChunk(const QString& text)
{
    if (!m_controller)
        return;
    const qsizetype open = text.indexOf(QLatin1Char('('));
    if (open < 0 || !text.contains(QLatin1Char(')')))
        return;
    m_controller->updateProgressBar(text.mid(open + 1, 3));
    if (!showOutputIconOnce(m_file1, m_changeIcone1))
        showOutputIconOnce(m_file2, m_changeIcone2);
}
