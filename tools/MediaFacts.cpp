/*
 * Turns the text printed by ffmpeg and avifix into typed facts about a media file, and maps AVI
 * audio format codes to file extensions and names. One function runs ffmpeg and returns what it
 * printed; the parsers work on such text alone, so they can be called in any order and keep
 * nothing between calls but their patterns. A value that is missing or does not read as a number
 * leaves its field unset or empty, and no error is reported. The player's track ids are derived
 * from the parsed stream list, so both share one reading of a stream line.
 */
#include "tools/MediaFacts.h"

#include "foundation/MediaPrograms.h"
#include "foundation/ToolRun.h"

#include <QRegularExpression>

namespace MediaFacts {

namespace {

// Gives an empty string when no line matches; tokenBefore then finds nothing in it, so callers
// need no separate check.
QString firstLine(const QString& output, const QRegularExpression& pattern)
{
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (pattern.match(line).hasMatch())
            return line;
    }
    return {};
}

// The token just before `unit` in a comma-separated stream line ("44100 Hz" -> "44100").
QString tokenBefore(const QString& line, const QString& unit)
{
    for (const QString& part : line.split(QLatin1Char(','))) {
        // simplified() trims the part and collapses runs of spaces, so " 128 kb/s" splits into
        // exactly "128" and "kb/s".
        const QStringList words = part.simplified().split(QLatin1Char(' '));
        const qsizetype at = words.indexOf(unit);
        // Position 0 is refused along with -1: a unit that opens its part has no word before it.
        if (at > 0)
            return words.at(at - 1);
    }
    return {};
}

} // namespace

FfmpegInfo parseFfmpeg(const QString& output)
{
    FfmpegInfo info;
    // The fraction is matched but not captured, so 00:00:03.03 counts as 3 seconds. "Duration:
    // N/A" does not match and leaves both the seconds and the text unset.
    static const QRegularExpression duration(
        QStringLiteral("Duration:\\s*(\\d{2,}):(\\d{2}):(\\d{2})(?:\\.\\d+)?,"));
    const QRegularExpressionMatch d = duration.match(output);
    if (d.hasMatch()) {
        // Converted to 64 bits before multiplying, as the hours may have more than two digits.
        // 01:02:03 gives 3600 + 120 + 3 = 3723.
        info.seconds = d.captured(1).toLongLong() * 3600 + d.captured(2).toLongLong() * 60 +
                       d.captured(3).toLongLong();
        info.duration = QStringLiteral("%1:%2:%3").arg(d.captured(1), d.captured(2), d.captured(3));
    }
    // The ^ stands for the start of the text searched, not of each line in it, so this pattern has
    // to be tried on one line at a time.
    static const QRegularExpression audioLine(
        QStringLiteral("^\\s*Stream #\\d+[:.]\\d+.*: Audio:"));
    const QString audio = firstLine(output, audioLine);
    for (const QString& line : output.split(QLatin1Char('\n')))
        info.audioStreams += audioLine.match(line).hasMatch() ? 1 : 0;
    bool ok = false;
    const QString hertz = tokenBefore(audio, QStringLiteral("Hz"));
    if (hertz.toInt(&ok) > 0 && ok)
        info.frequency = hertz;
    // The sound stream's own rate comes first: with 128 kb/s on the stream and 129 kb/s on the
    // Duration line, 128 is kept. Without a usable stream rate, or without any sound stream, the
    // rate of the whole file is taken.
    const int kbps = tokenBefore(audio, QStringLiteral("kb/s")).toInt(&ok);
    if (ok && kbps > 0) {
        info.bitrate = kbps;
    } else {
        // The dot does not match a line break, so the bitrate has to stand on the Duration line
        // itself.
        static const QRegularExpression whole(QStringLiteral("Duration:.*bitrate:\\s*(\\d+) kb/s"));
        const QRegularExpressionMatch b = whole.match(output);
        if (b.hasMatch())
            info.bitrate = b.captured(1).toInt();
    }
    return info;
}

