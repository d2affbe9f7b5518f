// avimerge's stream copy through libavformat, for what a copy of the chunks cannot do: joins of
// files whose streams differ in their details, OpenDML files, and added audio tracks. avimerge
// hands over to it with its own arguments:
//
//   avimerge -o OUT -i IN1 IN2 …      joins files of the same video format; every audio track is
//                                    kept and the timestamps run on across the joins
//   avimerge -i AVI -o OUT -p AUDIO   adds an MP3, AC3 or WAV file as a further audio track,
//                                    starting at time 0
#include "MergeArguments.h"
#include "Remux.h"
#include "SoundFrames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kProgram = "avimerge";

struct PacketDeleter
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

Packet newPacket()
{
    return Packet(av_packet_alloc());
}

// Same streams, in the same order, of the same formats: what a join by copy needs.
bool sameFormats(const InputFile& first, const InputFile& other, std::string& error)
{
    const AVFormatContext* a = first.context();
    const AVFormatContext* b = other.context();
    if (a->nb_streams != b->nb_streams) {
        error = other.path() + " has " + std::to_string(b->nb_streams) + " streams, " +
                first.path() + " has " + std::to_string(a->nb_streams);
        return false;
    }
    for (unsigned i = 0; i < a->nb_streams; ++i) {
        const AVCodecParameters* p = a->streams[i]->codecpar;
        const AVCodecParameters* q = b->streams[i]->codecpar;
        bool same = p->codec_type == q->codec_type && p->codec_id == q->codec_id;
        if (same && p->codec_type == AVMEDIA_TYPE_VIDEO) {
            same = p->width == q->width && p->height == q->height &&
                   av_cmp_q(a->streams[i]->time_base, b->streams[i]->time_base) == 0;
        } else if (same && p->codec_type == AVMEDIA_TYPE_AUDIO) {
            same = p->sample_rate == q->sample_rate &&
                   p->ch_layout.nb_channels == q->ch_layout.nb_channels;
        }
        if (!same) {
            error = "the stream " + std::to_string(i) + " of " + other.path() +
                    " is not of the format of " + first.path() + ": they cannot be joined";
            return false;
        }
    }
    return true;
}

// Moves a packet's timestamps from the input stream to the output stream and by `offset`
// (output time base); returns the end of the packet in the output time base.
int64_t retime(AVPacket* packet, const AVStream* in, const AVStream* out, int64_t shift,
               int64_t offset)
{
    av_packet_rescale_ts(packet, in->time_base, out->time_base);
    const int64_t startShift = av_rescale_q(shift, AV_TIME_BASE_Q, out->time_base);
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts += offset - startShift;
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts += offset - startShift;
    const int64_t at = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    return at == AV_NOPTS_VALUE ? offset : at + std::max<int64_t>(packet->duration, 0);
}

// Where the picture of a piece ends, from its start (AV_TIME_BASE), in frames of the stream's
// time base: after its last indexed frame (the index leaves out empty frames but counts their
// time, and a header's length may be stale), or at the header's length when that is further;
// AV_NOPTS_VALUE when unknown.
int64_t pictureEnd(const AVFormatContext* in)
{
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream* st = in->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        int64_t frames = std::max<int64_t>(st->duration, 0);
        if (const int entries = avformat_index_get_entries_count(st); entries > 0)
            frames = std::max(frames, avformat_index_get_entry(st, entries - 1)->timestamp + 1);
        return frames > 0 ? av_rescale_q(frames, st->time_base, AV_TIME_BASE_Q) : AV_NOPTS_VALUE;
    }
    return AV_NOPTS_VALUE;
}

