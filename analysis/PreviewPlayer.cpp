/*
 * Runs an external player for a preview and follows it until it ends. The four preview methods
 * check their input, build or pass on an argument list, and meet in start(), which holds the
 * process in m_run and refuses a second one while the first runs. Output comes back through
 * onOutput(), and the end of output through the lambda connected in start(). The remote's buttons
 * go through send(), which shares m_paused with onOutput(). Two notifications can also start a
 * preview without a direct call.
 */
#include "analysis/PreviewPlayer.h"

#include "analysis/EncodeRules.h"
#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TextHelpers.h"
#include "foundation/ToolRun.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString t(const char* key)
{
    return tr_key(QString::fromLatin1(key));
}

// The player's stream of a track title: its leading number plus 127 ("-127-German" is 0).
QString streamOf(const QString& trackTitle)
{
    // This undoes the numbering of SourceProbe::dvdTracks(): id 128 becomes title number 1 there,
    // and 1 + 127 is 128 again here.
    return QString::number(static_cast<int>(TextHelpers::leadingNumber(trackTitle)) + 127);
}

// The head of both mplayer command lines. For a DVD the path must follow "-dvd-device" directly,
// being that option's value; for a file it stands alone as the thing to play.
QStringList sourceOf(const EncodeSettings& s, const SourceDescription& source)
{
    const QVariantMap& r = source.record;
    QStringList arguments;
    if (source.isDvd())
        arguments << QStringLiteral("dvd://") +
                         QString::number(r.value(QStringLiteral("angleSelected")).toInt())
                  << QStringLiteral("-dvd-device");
    arguments << r.value(QStringLiteral("path")).toString();
    // The angle menu's title is the angle's number; anything else is not passed on.
    bool number = false;
    // A title that is no number leaves the flag false and drops the option. The first menu entry
    // (index 0) never adds it either: index 2 with title "2" gives "-dvdangle 2", while title "12"
    // is out of range and ignored.
    const int angle = s.angleTitle.toInt(&number);
    if (s.angleIndex > 0 && number && angle >= 1 && angle <= 9)
        arguments << QStringLiteral("-dvdangle") << QString::number(angle);
    return arguments;
}

// Today's player drops a DVD's sound after its first damaged frame with its default decoder.
QStringList dvdSound(const SourceDescription& source)
{
    const bool dvdAudio =
        source.isDvd() || source.record.value(QStringLiteral("path"))
                              .toString()
                              .endsWith(QLatin1String(".vob"), Qt::CaseInsensitive);
    // The comma after "a52" lets mplayer fall back on its other decoders when this one does not
    // fit the track, as with DTS sound.
    return dvdAudio ? QStringList{QStringLiteral("-ac"), QStringLiteral("a52,")} : QStringList{};
}

} // namespace

PreviewPlayer::PreviewPlayer(QObject* parent) : QObject(parent)
{
    // Both callbacks capture this and lead to the same start() as a direct call, so a notification
    // that arrives during a preview is refused like one.
    NotificationCenter& center = NotificationCenter::instance();
    center.observe(this, NotificationNames::launchPreview, [this](const Notification& n) {
        previewFile(n.payload.value(QStringLiteral("cible")).toString());
    });
    center.observe(this, NotificationNames::previewReenc, [this](const Notification& n) {
        previewCommand(n.payload.value(QStringLiteral("commande")).toStringList(),
                       n.payload.value(QStringLiteral("verMplayer")).toString());
    });
}

// Defined here and not in the header because the unique_ptr needs the complete ToolRun to delete
// it. The observers go first, since their callbacks hold this object's address.
PreviewPlayer::~PreviewPlayer()
{
    NotificationCenter::instance().remove(this);
}

