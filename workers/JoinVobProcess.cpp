/*
 * Replaces avimerge by a shell running cat, which writes the inputs in list order straight to
 * writtenFile(), the file JoinProcess measures, and sends the percentage to updateProgressBar2.
 */
#include "workers/JoinVobProcess.h"

#include "foundation/TextHelpers.h"
#include "foundation/WorkerController.h"

void JoinVobProcess::launchJoin()
{
    QString command = QStringLiteral("/bin/cat");
    for (const QString& input : m_filesToJoin)
        command += QLatin1Char(' ') + TextHelpers::shellQuote(input);
    command += QStringLiteral(" > ") + TextHelpers::shellQuote(writtenFile());
    ToolRun::Options options;
    options.libraryEnvironment = false;
    launchShell(command, options);
    armWatchdogFor(m_filesToJoin);
}

void JoinVobProcess::reportPercent(const QString& percent)
{
    m_controller->updateProgressBar2(percent);
}