bool pastThePicture(const AVPacket* packet, const AVStream* st, int64_t end)
{
    if (end == AV_NOPTS_VALUE || st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        return false;
    int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (at == AV_NOPTS_VALUE)
        return false;
    if (st->start_time != AV_NOPTS_VALUE)
        at -= st->start_time;
    return av_rescale_q(at, st->time_base, AV_TIME_BASE_Q) >= end;
}

int join(const std::string& outputPath, const std::vector<std::string>& inputPaths,
         bool soundEndsWithPicture)
{
    std::string error;
    std::vector<std::unique_ptr<InputFile>> inputs;
    for (const std::string& path : inputPaths) {
        inputs.push_back(std::make_unique<InputFile>());
        if (!inputs.back()->open(path, error))
            return fail(kProgram, error);
        if (std::strcmp(inputs.back()->context()->iformat->name, "avi") != 0)
            return fail(kProgram, path + " is not an AVI file");
        if (!sameFormats(*inputs.front(), *inputs.back(), error))
            return fail(kProgram, error);
    }
    OutputFile output;
    if (!output.create(outputPath, error))
        return fail(kProgram, error);
    const AVFormatContext* first = inputs.front()->context();
    for (unsigned i = 0; i < first->nb_streams; ++i) {
        if (!output.addCopyOf(first->streams[i]))
            return fail(kProgram, "out of memory");
    }
    if (!output.writeHeader(error))
        return fail(kProgram, error);

    AVFormatContext* out = output.context();
    std::vector<int64_t> offsets(out->nb_streams, 0); // where each stream goes on, output time base
    Packet packet = newPacket();
    for (auto& input : inputs) {
        AVFormatContext* in = input->context();
        const int64_t end =
            soundEndsWithPicture && &input != &inputs.back() ? pictureEnd(in) : AV_NOPTS_VALUE;
        std::vector<int64_t> ends = offsets;
        int code = 0;
        while ((code = av_read_frame(in, packet.get())) >= 0) {
            if (g_interrupted)
                return fail(kProgram, "interrupted");
            const unsigned s = static_cast<unsigned>(packet->stream_index);
            if (s >= out->nb_streams || pastThePicture(packet.get(), in->streams[s], end)) {
                av_packet_unref(packet.get());
                continue;
            }
            ends[s] = std::max(ends[s], retime(packet.get(), in->streams[s], out->streams[s],
                                               input->startTime(), offsets[s]));
            packet->pos = -1;
            if (!output.write(packet.get(), error))
                return fail(kProgram, error);
        }
        if (code != AVERROR_EOF)
            return fail(kProgram, "cannot read " + input->path() + " to its end: " + avError(code));
        // The next picture starts where this one's time ends, its empty frames at the end (which
        // give no packet) included, as its sound was cut there.
        if (end != AV_NOPTS_VALUE) {
            for (unsigned s = 0; s < out->nb_streams; ++s) {
                const AVStream* st = in->streams[s];
                if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
                    continue;
                const int64_t start =
                    st->start_time == AV_NOPTS_VALUE
                        ? 0
                        : av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q);
                ends[s] = std::max(
                    ends[s], offsets[s] + av_rescale_q(end + start - input->startTime(),
                                                       AV_TIME_BASE_Q, out->streams[s]->time_base));
            }
        }
        offsets = ends;
    }
    if (!output.finish(error))
        return fail(kProgram, error);
    reportJoined(inputs.size(), outputPath);
    return 0;
}

bool isAddableAudio(const AVCodecParameters* p)
{
    return p->codec_type == AVMEDIA_TYPE_AUDIO &&
           (p->codec_id == AV_CODEC_ID_MP3 || p->codec_id == AV_CODEC_ID_AC3 ||
            p->codec_id == AV_CODEC_ID_MP2 || p->codec_id == AV_CODEC_ID_PCM_S16LE ||
            p->codec_id == AV_CODEC_ID_PCM_U8 || p->codec_id == AV_CODEC_ID_PCM_S24LE);
}