QStringList PreviewPlayer::sourceArguments(const EncodeSettings& s, const SourceDescription& source,
                                           int fromSecond)
{
    QStringList arguments = sourceOf(s, source);
    // Zero or a negative second means from the beginning, without the option.
    if (fromSecond > 0)
        arguments << QStringLiteral("-ss") << QString::number(fromSecond);
    arguments << QStringLiteral("-framedrop") << QStringLiteral("-x") << QString::number(s.largeur)
              << QStringLiteral("-y") << QString::number(s.hauteur);
    // "-vop" is gone from today's player: "-vf".
    arguments << QStringLiteral("-vf")
              << EncodeRules::cropFilter(
                     s, EncodeRules::sourceSize(
                            source.record.value(QStringLiteral("dimensions")).toString()));
    if (s.what == EncodeSettings::What::Chapters)
        arguments << QStringLiteral("-chapter")
                  << QStringLiteral("%1-%2").arg(QString::number(s.firstChapter),
                                                 QString::number(s.lastChapter));
    // Three cases: no subtitles, a text file, or a track of the disc. The text file wins over the
    // track, and the forced-only choice counts for a disc track alone.
    if (s.subtitles != EncodeSettings::Subtitles::None) {
        if (s.subtitlesFromSrt) {
            arguments << QStringLiteral("-sub") << s.srtFile;
        } else {
            // The id is the number that opens the menu title: "2 - English" gives "-sid 2". The
            // palette goes along through "-ifo".
            arguments << QStringLiteral("-sid")
                      << QString::number(
                             static_cast<int>(TextHelpers::leadingNumber(s.subtitleTrack)))
                      << QStringLiteral("-ifo") << s.palette;
            if (s.forceOnly)
                arguments << QStringLiteral("-forcedsubsonly");
        }
    } else {
        // Like the encoder, the player shows the disc's first subtitles unless told not to.
        arguments << QStringLiteral("-nosub");
    }
    arguments << QStringLiteral("-aid") << streamOf(s.audioTrack);
    return arguments + dvdSound(source);
}

// Unlike sourceArguments(), this leaves out the encode's size, crop and subtitles: the window is
// 640x352 for a 16:9 source and 640x480 for anything else. The chapter is not checked here;
// previewChapter() does that.
QStringList PreviewPlayer::chapterArguments(const EncodeSettings& s,
                                            const SourceDescription& source, int chapter)
{
    QStringList arguments = sourceOf(s, source);
    const bool wide =
        source.record.value(QStringLiteral("ratio")).toString() == QLatin1String("16:9");
    arguments << QStringLiteral("-x") << QStringLiteral("640") << QStringLiteral("-y")
              << (wide ? QStringLiteral("352") : QStringLiteral("480"))
              << QStringLiteral("-framedrop") << QStringLiteral("-chapter")
              << QString::number(chapter) << QStringLiteral("-nosub") << QStringLiteral("-aid")
              << streamOf(s.audioTrack);
    return arguments + dvdSound(source);
}

bool PreviewPlayer::isMpv(const QString& program)
{
    // The directory is ignored, so a bare "mpv" and a full path to it give the same answer.
    // fileArguments() and start() both rely on this test to tell the two kinds of player apart.
    return QFileInfo(program).fileName() == QLatin1String("mpv");
}

QStringList PreviewPlayer::fileArguments(const QString& file, const QString& program)
{
    QStringList arguments;
    if (isMpv(program)) {
        if (Settings::generIndex())
            arguments << QStringLiteral("--index=recreate");
        // After "--" mpv reads no more options, so a file name that begins with a dash needs no
        // "./" here, as it does for mplayer below.
        return arguments << QStringLiteral("--") << file;
    }
    if (Settings::generIndex())
        arguments << QStringLiteral("-forceidx");
    // A name that starts like an option is still a name.
    return arguments << (file.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + file : file);
}

QString PreviewPlayer::fileProgram()
{
    // Only the value 1 selects the user's own player. findExecutable() returns an empty string
    // when it finds nothing, and previewFile() turns that into an error.
    if (Settings::integer(SettingsKeys::toUseForPreview) == 1)
        return QStandardPaths::findExecutable(Settings::string(SettingsKeys::pathPlayer));
    return MediaPrograms::dmplayer();
}

bool PreviewPlayer::isRunning() const
{
    return m_run && m_run->isRunning();
}

