#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <cmath>
#include <cstring>

// What ffprobe and mplayer say of a media file, for checking what our programs produce.
namespace MediaProbe {

inline QJsonObject ffprobe(const QStringList& arguments)
{
    QProcess probe;
    probe.start("ffprobe", QStringList{"-v", "error", "-of", "json"} + arguments);
    probe.waitForFinished(120000);
    return QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
}

inline QJsonArray streams(const QString& file)
{
    return ffprobe({"-show_streams", file}).value("streams").toArray();
}

struct Packet
{
    QString type; // "video" or "audio"
    int stream = 0;
    double time = 0;
    double duration = 0;
    bool key = false;
    qint64 size = 0;
};

inline QList<Packet> packets(const QString& file)
{
    const QJsonObject all = ffprobe(
        {"-show_packets", "-show_entries",
         "packet=stream_index,pts_time,dts_time,duration_time,flags,size:stream=index,codec_type",
         file});
    QHash<int, QString> types;
    for (const QJsonValue& s : all.value("streams").toArray())
        types.insert(s.toObject().value("index").toInt(),
                     s.toObject().value("codec_type").toString());
    QList<Packet> list;
    for (const QJsonValue& value : all.value("packets").toArray()) {
        const QJsonObject p = value.toObject();
        Packet packet;
        packet.stream = p.value("stream_index").toInt();
        packet.type = types.value(packet.stream);
        const QString time = p.value("pts_time").toString(p.value("dts_time").toString());
        packet.time = time.toDouble();
        packet.duration = p.value("duration_time").toString().toDouble();
        packet.key = p.value("flags").toString().startsWith('K');
        packet.size = p.value("size").toString().toLongLong();
        list.append(packet);
    }
    return list;
}

// Count, and time covered, of the packets of one stream.
struct StreamSpan
{
    int count = 0;
    qint64 bytes = 0;
    double start = -1;
    double end = 0; // last packet's time + duration
    double duration() const { return end - qMax(start, 0.0); }
};

inline StreamSpan span(const QList<Packet>& list, int stream)
{
    StreamSpan result;
    for (const Packet& p : list) {
        if (p.stream == stream) {
            ++result.count;
            result.bytes += p.size;
            if (result.start < 0)
                result.start = p.time;
            result.end = qMax(result.end, p.time + p.duration);
        }
    }
    return result;
}

// Runs ffmpeg quietly, never asking before it overwrites; false (its errors printed) when it
// fails.
inline bool ffmpeg(const QStringList& arguments)
{
    QProcess process;
    process.start("ffmpeg", QStringList{"-loglevel", "error", "-y"} + arguments);
    const bool ok = process.waitForFinished(120000) && process.exitCode() == 0;
    if (!ok)
        qWarning("ffmpeg failed: %s", process.readAllStandardError().constData());
    return ok;
}

// Plays the file to its end in mplayer, its picture and sound decoded but shown and heard
// nowhere; true when it reached the end without an error.
inline bool playsToTheEnd(const QString& file, QString* log = nullptr)
{
    QProcess mplayer;
    mplayer.setProcessChannelMode(QProcess::MergedChannels);
    // The sound goes to a file output that does not keep time: the film is decoded as fast as
    // it can be, its sound too (a null sound output would play it in real time).
    mplayer.start("mplayer", {"-nolirc", "-vo", "null", "-ao", "pcm:fast:file=/dev/null",
                              "-benchmark", "-nocorrect-pts", file});
    mplayer.waitForFinished(300000);
    const QString output = QString::fromUtf8(mplayer.readAll());
    if (log)
        *log = output.right(2000);
    return mplayer.exitCode() == 0 && output.contains("(End of file)");
}

// The tone a sound track carries and how long it lasts, decoded by ffmpeg to mono at 48 kHz:
// the zero crossings of a pure tone give its frequency.
struct Tone
{
    double hertz = 0;
    double seconds = 0;
};

// The sound of `file`'s track, mono at 48 kHz: all of it, or `length` seconds from `from`
// (decoded, so to the sample).
inline QList<qint16> samples(const QString& file, int audioTrack = 0, double from = 0,
                             double length = 0)
{
    QStringList window;
    if (length > 0)
        window = {"-af", QStringLiteral("atrim=start=%1:duration=%2").arg(from).arg(length)};
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-v", "error", "-i", file, "-map",
                                       QStringLiteral("0:a:%1").arg(audioTrack)} +
                               window +
                               QStringList{"-ac", "1", "-ar", "48000", "-f", "s16le", "-"});
    ffmpeg.waitForFinished(120000);
    const QByteArray raw = ffmpeg.readAllStandardOutput();
    QList<qint16> result(raw.size() / 2);
    std::memcpy(result.data(), raw.constData(), size_t(result.size()) * 2);
    return result;
}

