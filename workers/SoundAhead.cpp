/*
 * Makes a film's sound track in a file of its own, in two stages run one after the other: tcprobe
 * cuts the track out of the source, then ffmpeg encodes the cut into a NUT file. Control goes from
 * start through startCut and run to onCutEnded, which launches the encode with the offset and rate
 * read from the cut's report, and ends in finish, which emits the result. m_step tells the shared
 * run and its handlers which stage is under way, so it is set before each call of run.
 */
#include "workers/SoundAhead.h"

#include "foundation/MediaPrograms.h"
#include "foundation/TextHelpers.h"

#include <QFile>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

// The values statfs gives in f_type for a mounted disc; a disc image mounted from a hard disk
// shows them too.
constexpr long kIso9660Magic = 0x9660;
constexpr long kUdfMagic = 0x15013346;

} // namespace

bool SoundAhead::readsBesideTheEncoder(const QString& source)
{
    struct stat status;
    struct statfs volume;
    const QByteArray path = QFile::encodeName(source);
    // The mode is tested as well as the volume because a node such as /dev/sr0 lies on the
    // system's device volume, whose type says nothing of the disc. A source that cannot be
    // examined counts as unsuitable.
    if (::stat(path.constData(), &status) != 0 || S_ISBLK(status.st_mode) ||
        S_ISCHR(status.st_mode) || ::statfs(path.constData(), &volume) != 0)
        return false;
    return volume.f_type != kIso9660Magic && volume.f_type != kUdfMagic;
}

SoundAhead::SoundAhead(QObject* parent) : QObject(parent)
{}

SoundAhead::~SoundAhead()
{
    stop();
}

void SoundAhead::start(const Plan& plan)
{
    m_plan = plan;
    m_paused = false;
    m_done = false;
    m_succeeded = false;
    // Comes after m_plan is set, since the paths to clear are read from it.
    removeFiles();
    startCut();
}

void SoundAhead::run(const QString& program, const QStringList& arguments)
{
    m_commands << TextHelpers::shellCommand(program, arguments);
    ToolRun::Options options;
    options.libraryEnvironment = false;
    // tcprobe reports on its standard output, and its errors are kept apart for the reason.
    options.mergeErrors = m_step != Step::Cut;
    options.niceIncrement = m_plan.niceIncrement;
    // The encode is launched from inside the cut's outputEnded handler, so the old run is still on
    // the call stack: it is silenced and deleted later, not at once.
    if (m_run) {
        m_run->blockSignals(true);
        m_run->deleteLater();
    }
    m_run = new ToolRun(this);
    connect(m_run, &ToolRun::chunkArrived, this, [this](const QString& text) {
        if (m_step == Step::Cut)
            m_cutReport += text;
    });
    connect(m_run, &ToolRun::outputEnded, this, [this] {
        m_run->stop();
        if (m_step == Step::Cut)
            onCutEnded();
        else
            onEncodeEnded();
    });
    m_run->startDirect(program, arguments, options);
    // A pause asked for between the two programs would otherwise be lost with the new run.
    if (m_paused)
        m_run->pause();
}

void SoundAhead::startCut()
{
    m_step = Step::Cut;
    m_cutReport.clear();
    run(MediaPrograms::tcprobe(),
        SoundApart::cutArguments(m_plan.track, m_plan.cutFile, m_plan.pictureSeconds,
                                 m_plan.encoding.codec != SoundApart::Encoding::Codec::Copy));
}

QStringList SoundAhead::encodeArguments(const Plan& plan, const SoundApart::CutStart& start)
{
    // ffmpeg applies options to the file that follows them: the first "-f" names the format of the
    // raw cut, the second that of the output.
    QStringList arguments{QStringLiteral("-nostdin"),
                          QStringLiteral("-v"),
                          QStringLiteral("error"),
                          QStringLiteral("-f"),
                          SoundApart::rawFormat(plan.track.playerId),
                          QStringLiteral("-i"),
                          plan.cutFile};
    // NUT keeps every packet as the encoder made it, with its time: copied into the film, the
    // sound is the one the film step would have encoded there.
    return arguments << SoundApart::soundOptions(plan.encoding, 0, start.offsetMs, start.rate,
                                                 plan.pictureSeconds)
                     << QStringLiteral("-f") << QStringLiteral("nut") << plan.soundFile;
}

void SoundAhead::onCutEnded()
{
    // A cut that succeeded but whose report yields no start is a failure too, as the encode needs
    // its offset and rate.
    const std::optional<SoundApart::CutStart> start = SoundApart::cutStart(m_cutReport);
    if (m_run->failed({m_plan.cutFile}) || !start) {
        finish(false);
        return;
    }
    m_step = Step::Encode;
    run(MediaPrograms::ffmpeg(), encodeArguments(m_plan, *start));
}

void SoundAhead::onEncodeEnded()
{
    finish(!m_run->failed({m_plan.soundFile}));
}

void SoundAhead::finish(bool succeeded)
{
    m_done = true;
    m_succeeded = succeeded;
    // The frames cut are in the sound now; a failed attempt leaves nothing.
    SoundApart::removeCut(m_plan.cutFile);
    if (!succeeded)
        QFile::remove(m_plan.soundFile);
    // Emitted last, so a receiver finds the state settled and the leftover files gone.
    emit finished(succeeded);
}

bool SoundAhead::pause()
{
    if (m_done)
        return false;
    m_paused = true;
    return m_run && m_run->pause();
}

// The flag is cleared even when nothing is running, so that the next stage does not start paused.
bool SoundAhead::resume()
{
    m_paused = false;
    return m_run && !m_done && m_run->resume();
}

// Signals are blocked first: otherwise the end of a stopped cut could launch the encode. No
// finished signal follows, and the files stay until removeFiles or the next start.
void SoundAhead::stop()
{
    if (m_run) {
        m_run->blockSignals(true);
        m_run->stop();
    }
}

void SoundAhead::removeFiles() const
{
    if (!m_plan.cutFile.isEmpty())
        SoundApart::removeCut(m_plan.cutFile);
    if (!m_plan.soundFile.isEmpty())
        QFile::remove(m_plan.soundFile);
}
