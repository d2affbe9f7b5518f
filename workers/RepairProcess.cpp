/*
 * Copies a film's streams into a new AVI without re-encoding, in one of three ways chosen by the
 * mode: as a repair that does not rely on the index, as a plain copy, or as a copy without sound.
 * startProcess counts the sound tracks and chooses the tool from that count, mencoder through a
 * shell command or ffmpeg with an argument list. The choice is kept in m_byFfmpeg, because
 * handleChunk has to read the progress of the two tools differently. Both write to the same
 * partial path, which completeTask passes on through m_output.
 */
#include "workers/RepairProcess.h"

#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/RecordFields.h"
#include "foundation/StepOutput.h"
#include "foundation/TaskStore.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkerController.h"
#include "platform/MediaFile.h"
#include "workers/FfmpegProgress.h"
#include "workers/FilmCheck.h"
#include "workers/ParenthesisProgress.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kAvi = QStringLiteral(".avi");

// A missing key gives an empty string, which the isEmpty() tests in startProcess then treat as a
// missing path.
QString value(const QVariantMap& record, const char* key)
{
    return record.value(QLatin1String(key)).toString();
}

} // namespace

RepairProcess::RepairProcess(WorkerController* controller, QObject* parent)
    : TaskWorker(controller, parent)
{}

RepairProcess::~RepairProcess() = default;

// Modes 2 and 3 take their name patterns from keys 4 and 5, and other modes from key 3. If the
// pattern leads back to the input /a/film.avi, the output becomes "/a/film 2.avi". The extension
// is cut off at the end because the claim adds it as a suffix.
QString RepairProcess::outputBase(const QVariantMap& repair, int mode)
{
    const QString key = QStringLiteral("repairProcess%1").arg(mode == 2 ? 4 : (mode == 3 ? 5 : 3));
    const QString input = value(repair, "fileToRepair");
    QString output = QDir::cleanPath(
        tr_key(key).arg(value(repair, "destination"), QFileInfo(input).completeBaseName()));
    // Never over the input.
    if (QFileInfo(output).absoluteFilePath() == QFileInfo(input).absoluteFilePath())
        output = QFileInfo(output).path() + QLatin1Char('/') +
                 QFileInfo(output).completeBaseName() + QStringLiteral(" 2.avi");
    return output.endsWith(kAvi) ? output.left(output.size() - kAvi.size()) : output;
}

// The text goes to a shell, so the program and both paths are quoted. They are filled in by one
// arg() call, which leaves a "%1" inside a file name alone.
QString RepairProcess::command(const QString& input, bool fromFiveSeconds, int mode,
                               const QString& output)
{
    const QString mencoder = TextHelpers::shellQuote(MediaPrograms::mencoder());
    const QString in = TextHelpers::shellQuote(input);
    const QString out = TextHelpers::shellQuote(output);
    if (mode == 2)
        return QStringLiteral("%1 %2 -ovc copy -oac copy -o %3").arg(mencoder, in, out);
    if (mode == 3)
        return QStringLiteral("%1 %2 -ovc copy -nosound -o %3").arg(mencoder, in, out);
    // Here -forceidx makes mencoder rebuild the index, and -noskip with -mc 0 keeps it from
    // dropping or repeating frames to follow the sound. Without the five-second start, %3 is empty
    // and leaves just an extra space.
    return QStringLiteral("%1 %2 -forceidx -noskip -mc 0 -ovc copy -oac copy %3 -o %4")
        .arg(mencoder, in, fromFiveSeconds ? QStringLiteral("-ss 00:00:05") : QString(), out);
}

QStringList RepairProcess::allTracksArguments(const QString& input, bool fromFiveSeconds, int mode,
                                              const QString& output)
{
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin")};
    // A repair reads the film as it lies, never through an index that may be broken.
    if (mode == 1)
        arguments << QStringLiteral("-fflags") << QStringLiteral("+ignidx");
    // ffmpeg applies options to the input that follows them, so -fflags and -ss must stay ahead of
    // -i.
    if (mode == 1 && fromFiveSeconds)
        arguments << QStringLiteral("-ss") << QStringLiteral("5");
    // The explicit maps take every video and sound stream; left to itself, ffmpeg would pick one
    // of each kind.
    arguments << QStringLiteral("-i") << input << QStringLiteral("-map") << QStringLiteral("0:v")
              << QStringLiteral("-map") << QStringLiteral("0:a") << QStringLiteral("-c")
              << QStringLiteral("copy") << QStringLiteral("-f") << QStringLiteral("avi")
              << QStringLiteral("-n") << output;
    return arguments;
}