// Of the whole track, or of `length` seconds from `from`.
inline Tone tone(const QString& file, int audioTrack = 0, double from = 0, double length = 0)
{
    const QList<qint16> sound = samples(file, audioTrack, from, length);
    qint64 crossings = 0;
    for (qsizetype i = 1; i < sound.size(); ++i)
        crossings += (sound[i - 1] < 0) != (sound[i] < 0) ? 1 : 0;
    Tone result;
    result.seconds = sound.size() / 48000.0;
    result.hertz = result.seconds > 0 ? crossings / 2.0 / result.seconds : 0;
    return result;
}

// The strength of a tone of `hertz` in samples [at, at + count) at 48 kHz (Goertzel).
inline double toneStrength(const QList<qint16>& sound, qsizetype at, qsizetype count, double hertz)
{
    const double c = 2 * std::cos(2 * M_PI * hertz / 48000);
    double s1 = 0, s2 = 0;
    for (qsizetype i = at; i < at + count && i < sound.size(); ++i) {
        const double s0 = sound[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// When, in the `length` seconds of the track from `from`, a tone of `before` Hz gives way to one
// of `after`: the middle of the first 10 ms in which the second is the stronger, to half a
// millisecond. -1 when it never is.
inline double toneChange(const QString& file, int audioTrack, double from, double length,
                         double before, double after)
{
    const QList<qint16> sound = samples(file, audioTrack, from, length);
    constexpr qsizetype window = 480, step = 24;
    for (qsizetype at = 0; at + window <= sound.size(); at += step) {
        if (toneStrength(sound, at, window, after) > toneStrength(sound, at, window, before))
            return from + double(at + window / 2) / 48000;
    }
    return -1;
}

// Which picture of `source` (a VOB, its pictures counted from its start) the first picture of
// `film` is, among `from` to `to`: the one it differs least from,
// both reduced to a few hundred grey pixels (the source cropped as the film was). -1 when none
// can be read.
inline int firstPictureIn(const QString& film, const QString& source, const QString& crop, int from,
                          int to)
{
    const auto grey = [](const QStringList& input, const QString& filters, int frames) {
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", QStringList{"-v", "error"} + input +
                                   QStringList{"-vf", filters + "scale=48:27,format=gray", "-vsync",
                                               "passthrough", "-frames:v", QString::number(frames),
                                               "-f", "rawvideo", "-"});
        ffmpeg.waitForFinished(120000);
        return ffmpeg.readAllStandardOutput();
    };
    constexpr int size = 48 * 27;
    const QByteArray picture = grey({"-i", film}, {}, 1);
    // Counted by the decoder from the first picture: no seek to land a frame off.
    const QByteArray pictures =
        grey({"-i", source},
             QStringLiteral("select=between(n\\,%1\\,%2),crop=%3,").arg(from).arg(to).arg(crop),
             to - from + 1);
    if (picture.size() != size)
        return -1;
    int best = -1;
    qint64 least = 0;
    for (int i = 0; (i + 1) * size <= pictures.size(); ++i) {
        qint64 difference = 0;
        for (int p = 0; p < size; ++p)
            difference += qAbs(uchar(picture[p]) - uchar(pictures[i * size + p]));
        if (best < 0 || difference < least) {
            best = from + i;
            least = difference;
        }
    }
    return best;
}

inline int foundAudioStreams(const QString& file)
{
    QProcess mplayer;
    mplayer.setProcessChannelMode(QProcess::MergedChannels);
    mplayer.start("mplayer", {"-nolirc", "-v", "-frames", "5", "-vo", "null", "-nosound", file});
    mplayer.waitForFinished(60000);
    return QString::fromUtf8(mplayer.readAll()).count("==> Found audio stream:");
}

} // namespace MediaProbe