// True means that the run was handed to ToolRun, not that the player came up: a failed start is
// told by failed().
bool PreviewPlayer::start(const QString& program, const QStringList& arguments)
{
    // This must come before m_run is replaced, because the assignment below destroys the previous
    // run.
    if (isRunning()) {
        m_error = t("PreviewPlayer1");
        emit refused(m_error);
        return false;
    }
    m_run = std::make_unique<ToolRun>();
    m_paused = false;
    m_controllable = !isMpv(program);
    connect(m_run.get(), &ToolRun::chunkArrived, this, &PreviewPlayer::onOutput);
    // ended() follows in every case, after failed() if there was an error, so a listener can reset
    // its controls on ended() alone.
    connect(m_run.get(), &ToolRun::outputEnded, this, [this] {
        if (m_run->startFailed()) {
            m_error = t("PreviewPlayer2").arg(m_run->programName());
            emit failed(m_error);
        } else if (m_run->failed()) {
            m_error = m_run->failureReason();
            emit failed(m_error);
        }
        emit ended();
    });
    m_run->startDirect(program, arguments, ToolRun::Options{});
    emit started();
    // Sent even if the state was already false, so that a remote left on "paused" by the last run
    // starts afresh.
    emit pausedChanged(false);
    return true;
}

bool PreviewPlayer::previewSource(const EncodeSettings& s, const SourceDescription& source,
                                  int fromSecond)
{
    if (!source.loaded()) {
        m_error = t("EncodeSettingsModel2");
        emit refused(m_error);
        return false;
    }
    // The arguments are mplayer's, so the player chosen in the preferences is not asked; that
    // choice counts for encoded files only.
    return start(MediaPrograms::dmplayer(), sourceArguments(s, source, fromSecond));
}

bool PreviewPlayer::previewChapter(const EncodeSettings& s, const SourceDescription& source,
                                   int chapter)
{
    // A source with a chapter count of 0 has no valid chapter, so every request is refused.
    if (!source.isDvd() || chapter < 1 || chapter > source.chapterCount) {
        m_error = t("EncodeSettingsModel2");
        emit refused(m_error);
        return false;
    }
    return start(MediaPrograms::dmplayer(), chapterArguments(s, source, chapter));
}

bool PreviewPlayer::previewCommand(const QStringList& arguments, const QString& build)
{
    // Only these two names are looked up; any other, an empty one included, plays with "dmplayer".
    const bool known = build == QLatin1String("amplayer") || build == QLatin1String("dmplayer");
    return start(MediaPrograms::path(known ? build : QStringLiteral("dmplayer")), arguments);
}

bool PreviewPlayer::previewFile(const QString& file)
{
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        m_error = t("PreviewPlayer3").arg(file);
        emit refused(m_error);
        return false;
    }
    const QString program = fileProgram();
    if (program.isEmpty()) {
        m_error = t("PreviewPlayer4").arg(Settings::string(SettingsKeys::pathPlayer));
        emit failed(m_error);
        return false;
    }
    return start(program, fileArguments(file, program));
}

// The second argument is the state expected after the key: true for playing. m_paused changes at
// once, without waiting for the player's answer, and onOutput() corrects it later if the player
// says otherwise.
void PreviewPlayer::send(const char* key, bool playing)
{
    if (!isRunning())
        return;
    m_run->write(QByteArray(key));
    // Equal values mean a change, as one flag says paused and the other playing. Paused with
    // playing expected is true == true, so m_paused becomes false; already playing with playing
    // expected is false == true, so nothing is sent.
    if (m_paused == playing) {
        m_paused = !playing;
        emit pausedChanged(m_paused);
    }
}

void PreviewPlayer::playPause()
{
    // The current pause state is also the wanted play state: when paused, the key should make it
    // play, and the reverse.
    send(" ", m_paused);
}

void PreviewPlayer::stop()
{
    // The key only asks the player to quit. isRunning() may stay true for a while, and ended()
    // comes when the output closes.
    send("q", true);
}

void PreviewPlayer::forward()
{
    send("h", true);
}

void PreviewPlayer::backward()
{
    send("j", true);
}

void PreviewPlayer::onOutput(const QString& text)
{
    // The player says when it pauses; any other line means it plays.
    const bool paused = text.contains(QLatin1String("PAUSE"), Qt::CaseInsensitive);
    // A chunk is judged as a whole, and only a change is told, so a stream of status lines does
    // not repeat the signal.
    if (paused != m_paused) {
        m_paused = paused;
        emit pausedChanged(paused);
    }
}
