/*
 * Extracts one DVD subtitle stream to an ".idx" and ".sub" pair by running mencoder with its film
 * output thrown away. startProcess checks the destination and the source, claims a base free for
 * both suffixes, and has arguments() validate the remaining values while it builds the list.
 * handleChunk forwards the percentage, and completeTask commits the two files together. The claim
 * must come before arguments(), which needs the partial base.
 */
#include "workers/SubProcess.h"

#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/RecordFields.h"
#include "foundation/StepOutput.h"
#include "foundation/TaskStore.h"
#include "foundation/WorkerController.h"
#include "workers/ParenthesisProgress.h"

#include <QFileInfo>

namespace {

// expectedOutputs takes these by position, and claim gets both so that one base serves the two
// files.
const QStringList kPair = {QStringLiteral(".idx"), QStringLiteral(".sub")};

} // namespace

SubProcess::SubProcess(WorkerController* controller, QObject* parent)
    : TaskWorker(controller, parent)
{}

SubProcess::~SubProcess() = default;

QStringList SubProcess::arguments(const QVariantMap& s, const QVariantMap& source,
                                  const QString& pairBase, QString* problem)
{
    RecordFields record(s, QStringLiteral("subProcess.plist"));
    RecordFields from(source, QStringLiteral("infoSource.plist"));
    // The whole title, whatever range the record mentions.
    const QStringList arguments{
        QStringLiteral("dvd://") +
            QString::number(from.integer(QStringLiteral("angleSelected"), 1, 99)),
        QStringLiteral("-dvd-device"),
        from.path(QStringLiteral("path")),
        QStringLiteral("-ovc"),
        QStringLiteral("frameno"),
        QStringLiteral("-nosound"),
        QStringLiteral("-o"),
        QStringLiteral("/dev/null"),
        QStringLiteral("-sid"),
        QString::number(record.integer(QStringLiteral("srcNum"), 0, 31)),
        QStringLiteral("-ifo"),
        record.path(QStringLiteral("paletteSRC")),
        QStringLiteral("-vobsubout"),
        pairBase};
    if (record.ok() && from.ok())
        return arguments;
    // When both records are refused, the source's reason is the one given.
    if (problem)
        *problem = from.ok() ? record.problem() : from.problem();
    // An accepted list always has items, so an empty one is a clear sign of refusal to
    // startProcess.
    return {};
}

QStringList SubProcess::expectedOutputs() const
{
    return {m_output->partialPath(kPair[0]), m_output->partialPath(kPair[1])};
}

void SubProcess::startProcess(const QString& uid)
{
    const QVariantMap record = TaskStore::readRecord(uid, QStringLiteral("subProcess.plist"));
    const QVariantMap source = TaskStore::readRecord(uid, QStringLiteral("infoSource.plist"));
    RecordFields fields(record, QStringLiteral("subProcess.plist"));
    const QString destination = fields.path(QStringLiteral("destination"));
    if (refuseMalformed(fields))
        return;
    const QString input = source.value(QStringLiteral("path")).toString();
    // The destination is the base of the pair, not a folder: "/out/film" is checked through "/out"
    // and leads to "film.idx" and "film.sub".
    const QString folder = QFileInfo(destination).path();
    // Existence is enough here, since a DVD source can be a folder or a device as well as an image
    // file.
    const bool inputMissing = input.isEmpty() || !QFileInfo::exists(input);
    const bool folderMissing = !QFileInfo(folder).isDir();
    if (inputMissing || folderMissing) {
        QString erreur;
        if (inputMissing)
            erreur = tr_key(QStringLiteral("subProcess1")).arg(input);
        // The first reason, if there is one, goes into this message so that neither is lost.
        if (folderMissing)
            erreur = tr_key(QStringLiteral("subProcess2")).arg(erreur, folder);
        setErreur(erreur.trimmed());
        cancelWithErreur();
        return;
    }
    m_output = std::make_unique<StepOutput>(uid, QStringLiteral("pair"));
    m_output->claim(destination, kPair);
    QString problem;
    const QStringList args = arguments(record, source, m_output->partialBase(), &problem);
    if (args.isEmpty()) {
        setErreur(problem);
        cancelWithErreur();
        // Without a controller, a later handleChunk or completeTask does nothing.
        m_controller = nullptr;
        return;
    }
    // Old partial files are removed, and the start announced, only once the arguments are
    // accepted.
    m_output->removePartials();
    m_controller->processStarted(1);
    launchDirect(MediaPrograms::mencoder(), args, ToolRun::Options{});
}

void SubProcess::handleChunk(const QString& text)
{
    // A chunk with no percentage is skipped and the bar keeps its last value.
    if (const auto percent = parenthesisPercent(text); percent && m_controller)
        m_controller->updateProgressBar2(*percent);
}

void SubProcess::completeTask()
{
    if (!m_controller)
        return;
    if (endIfFailed({m_output.get()}))
        return;
    // The commit fills m_pair, which the loop below and pair() then read.
    if (!commitOutput(*m_output, &m_pair))
        return;
    // The pair gets no icon of its own, but it is what the task made.
    for (const QString& file : std::as_const(m_pair))
        m_controller->setIcone(file);
    reportEnd();
}
