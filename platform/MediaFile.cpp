#include "platform/MediaFile.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>

std::optional<MediaFile::Description> MediaFile::describe(const QString& path)
{
    AVFormatContext* context = nullptr;
    av_log_set_level(AV_LOG_QUIET);
    if (avformat_open_input(&context, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> owner(
        context, [](AVFormatContext* c) { avformat_close_input(&c); });
    if (avformat_find_stream_info(context, nullptr) < 0)
        return std::nullopt;
    Description description;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        const AVCodecParameters* p = stream->codecpar;
        const QString codec = QString::fromLatin1(avcodec_get_name(p->codec_id));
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
            continue;
        }
        description.streamDurations << seconds;
        description.duration = qMax(description.duration, seconds);
    }
    if (description.duration <= 0 && context->duration != AV_NOPTS_VALUE)
        description.duration = context->duration / double(AV_TIME_BASE);
    return description;
}
