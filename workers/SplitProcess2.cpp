/*
 * Cuts an AVI into numbered pieces of a requested size, using the input checks of SplitProcess.
 * startProcess claims a base rather than a file name, since the number of pieces isn't known
 * beforehand, and gives avisplit the partial form of that base. completeTask then commits whatever
 * pieces were made and keeps their names in m_pieces. There is no progress parsing here.
 */
#include "workers/SplitProcess2.h"

#include "foundation/MediaPrograms.h"
#include "foundation/RecordFields.h"
#include "foundation/StepOutput.h"
#include "foundation/TaskStore.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkerController.h"
#include "workers/SplitProcess.h"

#include <QFileInfo>

SplitProcess2::SplitProcess2(WorkerController* controller, QObject* parent)
    : TaskWorker(controller, parent)
{}

SplitProcess2::~SplitProcess2() = default;

// Piece 7 of "film" is "film-0007.avi". Four digits are a minimum: 12345 is written in full.
QString SplitProcess2::pieceName(const QString& basefile, int number)
{
    return QStringLiteral("%1-%2.avi")
        .arg(basefile, QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0')));
}

QStringList SplitProcess2::expectedOutputs() const
{
    // Piece 0 is the only one that can be named in advance, as any cut makes at least that one.
    return {pieceName(m_output->partialBase(), 0)};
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
    RecordFields fields(cut, QStringLiteral("cutProcess.plist"));
    // SplitProcess reads a time from this same key; here it is a whole number from 1 to 1048576,
    // handed to avisplit's "-s".
    const qint64 size = fields.integer(QStringLiteral("marquage"), 1, 1024 * 1024);
    if (refuseMalformed(fields))
        return;
    const QString file = SplitProcess::fileToCut(uid, cut);
    // The path may come from the path record, so it is checked here apart from the cut record's
    // fields.
    RecordFields input({{QStringLiteral("file"), file},
                        {QStringLiteral("destination"), cut.value(QStringLiteral("destination"))}},
                       QStringLiteral("cutProcess.plist"));
    input.path(QStringLiteral("file"));
    input.path(QStringLiteral("destination"));
    if (refuseMalformed(input))
        return;
    m_controller->processStarted(2);
    // A base of which no piece of any number exists, so that no piece is ever overwritten.
    m_output = std::make_unique<StepOutput>(uid, QStringLiteral("pieces"));
    // The pattern has the same shape as the names built by pieceName; the two must change
    // together.
    m_basefile = m_output->claim(cut.value(QStringLiteral("destination")).toString() +
                                     QLatin1Char('/') + QFileInfo(file).completeBaseName(),
                                 {QStringLiteral("-####.avi")});
    m_output->removePartials();
    if (refuseWithoutRoomFor(QFileInfo(m_basefile).absolutePath(), {file}))
        return;
    // The base goes without an extension, because avisplit adds the number and ".avi" itself.
    const QString command =
        QStringLiteral("%1 -i %2 -s %3 -o %4")
            .arg(TextHelpers::shellQuote(MediaPrograms::avisplit()), TextHelpers::shellQuote(file),
                 QString::number(size), TextHelpers::shellQuote(m_output->partialBase()));
    launchShell(command, ToolRun::Options{});
    armWatchdogFor({file});
}

void SplitProcess2::completeTask()
{
    if (!m_controller)
        return;
    // A failed run ends here, before any partial piece can take a final name.
    if (endIfFailed({m_output.get()}))
        return;
    // avisplit names its pieces as it finishes each; they take their names together at the end.
    if (!commitOutput(*m_output, &m_pieces))
        return;
    for (const QString& piece : m_pieces)
        m_controller->setIcone(piece);
    reportEnd();
}