QString RepairProcess::contentProblem() const
{
    // The count was taken from the source before the launch, so a track lost in the copy can be
    // noticed.
    FilmCheck::Expected expected;
    expected.soundTracks = m_soundTracks;
    return FilmCheck::problem(m_output->partialPath(kAvi), expected);
}

QStringList RepairProcess::expectedOutputs() const
{
    return {m_output->partialPath(kAvi)};
}

void RepairProcess::startProcess(const QString& uid, int mode)
{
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
    RecordFields fields(repair, QStringLiteral("repairProcess.plist"));
    fields.path(QStringLiteral("fileToRepair"));
    fields.path(QStringLiteral("destination"));
    const bool fromFiveSeconds = fields.choice(QStringLiteral("platine"), {"0", "1"},
                                               QStringLiteral("0")) == QLatin1String("1");
    if (refuseMalformed(fields))
        return;
    m_mode = mode;
    // How many sound tracks the copy must keep, and whether mencoder can.
    const auto description = MediaFile::describe(input);
    int tracks = 0;
    if (description) {
        m_seconds = description->duration;
        for (const QString& stream : description->streams) {
            if (!stream.startsWith(QLatin1String("audio ")))
                continue;
            // Counting comes before the test, so the message gives the track's number from 1. Mode
            // 3 leaves the sound out, and an unknown kind is no obstacle there.
            ++tracks;
            // A track whose kind libavformat does not know cannot be copied by it either.
            if (stream.startsWith(QLatin1String("audio none")) && mode != 3) {
                setErreur(tr_key(QStringLiteral("repairProcess6"))
                              .arg(QFileInfo(input).fileName())
                              .arg(tracks));
                cancelWithErreur();
                return;
            }
        }
    }
    m_soundTracks = mode == 3 ? 0 : tracks;
    // One sound track or none goes to mencoder. Two or more go to ffmpeg, because mencoder writes
    // a single sound track and the others would be lost. Mode 3 stays with mencoder whatever the
    // count.
    m_byFfmpeg = mode != 3 && tracks > 1;
    TaskStore::changeRecord(uid, QStringLiteral("repairProcess.plist"),
                            {{QStringLiteral("copiedBy"),
                              m_byFfmpeg ? QStringLiteral("ffmpeg") : QStringLiteral("mencoder")},
                             {QStringLiteral("soundTracks"), QString::number(m_soundTracks)}});
    m_controller->processStarted(1);
    m_output = std::make_unique<StepOutput>(uid, QStringLiteral("repaired"));
    m_output->claim(outputBase(repair, mode), {kAvi});
    m_output->removePartials();
    m_filePath = m_output->finalPath(kAvi);
    // The streams are copied as they are, so the input's own size is the measure of the room
    // needed.
    if (refuseWithoutRoomFor(QFileInfo(m_filePath).absolutePath(), {input}))
        return;
    ToolRun::Options options;
    if (m_byFfmpeg) {
        options.libraryEnvironment = false;
        launchDirect(MediaPrograms::ffmpeg(),
                     allTracksArguments(input, fromFiveSeconds, mode, m_output->partialPath(kAvi)),
                     options);
        armWatchdogFor({input});
        return;
    }
    options.mergeErrors = false;
    launchShell(command(input, fromFiveSeconds, mode, m_output->partialPath(kAvi)), options);
    armWatchdogFor({input});
}

void RepairProcess::handleChunk(const QString& text)
{
    if (!m_controller)
        return;
    if (m_byFfmpeg) {
        const std::optional<qint64> done = parseFfmpegSeconds(text);
        // ffmpeg tells the time reached and not a percentage: 30 s of a 120 s film gives 25. The
        // result is capped at 100, and a film of unknown length moves no bar, which also avoids a
        // division by zero.
        if (done && m_seconds > 0)
            m_controller->updateProgressBar(
                QString::number(qMin(100, int(100.0 * double(*done) / m_seconds))));
        return;
    }
    const auto percent = parenthesisPercent(text);
    if (percent)
        m_controller->updateProgressBar(*percent);
}

void RepairProcess::completeTask()
{
    finishWithOutput(*m_output, &m_filePath);
}