int addTrack(const std::string& aviPath, const std::string& outputPath,
             const std::string& audioPath)
{
    std::string error;
    InputFile avi;
    InputFile audio;
    if (!avi.open(aviPath, error) || !audio.open(audioPath, error))
        return fail(kProgram, error);
    if (std::strcmp(avi.context()->iformat->name, "avi") != 0)
        return fail(kProgram, aviPath + " is not an AVI file");
    int audioStream = -1;
    for (unsigned i = 0; i < audio.context()->nb_streams && audioStream < 0; ++i) {
        if (isAddableAudio(audio.context()->streams[i]->codecpar))
            audioStream = static_cast<int>(i);
    }
    if (audioStream < 0)
        return fail(kProgram, audioPath + " is not an MP3, AC3 or WAV sound file");

    OutputFile output;
    if (!output.create(outputPath, error))
        return fail(kProgram, error);
    const unsigned aviStreams = avi.context()->nb_streams;
    for (unsigned i = 0; i < aviStreams; ++i)
        output.addCopyOf(avi.context()->streams[i]);
    output.addCopyOf(audio.context()->streams[audioStream], false);
    if (!output.writeHeader(error))
        return fail(kProgram, error);

    AVFormatContext* out = output.context();
    const AVStream* added = out->streams[aviStreams];
    // Both files are read side by side, the earlier packet first, so that the output is
    // interleaved as it is written and memory stays small.
    Packet fromAvi = newPacket();
    Packet fromAudio = newPacket();
    bool aviLeft = true;
    bool audioLeft = true;
    bool haveAvi = false;
    bool haveAudio = false;
    int64_t aviTime = 0;   // microseconds
    int64_t audioTime = 0; // microseconds
    int64_t audioStart = AV_NOPTS_VALUE;
    int largestAudio = 0; // bytes of the added sound's largest frame
    auto timeOf = [](const AVPacket* p, AVRational base) {
        const int64_t t = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        return t == AV_NOPTS_VALUE ? int64_t(0) : av_rescale_q(t, base, AV_TIME_BASE_Q);
    };
    while (aviLeft || audioLeft || haveAvi || haveAudio) {
        if (g_interrupted)
            return fail(kProgram, "interrupted");
        while (aviLeft && !haveAvi) {
            const int code = av_read_frame(avi.context(), fromAvi.get());
            if (code == AVERROR_EOF) {
                aviLeft = false;
            } else if (code < 0) {
                return fail(kProgram, "cannot read " + aviPath + ": " + avError(code));
            } else if (static_cast<unsigned>(fromAvi->stream_index) < aviStreams) {
                const AVStream* in = avi.context()->streams[fromAvi->stream_index];
                aviTime = timeOf(fromAvi.get(), in->time_base) - avi.startTime();
                av_packet_rescale_ts(fromAvi.get(), in->time_base,
                                     out->streams[fromAvi->stream_index]->time_base);
                haveAvi = true;
            } else {
                av_packet_unref(fromAvi.get());
            }
        }
        while (audioLeft && !haveAudio) {
            const int code = av_read_frame(audio.context(), fromAudio.get());
            if (code == AVERROR_EOF) {
                audioLeft = false;
            } else if (code < 0) {
                return fail(kProgram, "cannot read " + audioPath + ": " + avError(code));
            } else if (fromAudio->stream_index == audioStream) {
                const AVStream* in = audio.context()->streams[audioStream];
                const int64_t t =
                    fromAudio->dts != AV_NOPTS_VALUE ? fromAudio->dts : fromAudio->pts;
                if (audioStart == AV_NOPTS_VALUE)
                    audioStart = t == AV_NOPTS_VALUE ? 0 : t;
                if (fromAudio->pts != AV_NOPTS_VALUE)
                    fromAudio->pts -= audioStart;
                if (fromAudio->dts != AV_NOPTS_VALUE)
                    fromAudio->dts -= audioStart;
                audioTime = timeOf(fromAudio.get(), in->time_base);
                av_packet_rescale_ts(fromAudio.get(), in->time_base, added->time_base);
                fromAudio->stream_index = static_cast<int>(aviStreams);
                largestAudio = std::max(largestAudio, fromAudio->size);
                haveAudio = true;
            } else {
                av_packet_unref(fromAudio.get());
            }
        }
        const bool takeAvi = haveAvi && (!haveAudio || aviTime <= audioTime);
        AVPacket* next = takeAvi ? fromAvi.get() : (haveAudio ? fromAudio.get() : nullptr);
        if (!next)
            break;
        next->pos = -1;
        if (!output.write(next, error))
            return fail(kProgram, error);
        (takeAvi ? haveAvi : haveAudio) = false;
    }
    // libavformat gives an MP3 block a frame's samples; larger frames need larger blocks.
    const AVCodecParameters* sound = added->codecpar;
    const auto widen = [&](const std::string& partial) {
        return sound->codec_id != AV_CODEC_ID_MP3 || sound->frame_size <= 0 ||
               widenMp3Block(partial, aviStreams,
                             mp3BlockAlign(static_cast<uint32_t>(sound->frame_size),
                                           static_cast<uint32_t>(largestAudio)));
    };
    if (!output.finish(error, widen))
        return fail(kProgram, error);
    reportTrackAdded(aviPath, audioPath, outputPath);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    MergeArguments a;
    if (!readMergeArguments(argc, argv, a))
        return usage();
    if (const std::string problem = a.problem(); !problem.empty())
        return fail(kProgram, problem);
    prepareLibav();
    return a.audio.empty() ? join(a.output, a.inputs, a.soundEndsWithPicture)
                           : addTrack(a.inputs.front(), a.output, a.audio);
}
