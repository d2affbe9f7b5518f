#include "tools/MediaFacts.h"

#include <QRegularExpression>

namespace MediaFacts {

namespace {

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
        const QStringList words = part.simplified().split(QLatin1Char(' '));
        const qsizetype at = words.indexOf(unit);
        if (at > 0)
            return words.at(at - 1);
    }
    return {};
}

} // namespace

FfmpegInfo parseFfmpeg(const QString& output)
{
    FfmpegInfo info;
    static const QRegularExpression duration(
        QStringLiteral("Duration:\\s*(\\d{2,}):(\\d{2}):(\\d{2})(?:\\.\\d+)?,"));
    const QRegularExpressionMatch d = duration.match(output);
    if (d.hasMatch()) {
        info.seconds = d.captured(1).toLongLong() * 3600 + d.captured(2).toLongLong() * 60 +
                       d.captured(3).toLongLong();
        info.duration = QStringLiteral("%1:%2:%3").arg(d.captured(1), d.captured(2), d.captured(3));
    }
    static const QRegularExpression audioLine(
        QStringLiteral("^\\s*Stream #\\d+[:.]\\d+.*: Audio:"));
    const QString audio = firstLine(output, audioLine);
    for (const QString& line : output.split(QLatin1Char('\n')))
        info.audioStreams += audioLine.match(line).hasMatch() ? 1 : 0;
    bool ok = false;
    const QString hertz = tokenBefore(audio, QStringLiteral("Hz"));
    if (hertz.toInt(&ok) > 0 && ok)
        info.frequency = hertz;
    const int kbps = tokenBefore(audio, QStringLiteral("kb/s")).toInt(&ok);
    if (ok && kbps > 0) {
        info.bitrate = kbps;
    } else {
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
        const double fps = v.captured(1).toDouble(&ok);
        if (ok && fps > 0)
            info.fps = fps;
    }
    static const QRegularExpression size(QStringLiteral(", width=(\\d+), height=(\\d+)"));
    const QRegularExpressionMatch s = size.match(output);
    if (s.hasMatch())
        info.size = QSize(s.captured(1).toInt(), s.captured(2).toInt());
    static const QRegularExpression audio(
        QStringLiteral("\\[avilib\\] A: .*format=(0x[0-9a-fA-F]+)"));
    for (auto it = audio.globalMatch(output); it.hasNext();)
        info.audioFormats << it.next().captured(1).toLower();
    return info;
}

QList<int> foundAudioStreams(const QString& playerOutput)
{
    QList<int> streams;
    static const QRegularExpression found(QStringLiteral("==> Found audio stream: (\\d+)"));
    for (auto it = found.globalMatch(playerOutput); it.hasNext();) {
        const int id = it.next().captured(1).toInt();
        if (!streams.contains(id))
            streams << id;
    }
    return streams;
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

} // namespace MediaFacts
