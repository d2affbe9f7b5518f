/*
 * Reports on media files through libavformat: stream descriptions, per-stream time spans, playing
 * time and the raw packets of a sound stream. The library's functions are looked up at run time
 * into one shared table. Whichever method opens a file first gives up if that table is incomplete,
 * then holds the file through an owner that closes it on every return path. describe() works from
 * the stream headers alone, while the methods that measure or extract walk the packets with
 * forEachPacket(). A library that will not load or a file that will not open comes back as an
 * empty optional or false.
 */
#include "platform/MediaFile.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QLibrary>
#include <functional>
#include <memory>

namespace {

// libavformat is loaded the first time a file is described, not when a program starts: its
// libraries and theirs add about 80 ms to every start of the application and of the front end,
// most of which never describe a file.
struct Libav
{
    // decltype takes the signature from the header without using the function, so calls are
    // type-checked and need no link to the library.
    decltype(&av_log_set_level) logLevel = nullptr;
    decltype(&avformat_open_input) openInput = nullptr;
    decltype(&avformat_close_input) closeInput = nullptr;
    decltype(&avformat_find_stream_info) findStreamInfo = nullptr;
    decltype(&avcodec_get_name) codecName = nullptr;
    decltype(&av_read_frame) readFrame = nullptr;
    decltype(&av_packet_alloc) packetAlloc = nullptr;
    decltype(&av_packet_free) packetFree = nullptr;
    decltype(&av_packet_unref) packetUnref = nullptr;

    // All or nothing: must be true before any pointer is called, since one missing library or
    // symbol leaves nulls in the table.
    bool loaded() const
    {
        return logLevel && openInput && closeInput && findStreamInfo && codecName && readFrame &&
               packetAlloc && packetFree && packetUnref;
    }
};

// A symbol that is not found leaves the pointer null, which loaded() notices. The cast checks
// nothing, so the name must match the member it is stored in.
template <typename Function> void resolve(Function& function, QLibrary& library, const char* name)
{
    function = reinterpret_cast<Function>(library.resolve(name));
}

const Libav& libav()
{
    // Runs once, on first use, and a failed load is kept for the life of the process. The pointers
    // outlive the QLibrary objects, whose destructor does not unload.
    static const Libav functions = [] {
        Libav f;
        // The major versions of the headers we were built with: the same ABI.
        QLibrary util(QStringLiteral("avutil"), LIBAVUTIL_VERSION_MAJOR);
        QLibrary codec(QStringLiteral("avcodec"), LIBAVCODEC_VERSION_MAJOR);
        QLibrary format(QStringLiteral("avformat"), LIBAVFORMAT_VERSION_MAJOR);
        if (!util.load() || !codec.load() || !format.load())
            return f;
        resolve(f.logLevel, util, "av_log_set_level");
        resolve(f.codecName, codec, "avcodec_get_name");
        resolve(f.openInput, format, "avformat_open_input");
        resolve(f.closeInput, format, "avformat_close_input");
        resolve(f.findStreamInfo, format, "avformat_find_stream_info");
        resolve(f.readFrame, format, "av_read_frame");
        resolve(f.packetAlloc, codec, "av_packet_alloc");
        resolve(f.packetFree, codec, "av_packet_free");
        resolve(f.packetUnref, codec, "av_packet_unref");
        return f;
    }();
    return functions;
}

using Opened = std::unique_ptr<AVFormatContext, std::function<void(AVFormatContext*)>>;

Opened open(const Libav& av, const QString& path)
{
    AVFormatContext* context = nullptr;
    av.logLevel(AV_LOG_QUIET);
    // On failure avformat_open_input leaves nothing to close, so no owner is needed yet.
    if (av.openInput(&context, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return nullptr;
    // From here each return closes the file, including the failure just below. Holding `av` by
    // reference is sound because libav() returns a static.
    Opened owner(context, [&av](AVFormatContext* c) { av.closeInput(&c); });
    if (av.findStreamInfo(context, nullptr) < 0)
        return nullptr;
    return owner;
}

// Every packet of the file, in file order; false when none could be allocated.
bool forEachPacket(const Libav& av, AVFormatContext* context,
                   const std::function<void(const AVPacket&)>& visit)
{
    AVPacket* packet = av.packetAlloc();
    if (!packet)
        return false;
    // End of file and a read error both end the loop, so a file that breaks off midway still
    // yields true with the packets seen so far.
    while (av.readFrame(context, packet) >= 0) {
        visit(*packet);
        // Frees the packet's data before the next read: `visit` must copy what it wants to keep.
        av.packetUnref(packet);
    }
    av.packetFree(&packet);
    return true;
}

} // namespace

std::optional<MediaFile::Description> MediaFile::describe(const QString& path)
{
    const Libav& av = libav();
    if (!av.loaded())
        return std::nullopt;
    const Opened owner = open(av, path);
    if (!owner)
        return std::nullopt;
    AVFormatContext* context = owner.get();
    Description description;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        const AVCodecParameters* p = stream->codecpar;
        const QString codec = QString::fromLatin1(av.codecName(p->codec_id));
        // Durations count in units of the stream's time base: 180000 at 1/90000 is 2 seconds. An
        // unknown one becomes 0.
        double seconds =
            stream->duration != AV_NOPTS_VALUE ? stream->duration * av_q2d(stream->time_base) : 0;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
            description.streams
                << QStringLiteral("video %1 %2x%3").arg(codec).arg(p->width).arg(p->height);
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
            description.streams << QStringLiteral("audio %1 %2 Hz %3 ch")
                                       .arg(codec)
                                       .arg(p->sample_rate)
                                       .arg(p->ch_layout.nb_channels);
        } else {
            // Skipping other kinds here keeps `streams` and `streamDurations` the same length,
            // entry for entry.
            continue;
        }
        description.streamDurations << seconds;
        description.duration = qMax(description.duration, seconds);
    }
    // Falls back to the container's own duration, in microseconds, when no picture or sound stream
    // gives one.
    if (description.duration <= 0 && context->duration != AV_NOPTS_VALUE)
        description.duration = context->duration / double(AV_TIME_BASE);
    return description;
}

