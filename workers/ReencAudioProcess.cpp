/*
 * Replaces the sound of an AVI by an MP3 version of one of its tracks, in a single mencoder run.
 * startProcess turns the record into Settings, claims the output and launches mencoder on the
 * partial path; handleChunk feeds the progress bar while it runs, and completeTask hands the
 * result to finishWithOutput. expectedOutputs and contentProblem look at that same partial path,
 * so they need the m_output that startProcess creates.
 */
#include "workers/ReencAudioProcess.h"

#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/RecordFields.h"
#include "foundation/StepOutput.h"
#include "foundation/TaskStore.h"
#include "foundation/WorkerController.h"
#include "workers/FilmCheck.h"
#include "workers/ParenthesisProgress.h"

#include <QFileInfo>

namespace {

const QString kRecord = QStringLiteral("rencodeProcess.plist");
const QString kSuffix = QStringLiteral(".avi");

} // namespace

ReencAudioProcess::ReencAudioProcess(WorkerController* controller, QObject* parent)
    : TaskWorker(controller, parent)
{}

ReencAudioProcess::~ReencAudioProcess() = default;

// One gain step counts as 4 in the volume filter: a gain of 3 in stereo gives
// "channels=2,volume=12". The -aid option picks the single track that is encoded.
QStringList ReencAudioProcess::mencoderArguments(const Settings& s, const QString& input,
                                                 const QString& output)
{
    // Today's mencoder cannot make MP3 through lavc: LAME does it. Its audio filters are a
    // comma-separated chain, each with its own parameters.
    return {input,
            QStringLiteral("-ovc"),
            QStringLiteral("copy"),
            QStringLiteral("-aid"),
            QString::number(s.track),
            QStringLiteral("-oac"),
            QStringLiteral("mp3lame"),
            QStringLiteral("-lameopts"),
            QStringLiteral("cbr:br=%1").arg(s.bitrate),
            QStringLiteral("-af"),
            QStringLiteral("channels=%1,volume=%2").arg(s.mono ? 1 : 2).arg(s.gain * 4),
            QStringLiteral("-o"),
            output};
}

QStringList ReencAudioProcess::expectedOutputs() const
{
    return {m_output->partialPath(kSuffix)};
}

void ReencAudioProcess::startProcess(const QString& uid)
{
    const QVariantMap record = TaskStore::readRecord(uid, kRecord);
    const QString input = record.value(QStringLiteral("fileToReencode")).toString();
    const QString destination = record.value(QStringLiteral("destination")).toString();
    if (refuseMissing(input, QStringLiteral("reencAudioProcess1"), destination,
                      QStringLiteral("repairProcess2")))
        return;
    RecordFields fields(record, kRecord);
    fields.path(QStringLiteral("fileToReencode"));
    fields.path(QStringLiteral("destination"));
    // The numbers are given with their lowest and highest allowed values and then a default. They
    // may come from a malformed record at this point, so nothing uses them before refuseMalformed
    // has let the record through.
    Settings s;
    s.track = int(fields.integer(QStringLiteral("numPiste"), 0, 8191, 1));
    s.bitrate = int(fields.integer(QStringLiteral("debitAudio"), 8, 320, 128));
    s.gain = int(fields.integer(QStringLiteral("gainAudio"), 0, 10, 0));
    // Just the text "2" asks for mono; another value gives two channels.
    s.mono = fields.text(QStringLiteral("canauxAudio")) == QLatin1String("2");
    if (refuseMalformed(fields))
        return;

    // Kept for contentProblem, which runs without access to the record.
    m_source = input;
    m_track = s.track;
    m_output = std::make_unique<StepOutput>(uid, QStringLiteral("reencAudio"));
    m_output->claim(tr_key(QStringLiteral("reencAudioProcess2"))
                        .arg(destination, QFileInfo(input).completeBaseName()),
                    {kSuffix});
    // Partial files are cleared before the launch, so that what is found at the partial path
    // afterwards comes from this run.
    m_output->removePartials();
    m_filePath = m_output->finalPath(kSuffix);
    m_controller->processStarted(1);
    launchDirect(MediaPrograms::mencoder(),
                 mencoderArguments(s, input, m_output->partialPath(kSuffix)), ToolRun::Options{});
}

void ReencAudioProcess::handleChunk(const QString& text)
{
    if (!m_controller)
        return;
    // A chunk without a bracketed part leaves the bar where it was.
    if (const auto percent = parenthesisPercent(text))
        m_controller->updateProgressBar(*percent);
}

QString ReencAudioProcess::contentProblem() const
{
    // The new film carries exactly one sound track, however many the source had. The source and
    // the track number go along so that the check knows where that sound came from.
    FilmCheck::Expected expected;
    expected.soundTracks = 1;
    expected.source = m_source;
    expected.sourceTrack = m_track;
    return FilmCheck::problem(m_output->partialPath(kSuffix), expected);
}

void ReencAudioProcess::completeTask()
{
    finishWithOutput(*m_output);
}
