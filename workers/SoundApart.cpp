#include "workers/SoundApart.h"

#include "foundation/MediaPrograms.h"
#include "foundation/ToolRun.h"
#include "mediatools/TitleSound.h"

#include <QFile>
#include <QRegularExpression>
#include <cmath>

namespace SoundApart {

namespace {

QStringList trackArguments(const Track& track)
{
    QStringList arguments{QStringLiteral("-i"), track.source};
    if (track.disc)
        arguments << QStringLiteral("-T") << QString::number(track.title) << QStringLiteral("-c")
                  << QString::number(track.chapter);
    return arguments << QStringLiteral("-a") << QString::number(track.playerId);
}

} // namespace

QStringList cutArguments(const Track& track, const QString& output, double seconds, bool toDecode)
{
    QStringList arguments = trackArguments(track);
    arguments << QStringLiteral("-w") << output;
    if (seconds > 0)
        arguments << QStringLiteral("-s") << QString::number(seconds, 'f', 3);
    if (track.pictureShiftMs != 0)
        arguments << QStringLiteral("-p") << QString::number(track.pictureShiftMs, 'f', 3);
    if (toDecode)
        arguments << QStringLiteral("-b");
    return arguments;
}

void removeCut(const QString& output)
{
    QFile::remove(output);
    QFile::remove(output + QStringLiteral(".part"));
}

bool extraFirstPicture(const QString& beforeProgress)
{
    // libavcodec's words for a picture it had to make up: "concealing 1350 DC, 1350 AC, 1350
    // MV errors in I frame".
    return beforeProgress.contains(QLatin1String("errors in I frame"));
}

bool canCut(const Track& track)
{
    if (TitleSound::codecOfPlayerId(track.playerId) == TitleSound::Codec::None)
        return false;
    ToolRun::Options options;
    options.libraryEnvironment = false;
    // The first frame only, written nowhere: the range's first packs, a few megabytes at most
    // when the track is not there.
    const ToolRun::Result run = ToolRun::runAndWait(
        MediaPrograms::tcprobe(), trackArguments(track) << QStringLiteral("-k"), options, 20000);
    return run.exitCode == 0 && !run.crashed && !run.timedOut && !run.startFailed &&
           cutStart(QString::fromUtf8(run.output)).has_value();
}

QString rawFormat(int playerId)
{
    return QString::fromLatin1(TitleSound::formatName(TitleSound::codecOfPlayerId(playerId)));
}

QString rawSuffix(int playerId)
{
    switch (TitleSound::codecOfPlayerId(playerId)) {
    case TitleSound::Codec::Ac3:
        return QStringLiteral(".ac3");
    case TitleSound::Codec::Dts:
        return QStringLiteral(".dts");
    case TitleSound::Codec::Mpeg:
    case TitleSound::Codec::None:
        break;
    }
    return QStringLiteral(".mpa");
}

std::optional<CutStart> cutStart(const QString& output)
{
    static const QRegularExpression line(
        QStringLiteral("^sound start: ([-+]?[0-9]+\\.[0-9]+) ms, ([0-9]{4,6}) Hz"),
        QRegularExpression::MultilineOption);
    const auto match = line.match(output);
    if (!match.hasMatch())
        return std::nullopt;
    return CutStart{match.captured(1).toDouble(), match.captured(2).toInt()};
}

std::optional<double> secondsWritten(const QString& chunk)
{
    static const QRegularExpression line(
        QStringLiteral("^sound(?: written: [0-9]+ frames,|:) ([0-9]+\\.[0-9]+) s"),
        QRegularExpression::MultilineOption);
    std::optional<double> last;
    for (auto it = line.globalMatch(chunk); it.hasNext();)
        last = it.next().captured(1).toDouble();
    return last;
}

int encoderDelay(const Encoding& encoding)
{
    switch (encoding.codec) {
    case Encoding::Codec::Copy:
        return 0;
    case Encoding::Codec::Ac3:
        return 256; // the transform's overlap
    case Encoding::Codec::Mp3:
        // LAME's own 576 samples and the decoder's 529; an MP3 file says them in its first frame.
        return encoding.inAvi ? 576 + 529 : 0;
    }
    return 0;
}

QStringList soundOptions(const Encoding& encoding, int input, double offsetMs, int rate,
                         double seconds)
{
    QStringList options{QStringLiteral("-map"), QStringLiteral("%1:a:0").arg(input)};
    if (encoding.codec == Encoding::Codec::Copy)
        return options << QStringLiteral("-c:a") << QStringLiteral("copy");
    // The first sample heard must be the one of the first picture: what comes before it, and
    // what the encoder will add, is taken off; a sound that starts later waits in silence.
    QStringList filters;
    const qint64 early = encoderDelay(encoding) - qint64(std::llround(offsetMs * rate / 1000.0));
    if (early > 0)
        filters << QStringLiteral("atrim=start_sample=%1").arg(early)
                << QStringLiteral("asetpts=N/SR/TB");
    else if (early < 0)
        filters << QStringLiteral("adelay=delays=%1S:all=1").arg(-early);
    // The encoder's delay is heard first: the sound it is given ends that much before the
    // picture, so that what is heard ends with it.
    if (seconds > 0)
        filters << QStringLiteral("atrim=end_sample=%1")
                       .arg(std::llround(seconds * rate) - encoderDelay(encoding));
    if (encoding.normalise)
        filters << QStringLiteral("dynaudnorm");
    if (encoding.gain > 0 && encoding.gain != 1)
        filters << QStringLiteral("volume=%1").arg(encoding.gain);
    if (!filters.isEmpty())
        options << QStringLiteral("-af") << filters.join(QLatin1Char(','));
    // The encoder ends with frames of silence past the sound it was given (LAME's padding): the
    // frames that hold the sound are all that is kept, so that the track ends with the picture.
    // (An MP3 file says how much of its last frame is padding: players leave it out.)
    const int frameSamples = encoding.codec == Encoding::Codec::Ac3 ? 1536 : 1152;
    if (seconds > 0 && (encoding.inAvi || encoding.codec == Encoding::Codec::Ac3))
        options << QStringLiteral("-frames:a")
                << QString::number(qint64(std::ceil(seconds * rate / frameSamples - 1e-9)));
    const QString bitrate = QString::number(encoding.kbps) + QLatin1Char('k');
    if (encoding.codec == Encoding::Codec::Ac3)
        return options << QStringLiteral("-c:a") << QStringLiteral("ac3") << QStringLiteral("-b:a")
                       << bitrate << QStringLiteral("-ac") << QString::number(encoding.channels);
    // LAME's algorithmic quality 5: what the player's encoder uses when it is given no other,
    // where LAME alone would take 3, a fifth slower for the same sound at the same bitrate.
    options << QStringLiteral("-c:a") << QStringLiteral("libmp3lame")
            << QStringLiteral("-compression_level") << QStringLiteral("5") << QStringLiteral("-b:a")
            << bitrate;
    if (encoding.averageBitrate)
        options << QStringLiteral("-abr") << QStringLiteral("1");
    if (encoding.channels == 1)
        options << QStringLiteral("-ac") << QStringLiteral("1");
    else
        options << QStringLiteral("-ac") << QStringLiteral("2") << QStringLiteral("-joint_stereo")
                << (encoding.jointStereo ? QStringLiteral("1") : QStringLiteral("0"));
    return options;
}

} // namespace SoundApart
