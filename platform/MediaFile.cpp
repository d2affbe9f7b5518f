#include "platform/MediaFile.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>

std::optional<MediaFile::KeyFrame> MediaFile::keyFrameAtOrAfter(const QString& path, double seconds)
{
    AVFormatContext* context = nullptr;
    av_log_set_level(AV_LOG_QUIET);
    if (avformat_open_input(&context, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> owner(
        context, [](AVFormatContext* c) { avformat_close_input(&c); });
    const int video = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0)
        return std::nullopt;
    AVStream* stream = context->streams[video];
    const AVRational rate =
        stream->r_frame_rate.num ? stream->r_frame_rate : stream->avg_frame_rate;
    const double frame = rate.num ? double(rate.den) / rate.num : 0.04;
    const int entries = avformat_index_get_entries_count(stream);
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        if (!entry || !(entry->flags & AVINDEX_KEYFRAME))
            continue;
        const double time = entry->timestamp * av_q2d(stream->time_base);
        if (time + frame / 4 >= seconds)
            return KeyFrame{time, frame};
    }
    return std::nullopt;
}