AviInfo parseAvifix(const QString& output)
{
    AviInfo info;
    static const QRegularExpression video(QStringLiteral("\\[avilib\\] V: ([0-9.]+) fps"));
    const QRegularExpressionMatch v = video.match(output);
    bool ok = false;
    if (v.hasMatch()) {
        // The pattern lets through digits and dots in any arrangement; the conversion rejects what
        // is not a number, such as "1.2.3".
        const double fps = v.captured(1).toDouble(&ok);
        if (ok && fps > 0)
            info.fps = fps;
    }
    static const QRegularExpression size(QStringLiteral(", width=(\\d+), height=(\\d+)"));
    const QRegularExpressionMatch s = size.match(output);
    if (s.hasMatch())
        info.size = QSize(s.captured(1).toInt(), s.captured(2).toInt());
    static const QRegularExpression codec(QStringLiteral("\\[avilib\\] V: .*codec=([^,\\s]{1,4})"));
    const QRegularExpressionMatch c = codec.match(output);
    if (c.hasMatch())
        info.codec = c.captured(1);
    static const QRegularExpression frames(QStringLiteral("\\[avilib\\] V: .*frames=(\\d+)"));
    const QRegularExpressionMatch f = frames.match(output);
    if (f.hasMatch())
        info.frames = f.captured(1).toLongLong();

    // Each track is its "A:" line and the "length=… VBR" line under it.
    static const QRegularExpression format(QStringLiteral("format=(0x[0-9a-fA-F]+)"));
    static const QRegularExpression hertz(QStringLiteral("A: (\\d+) Hz"));
    static const QRegularExpression channels(QStringLiteral("channels=(\\d+)"));
    static const QRegularExpression bitrate(QStringLiteral("bitrate=(\\d+) kbps"));
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(QLatin1String("[avilib] A:")))
            continue;
        const QString line = lines[i];
        // The next line belongs to this track only if it does not open another audio or video
        // entry; otherwise a following track's "VBR" would be credited to this one. The bounds
        // test comes first so that the last line reads nothing past the end.
        const QString more = i + 1 < lines.size() &&
                                     !lines[i + 1].contains(QLatin1String("] A:")) &&
                                     !lines[i + 1].contains(QLatin1String("] V:"))
                                 ? lines[i + 1]
                                 : QString();
        AviTrack track;
        // A failed match captures an empty string, so a line without a format code still yields a
        // track, with an empty format.
        track.format = format.match(line).captured(1).toLower();
        if (const auto m = hertz.match(line); m.hasMatch())
            track.frequency = m.captured(1).toInt();
        if (const auto m = channels.match(line); m.hasMatch())
            track.channels = m.captured(1).toInt();
        if (const auto m = bitrate.match(line); m.hasMatch())
            track.bitrate = m.captured(1).toInt();
        const QString both = line + QLatin1Char(' ') + more;
        // VBR is tested first and wins when both words appear.
        track.rateType = both.contains(QLatin1String("VBR"))   ? QStringLiteral("VBR")
                         : both.contains(QLatin1String("CBR")) ? QStringLiteral("CBR")
                                                               : QString();
        info.tracks << track;
        if (!track.format.isEmpty())
            info.audioFormats << track.format;
    }
    return info;
}

QList<FfmpegStream> ffmpegStreams(const QString& output)
{
    QList<FfmpegStream> streams;
    // Captures the optional hex id, the type, the codec and the rest of the line; \S* passes over
    // anything attached to the stream number, such as "(eng)". "Stream #0:2[0x80]: Audio: ac3,
    // 48000 Hz, stereo" gives 80, Audio, ac3 and ", 48000 Hz, stereo".
    static const QRegularExpression stream(QStringLiteral(
        "^\\s*Stream #\\d+[:.]\\d+(?:\\[0x([0-9a-fA-F]+)\\])?\\S*: (\\w+): (\\w+)(.*)$"));
    // Two numbers of two digits or more around an "x": never the "0x1e0" of a stream id.
    static const QRegularExpression size(
        QStringLiteral("(?:^|[ ,])(\\d{2,5})x(\\d{2,5})(?:$|[ ,])"));
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = stream.match(line);
        if (!m.hasMatch())
            continue;
        FfmpegStream s;
        bool hex = false;
        // Without a bracketed id the capture is empty, the conversion fails and the id stays
        // unset, which keeps it distinct from an id of 0.
        if (const int id = m.captured(1).toInt(&hex, 16); hex)
            s.id = id;
        s.type = m.captured(2);
        s.codec = m.captured(3);
        const QString rest = m.captured(4);
        if (const auto d = size.match(rest); d.hasMatch())
            s.size = QSize(d.captured(1).toInt(), d.captured(2).toInt());
        bool ok = false;
        const double fps = tokenBefore(rest, QStringLiteral("fps")).toDouble(&ok);
        if (ok && fps > 0)
            s.fps = fps;
        const int kbps = tokenBefore(rest, QStringLiteral("kb/s")).toInt(&ok);
        if (ok && kbps > 0)
            s.bitrate = kbps;
        const int hz = tokenBefore(rest, QStringLiteral("Hz")).toInt(&ok);
        if (ok && hz > 0)
            s.frequency = hz;
        if (s.type == QLatin1String("Audio")) {
            // The channel layout has no unit to search for, so it is found by place: the part
            // right after the one ending in "Hz". The loop stops one short because the last part
            // has no successor.
            const QStringList parts = rest.split(QLatin1Char(','));
            for (int i = 0; i + 1 < parts.size(); ++i) {
                if (parts[i].trimmed().endsWith(QLatin1String("Hz")))
                    s.channels = parts[i + 1].trimmed();
            }
        }
        streams << s;
    }
    return streams;
}

