/*
 * Cuts one AVI into two pieces with a single avisplit run. startProcess finds the input, validates
 * the record, claims a base for each piece and launches the command on their partial paths.
 * handleChunk passes on the progress printed in parentheses, and completeTask commits the first
 * piece, then the second, before it reports the end. m_piece1 and m_piece2 carry the names between
 * these steps, so both must be claimed before the command or expectedOutputs is built. The static
 * input helpers depend on no instance and can serve another worker.
 */
#include "workers/SplitProcess.h"

#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/RecordFields.h"
#include "foundation/StepOutput.h"
#include "foundation/TaskStore.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkerController.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kCutRecord = QStringLiteral("cutProcess.plist");
const QString kAvi = QStringLiteral(".avi");

QString value(const QVariantMap& record, const char* key)
{
    return record.value(QLatin1String(key)).toString();
}

// Claims take the base and the suffix apart, so the ending must go first. The test is
// case-sensitive: "a.avi" becomes "a", while "a.AVI" stays whole.
QString withoutAvi(const QString& path)
{
    return path.endsWith(kAvi) ? path.left(path.size() - kAvi.size()) : path;
}

} // namespace

SplitProcess::SplitProcess(WorkerController* controller, QObject* parent)
    : TaskWorker(controller, parent)
{}

SplitProcess::~SplitProcess() = default;

QString SplitProcess::fileToCut(const QString& uid, const QVariantMap& cutProcess,
                                bool* fromPathRecord)
{
    const bool recorded =
        QFileInfo::exists(TaskStore::taskFilePath(uid, QStringLiteral("path.plist")));
    if (fromPathRecord)
        *fromPathRecord = recorded;
    // The existence of the path record decides, not its content: an empty path read from it
    // doesn't fall back to fileToSplit.
    return recorded ? TaskStore::readCutPath(uid) : value(cutProcess, "fileToSplit");
}

QString SplitProcess::inputProblems(const QString& uid, const QVariantMap& cutProcess)
{
    bool recorded = false;
    const QString file = fileToCut(uid, cutProcess, &recorded);
    const QString destination = value(cutProcess, "destination");
    QString erreur;
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        // The message depends on where the path came from, and the second one quotes the record's
        // own value.
        erreur =
            recorded
                ? tr_key(QStringLiteral("splitProcess1")).arg(file)
                : tr_key(QStringLiteral("splitProcess2")).arg(value(cutProcess, "fileToSplit"));
    }
    // An earlier reason is carried as the first argument, so a missing file and a missing folder
    // are reported together.
    if (destination.isEmpty() || !QFileInfo(destination).isDir())
        erreur = tr_key(QStringLiteral("splitProcess3")).arg(erreur, destination);
    return erreur.trimmed();
}

// For a cut at 125 s the second piece starts at 125 when exact, else at 115, so the pieces
// overlap. A cut at 6 s would give -4 and is raised to 0.
qint64 SplitProcess::secondStart(qint64 cutTime, bool exactly)
{
    return qMax<qint64>(0, exactly ? cutTime : cutTime - 10);
}

QString SplitProcess::command(const QString& file, qint64 cutTime, qint64 secondStart,
                              const QString& file1, const QString& file2)
{
    // Our avisplit cuts on key frames and keeps every audio track; two stream copies by the
    // encoder would keep only the first sound of the film in each piece.
    return QStringLiteral("%1 -i %2 -t %3 -u %4 -a %5 -b %6")
        .arg(TextHelpers::shellQuote(MediaPrograms::avisplit()), TextHelpers::shellQuote(file),
             TextHelpers::secondsToTimeText(cutTime), TextHelpers::secondsToTimeText(secondStart),
             TextHelpers::shellQuote(file1), TextHelpers::shellQuote(file2));
}

QStringList SplitProcess::expectedOutputs() const
{
    return {m_piece1->partialPath(kAvi), m_piece2->partialPath(kAvi)};
}