std::optional<QList<MediaFile::Span>> MediaFile::spans(const QString& path)
{
    const Libav& av = libav();
    if (!av.loaded())
        return std::nullopt;
    const Opened owner = open(av, path);
    if (!owner)
        return std::nullopt;
    AVFormatContext* context = owner.get();
    QList<Span> spans;
    // Streams of other kinds get a span too, so that a packet's stream index is also its index in
    // `spans`.
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* p = context->streams[i]->codecpar;
        Span span;
        span.type = p->codec_type == AVMEDIA_TYPE_VIDEO   ? QStringLiteral("video")
                    : p->codec_type == AVMEDIA_TYPE_AUDIO ? QStringLiteral("audio")
                                                          : QStringLiteral("other");
        span.codec = QString::fromLatin1(av.codecName(p->codec_id));
        span.sampleRate = p->sample_rate;
        span.channels = p->ch_layout.nb_channels;
        span.width = p->width;
        span.height = p->height;
        spans << span;
    }
    const bool read = forEachPacket(av, context, [&](const AVPacket& packet) {
        // libavformat may discover further streams while reading; their packets have no span.
        if (packet.stream_index < 0 || packet.stream_index >= spans.size())
            return;
        const AVStream* stream = context->streams[packet.stream_index];
        Span& span = spans[packet.stream_index];
        ++span.packets;
        span.bytes += packet.size;
        if (span.packets == 2)
            span.secondIsKey = (packet.flags & AV_PKT_FLAG_KEY) != 0;
        // Presentation times can arrive out of order (0, 3, 1, 2 with reordered pictures), hence
        // the minimum and maximum below. A packet without any time still counts in packets and
        // bytes.
        const int64_t time = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
        if (time != AV_NOPTS_VALUE) {
            const double base = av_q2d(stream->time_base);
            const double start = time * base;
            if (span.start < 0 || start < span.start)
                span.start = start;
            span.end = qMax(span.end, start + packet.duration * base);
        }
    });
    if (!read)
        return std::nullopt;
    return spans;
}