std::optional<int> ffmpegFileBitrate(const QString& output)
{
    static const QRegularExpression whole(QStringLiteral("Duration:.*bitrate:\\s*(\\d+) kb/s"));
    const QRegularExpressionMatch b = whole.match(output);
    if (!b.hasMatch())
        return std::nullopt;
    return b.captured(1).toInt();
}

QList<int> playerAudioIds(const QString& ffmpegOutput)
{
    // The comma right after "mpeg" matters: it keeps "mpegts" from being taken for a program
    // stream.
    static const QRegularExpression programStream(QStringLiteral("Input #\\d+, mpeg,"));
    const bool byStreamId = programStream.match(ffmpegOutput).hasMatch();
    QList<int> ids;
    for (const FfmpegStream& stream : ffmpegStreams(ffmpegOutput)) {
        if (stream.type != QLatin1String("Audio"))
            continue;
        // An absent id becomes -1, which selects numbering by position. The list's size before the
        // append is the next number from 0, and other stream types were skipped above, so only
        // sound tracks count. In a program stream, 0x1c0 to 0x1df map to 0 to 31, so 0x1c1 gives
        // 1; other ids keep their low byte, so 0x80 gives 128.
        const int id = stream.id.value_or(-1);
        if (!byStreamId || id < 0)
            ids << int(ids.size());
        else if (id >= 0x1c0 && id <= 0x1df)
            ids << id - 0x1c0;
        else
            ids << (id & 0xff);
    }
    return ids;
}

QString ffmpegDescription(const QString& path, int timeoutMs)
{
    // Given an input and no output file, ffmpeg describes the input and exits with a failure code,
    // so the exit status is not consulted here.
    const ToolRun::Result result =
        ToolRun::runAndWait(MediaPrograms::path(QStringLiteral("ffmpeg")),
                            {QStringLiteral("-hide_banner"), QStringLiteral("-i"), path},
                            ToolRun::Options{}, timeoutMs);
    return ToolRun::decode(result.output, ToolRun::Encoding::Utf8);
}

QString extensionForFormat(const QString& code)
{
    bool ok = false;
    const uint value =
        code.toLower().startsWith(QLatin1String("0x")) ? code.mid(2).toUInt(&ok, 16) : 0;
    if (!ok)
        return QStringLiteral("???");
    switch (value) {
    case 0xfffe:
        return QStringLiteral("ogg");
    case 0x161:
        return QStringLiteral("wma");
    // Three different encodings share one extension, so the codec cannot be told from the
    // extension alone.
    case 0x1:
    case 0x2:
    case 0x11:
        return QStringLiteral("wav");
    case 0x50:
        return QStringLiteral("mp2");
    case 0x55:
        return QStringLiteral("mp3");
    case 0x2000:
        return QStringLiteral("ac3");
    case 0x2001:
        return QStringLiteral("dts");
    default:
        return QStringLiteral("???");
    }
}

// Reads the code as extensionForFormat does, but the two tables cover different codes: 0x31, 0x32
// and 0x1000f have a name here and no extension there, while 0xfffe has an extension and no name.
// A new format may need an entry in both.
QString formatName(const QString& code)
{
    bool ok = false;
    const uint value =
        code.toLower().startsWith(QLatin1String("0x")) ? code.mid(2).toUInt(&ok, 16) : 0;
    if (!ok)
        return {};
    switch (value) {
    case 0x1:
        return QStringLiteral("PCM");
    case 0x2:
        return QStringLiteral("MS ADPCM");
    case 0x11:
        return QStringLiteral("IMA ADPCM");
    case 0x31:
    case 0x32:
        return QStringLiteral("MS GSM 6.10");
    case 0x50:
        return QStringLiteral("MP2");
    case 0x55:
        return QStringLiteral("MP3");
    case 0x161:
        return QStringLiteral("WMAv2");
    case 0x2000:
        return QStringLiteral("AC3");
    case 0x2001:
    // This code does not fit in 16 bits, so the parsed value must stay wider than that.
    case 0x1000f:
        return QStringLiteral("DTS");
    default:
        return {};
    }
}

} // namespace MediaFacts