void SplitProcess::startProcess(const QString& uid)
{
    const QVariantMap cut = TaskStore::readRecord(uid, kCutRecord);
    // Missing files are reported before the fields are parsed, so a user with both problems first
    // sees the one about the files.
    const QString problems = inputProblems(uid, cut);
    if (!problems.isEmpty()) {
        setErreur(problems);
        cancelWithErreur();
        return;
    }
    RecordFields fields(cut, kCutRecord);
    const qint64 cutTime = fields.timeText(QStringLiteral("marquage"));
    // "1" starts the second piece at the cut time itself; "0" lets secondStart step back.
    const bool exactly = fields.choice(QStringLiteral("precisement"), {"0", "1"},
                                       QStringLiteral("1")) == QLatin1String("1");
    if (refuseMalformed(fields))
        return;
    const QString file = fileToCut(uid, cut);
    // The file may come from the path record rather than from cut, so the path actually used is
    // wrapped in fields of its own and checked like any other.
    RecordFields input({{QStringLiteral("file"), file},
                        {QStringLiteral("destination"), value(cut, "destination")}},
                       kCutRecord);
    input.path(QStringLiteral("file"));
    input.path(QStringLiteral("destination"));
    if (refuseMalformed(input))
        return;
    m_controller->processStarted(1);
    const QString name = QFileInfo(file).completeBaseName();
    const QString destination = value(cut, "destination");
    // Never over a file that is already there, and never one piece over the other.
    m_piece1 = std::make_unique<StepOutput>(uid, QStringLiteral("piece1"));
    // The localized text may end in ".avi"; it is stripped because claim gets the suffix
    // separately.
    m_piece1->claim(withoutAvi(tr_key(QStringLiteral("splitProcess4")).arg(destination, name)),
                    {kAvi});
    m_piece2 = std::make_unique<StepOutput>(uid, QStringLiteral("piece2"));
    QString second = withoutAvi(tr_key(QStringLiteral("splitProcess5")).arg(destination, name));
    // Both localized patterns can give the same name. The comparison uses the base that the first
    // claim settled on, and "film" then becomes "film 2" for the second piece.
    if (second == m_piece1->base())
        second += QStringLiteral(" 2");
    m_piece2->claim(second, {kAvi});
    m_piece1->removePartials();
    m_piece2->removePartials();
    // Final paths are read only after the claims, which decide the bases.
    m_file1 = m_piece1->finalPath(kAvi);
    m_file2 = m_piece2->finalPath(kAvi);
    // The pieces are stream copies of the input, so its size is the measure of the room needed.
    // This comes before the launch, while nothing has been written.
    if (refuseWithoutRoomFor(QFileInfo(m_file1).absolutePath(), {file}))
        return;
    launchShell(command(file, cutTime, secondStart(cutTime, exactly), m_piece1->partialPath(kAvi),
                        m_piece2->partialPath(kAvi)),
                ToolRun::Options{});
    armWatchdogFor({file});
}

void SplitProcess::handleChunk(const QString& text)
{
    if (!m_controller)
        return;
    // The three characters after the first "(" are sent on unparsed: "( 45%)" gives " 45". A chunk
    // lacking either parenthesis leaves the bar alone.
    const qsizetype open = text.indexOf(QLatin1Char('('));
    if (open < 0 || !text.contains(QLatin1Char(')')))
        return;
    m_controller->updateProgressBar(text.mid(open + 1, 3));
}

void SplitProcess::completeTask()
{
    if (!m_controller)
        return;
    // Failure is settled for both pieces before either is committed.
    if (endIfFailed({m_piece1.get(), m_piece2.get()}))
        return;
    QStringList first;
    QStringList second;
    // "||" stops at the first failure: the second piece isn't committed if the first can't be, and
    // the end is reported only when both are.
    if (!commitOutput(*m_piece1, &first) || !commitOutput(*m_piece2, &second))
        return;
    for (const QString& piece : first + second)
        m_controller->setIcone(piece);
    // The names actually committed replace the planned ones; an empty list keeps the plan.
    m_file1 = first.value(0, m_file1);
    m_file2 = second.value(0, m_file2);
    reportEnd();
}