std::optional<MediaFile::Span> MediaFile::pictureSpan(const QString& path)
{
    // Costs a full read of the file, as spans() does.
    if (const auto all = spans(path)) {
        for (const Span& span : *all) {
            if (span.type == QLatin1String("video") && span.packets > 0)
                return span;
        }
    }
    return std::nullopt;
}

std::optional<double> MediaFile::playingSeconds(const QString& path)
{
    const Libav& av = libav();
    if (!av.loaded())
        return std::nullopt;
    const Opened owner = open(av, path);
    if (!owner)
        return std::nullopt;
    AVFormatContext* context = owner.get();
    int chosen = -1;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVMediaType type = context->streams[i]->codecpar->codec_type;
        // The first picture stream wins, and the first sound stream only holds the place until one
        // appears: sound, sound, picture, picture chooses index 2.
        if (type == AVMEDIA_TYPE_VIDEO || (chosen < 0 && type == AVMEDIA_TYPE_AUDIO)) {
            if (chosen < 0 || context->streams[chosen]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
                chosen = int(i);
        }
    }
    if (chosen < 0)
        return std::nullopt;
    const AVStream* stream = context->streams[chosen];
    const double base = av_q2d(stream->time_base);
    // Stands in for packets that carry no duration: 0.04 s at 25 pictures a second.
    const double frame = stream->avg_frame_rate.num > 0 ? 1 / av_q2d(stream->avg_frame_rate) : 0;
    // A run ends where the clock goes back, or leaps forward further than any pause in a stream.
    constexpr double kBack = 0.5, kLeap = 1.0;
    double played = 0, runStart = -1, runEnd = 0, last = 0;
    const bool read = forEachPacket(av, context, [&](const AVPacket& packet) {
        // Decoding times come first because they rise in file order, where presentation times step
        // back within a run.
        const int64_t time = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
        if (packet.stream_index != chosen || time == AV_NOPTS_VALUE)
            return;
        const double at = time * base;
        const double length = packet.duration > 0 ? packet.duration * base : frame;
        // With 0.04 s packets and the last at 10.00, runEnd is 10.04. A packet at 0 closes the run
        // and adds 10.04; one at 12 does too, leaving the gap uncounted; one at 10.8 continues it,
        // pause included.
        if (runStart >= 0 && (at < last - kBack || at > runEnd + kLeap)) {
            played += runEnd - runStart;
            runStart = -1;
        }
        if (runStart < 0) {
            runStart = at;
            runEnd = at;
        }
        runEnd = qMax(runEnd, at + length);
        last = at;
    });
    if (!read)
        return std::nullopt;
    // The last run has no break after it to add it.
    if (runStart >= 0)
        played += runEnd - runStart;
    if (played <= 0)
        return std::nullopt;
    return played;
}

bool MediaFile::readFirstSound(const QString& path, QString* codec,
                               const std::function<bool(const QByteArray&)>& data,
                               const QString& onlyCodec)
{
    const Libav& av = libav();
    if (!av.loaded())
        return false;
    const Opened owner = open(av, path);
    if (!owner)
        return false;
    AVFormatContext* context = owner.get();
    int sound = -1;
    for (unsigned i = 0; i < context->nb_streams && sound < 0; ++i) {
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            sound = static_cast<int>(i);
    }
    if (sound < 0)
        return false;
    const QString name =
        QString::fromLatin1(av.codecName(context->streams[sound]->codecpar->codec_id));
    // Set before the codec is compared, so the caller learns the name even when it is refused.
    if (codec)
        *codec = name;
    if (!onlyCodec.isEmpty() && name != onlyCodec)
        return false;
    bool going = true;
    const bool read = forEachPacket(av, context, [&](const AVPacket& packet) {
        // QByteArray copies the bytes, so `data` may keep them. Once it returns false nothing more
        // is handed over, though the loop still runs to the end of the file.
        if (going && packet.stream_index == sound)
            going = data(QByteArray(reinterpret_cast<const char*>(packet.data), packet.size));
    });
    // False also when `data` stopped; true for a sound stream that holds no packets.
    return read && going;
}
