#include "workers/SplitProcess2.h"

#include "foundation/MediaPrograms.h"
#include "foundation/TaskStore.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkerController.h"
#include "workers/SplitProcess.h"

#include <QFileInfo>

QString SplitProcess2::pieceName(const QString& basefile, int number)
{
    return QStringLiteral("%1-%2.avi").arg(basefile).arg(number, 4, 10, QLatin1Char('0'));
}

void SplitProcess2::startProcess(const QString& uid)
{
    const QVariantMap cut = TaskStore::readRecord(uid, QStringLiteral("cutProcess.plist"));
    const QString problems = SplitProcess::inputProblems(uid, cut);
    if (!problems.isEmpty()) {
        setErreur(problems);
        cancelWithErreur();
        return;
    }
    m_numActu = 0;
    m_controller->processStarted(2);
    const QString file = SplitProcess::fileToCut(uid, cut);
    // A base whose first piece is already there gets a number, so no piece is overwritten.
    const QString base = cut.value(QStringLiteral("destination")).toString() + QLatin1Char('/') +
                         QFileInfo(file).completeBaseName();
    m_basefile = base;
    for (int n = 2; QFileInfo::exists(pieceName(m_basefile, 0)); ++n)
        m_basefile = QStringLiteral("%1 %2").arg(base).arg(n);
    const QString command =
        QStringLiteral("%1 -i %2 -s %3 -o %4")
            .arg(TextHelpers::shellQuote(MediaPrograms::avisplit()), TextHelpers::shellQuote(file),
                 TextHelpers::shellQuote(cut.value(QStringLiteral("marquage")).toString()),
                 TextHelpers::shellQuote(m_basefile));
    launchShell(command, ToolRun::Options{});
}

void SplitProcess2::handleChunk(const QString&)
{
    if (m_controller && QFileInfo::exists(pieceName(m_basefile, m_numActu))) {
        m_controller->setIcone(pieceName(m_basefile, m_numActu));
        ++m_numActu;
    }
}

void SplitProcess2::completeTask()
{
    // avisplit names its pieces as it finishes each: give the ones not yet seen their icons.
    while (m_controller && QFileInfo::exists(pieceName(m_basefile, m_numActu)))
        handleChunk(QString());
    reportEnd();
}
