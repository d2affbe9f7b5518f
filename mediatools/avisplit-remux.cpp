// avisplit's stream copy through libavformat, for what a copy of the chunks cannot do (OpenDML
// files, files without an index, the cut in two at a time); avisplit hands over to it with its
// own arguments.
//
// avisplit: cuts an AVI file into pieces of at most SIZE megabytes (1,048,576 bytes), each
// starting on a key frame and playable on its own, named BASE-0000.avi, BASE-0001.avi …
//
//   avisplit -i FILE -s SIZE -o BASE
//
// or in two at a time, keeping every stream (a stream copy by the encoder keeps one sound):
//
//   avisplit -i FILE -t TIME [-u TIME2] -a FIRST -b SECOND
//
// FIRST ends right before the first key frame at or after TIME; SECOND starts on the first key
// frame at or after TIME2 (TIME when not given). Times are seconds or hh:mm:ss. The progress is
// printed as "( 42%)" lines.
#include "AviChunks.h"
#include "Remux.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kProgram = "avisplit";

// What a piece costs beyond its packets: the header (with its reserved OpenDML index) at the
// start, and per packet the chunk header, padding and index entry.
constexpr int64_t kHeaderReserve = 64 * 1024;
constexpr int64_t kPerPacket = 8 + 1 + 16;

int usage()
{
    std::fprintf(stderr, "usage: avisplit -i FILE -s SIZE_MB -o BASE\n"
                         "       avisplit -i FILE -t TIME [-u TIME2] -a FIRST -b SECOND\n");
    return 2;
}

struct PacketDeleter
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

// Moves a packet into the piece's stream, each stream of a piece starting at 0: `start` is that
// stream's first time in the piece, found with its first packet.
void startAtZero(AVPacket* packet, const AVStream* in, const AVStream* out, int64_t& start)
{
    av_packet_rescale_ts(packet, in->time_base, out->time_base);
    const int64_t at = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    if (start == AV_NOPTS_VALUE && at != AV_NOPTS_VALUE)
        start = at;
    const int64_t shift = start == AV_NOPTS_VALUE ? 0 : start;
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts -= shift;
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts -= shift;
    packet->pos = -1;
}

class Splitter
{
public:
    Splitter(InputFile& input, std::string base, int64_t limit)
        : m_input(input), m_base(std::move(base)), m_plan(limit, kHeaderReserve)
    {}

    bool run(std::string& error)
    {
        const int video = m_input.videoStream();
        AVFormatContext* in = m_input.context();
        Packet packet(av_packet_alloc());
        int code = 0;
        while ((code = av_read_frame(in, packet.get())) >= 0) {
            if (g_interrupted) {
                error = "interrupted";
                return false;
            }
            const bool keyFrame =
                packet->stream_index == video && (packet->flags & AV_PKT_FLAG_KEY);
            // What comes before the first key frame (a few sound packets) belongs to the first
            // group: flushed alone, it would make a first piece of almost nothing.
            if (keyFrame && m_groupHasKey && !flushGroup(error))
                return false;
            m_groupHasKey = m_groupHasKey || keyFrame;
            m_groupBytes += packet->size + kPerPacket;
            m_group.emplace_back(av_packet_clone(packet.get()));
            av_packet_unref(packet.get());
        }
        if (code != AVERROR_EOF) {
            error = "cannot read " + m_input.path() + " to its end: " + avError(code);
            return false;
        }
        if (!m_group.empty() && !flushGroup(error))
            return false;
        return !m_piece || finishPiece(error);
    }

    int pieces() const { return m_number; }

private:
    // A group runs from a key frame to the next; the plan says which piece it goes into.
    bool flushGroup(std::string& error)
    {
        if (m_plan.startsAPiece(m_groupBytes) &&
            ((m_piece && !finishPiece(error)) || !startPiece(error)))
            return false;
        if (m_plan.tooLarge())
            std::fprintf(
                stderr,
                "avisplit: %s is larger than the piece size: a key-frame interval cannot be cut\n",
                pieceName(m_base, m_number - 1).c_str());
        AVFormatContext* in = m_input.context();
        AVFormatContext* out = m_piece->context();
        for (auto& p : m_group) {
            const int s = p->stream_index;
            if (s >= static_cast<int>(out->nb_streams))
                continue;
            startAtZero(p.get(), in->streams[s], out->streams[s], m_starts[s]);
            if (!m_piece->write(p.get(), error))
                return false;
        }
        m_group.clear();
        m_groupBytes = 0;
        m_groupHasKey = false;
        return true;
    }

    bool startPiece(std::string& error)
    {
        m_piece = std::make_unique<OutputFile>();
        const std::string name = pieceName(m_base, m_number);
        if (!m_piece->create(name, error))
            return false;
        AVFormatContext* in = m_input.context();
        for (unsigned i = 0; i < in->nb_streams; ++i)
            m_piece->addCopyOf(in->streams[i]);
        if (!m_piece->writeHeader(error))
            return false;
        m_starts.assign(in->nb_streams, AV_NOPTS_VALUE);
        ++m_number;
        return true;
    }

    bool finishPiece(std::string& error)
    {
        const bool finished = m_piece->finish(error);
        m_piece.reset();
        return finished;
    }

    InputFile& m_input;
    std::string m_base;
    PiecePlan m_plan;
    std::unique_ptr<OutputFile> m_piece;
    std::vector<int64_t> m_starts;
    std::vector<Packet> m_group;
    int64_t m_groupBytes = 0;
    bool m_groupHasKey = false;
    int m_number = 0;
};

double parseTime(const char* text)
{
    int h = 0, m = 0;
    double sec = 0;
    if (std::sscanf(text, "%d:%d:%lf", &h, &m, &sec) == 3)
        return h * 3600.0 + m * 60.0 + sec;
    return std::strtod(text, nullptr);
}

// The time of the first video key frame at or after `seconds`, from the index; -1 when none.
double keyFrameAtOrAfter(AVFormatContext* in, int video, double seconds)
{
    AVStream* stream = in->streams[video];
    const int entries = avformat_index_get_entries_count(stream);
    const double frame = stream->r_frame_rate.num
                             ? double(stream->r_frame_rate.den) / stream->r_frame_rate.num
                             : 0.04;
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        if (!entry || !(entry->flags & AVINDEX_KEYFRAME))
            continue;
        const double time = entry->timestamp * av_q2d(stream->time_base);
        if (time + frame / 4 >= seconds)
            return time;
    }
    return -1;
}

// One piece: the packets whose time lies in [from, to), each stream starting at 0.
bool writePiece(const std::string& input, const std::string& output, double from, double to,
                std::string& error)
{
    InputFile file;
    if (!file.open(input, error))
        return false;
    AVFormatContext* in = file.context();
    OutputFile piece;
    if (!piece.create(output, error))
        return false;
    for (unsigned i = 0; i < in->nb_streams; ++i)
        piece.addCopyOf(in->streams[i]);
    if (!piece.writeHeader(error))
        return false;
    AVFormatContext* out = piece.context();
    std::vector<int64_t> starts(in->nb_streams, AV_NOPTS_VALUE);
    const int64_t size = avio_size(in->pb);
    int reported = -1;
    Packet packet(av_packet_alloc());
    int code = 0;
    while ((code = av_read_frame(in, packet.get())) >= 0) {
        if (g_interrupted) {
            error = "interrupted";
            return false;
        }
        const int s = packet->stream_index;
        const AVStream* stream = in->streams[s];
        const int64_t at = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        const double time = at == AV_NOPTS_VALUE ? 0 : at * av_q2d(stream->time_base);
        if (size > 0 && packet->pos >= 0) {
            const int percent = static_cast<int>(100 * packet->pos / size);
            if (percent != reported) {
                std::printf("Pos: (%3d%%)\n", percent);
                std::fflush(stdout);
                reported = percent;
            }
        }
        if (time < from - 1e-6 || (to >= 0 && time >= to - 1e-6) ||
            s >= static_cast<int>(out->nb_streams)) {
            av_packet_unref(packet.get());
            continue;
        }
        startAtZero(packet.get(), stream, out->streams[s], starts[s]);
        if (!piece.write(packet.get(), error))
            return false;
    }
    if (code != AVERROR_EOF) {
        error = "cannot read " + input + " to its end: " + avError(code);
        return false;
    }
    return piece.finish(error);
}

int splitInTwo(const std::string& input, double endOfFirst, double startOfSecond,
               const std::string& first, const std::string& second)
{
    std::string error;
    InputFile file;
    if (!file.open(input, error))
        return fail(kProgram, error);
    if (std::strcmp(file.context()->iformat->name, "avi") != 0)
        return fail(kProgram, input + " is not an AVI file");
    const int video = file.videoStream();
    if (video < 0)
        return fail(kProgram, input + " has no video stream to cut at a key frame");
    const double end = keyFrameAtOrAfter(file.context(), video, endOfFirst);
    const double start = keyFrameAtOrAfter(file.context(), video, startOfSecond);
    if (end <= 0 || start < 0)
        return fail(kProgram, "no key frame after the cut time: nothing to cut");
    if (!writePiece(input, first, 0, end, error) || !writePiece(input, second, start, -1, error)) {
        std::remove(OutputFile::partialName(first).c_str());
        return fail(kProgram, error);
    }
    std::printf("avisplit: %s cut at %.3f s into %s and %s (from %.3f s)\n", input.c_str(), end,
                first.c_str(), second.c_str(), start);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    std::string input;
    std::string base;
    std::string first, second;
    const char* cutTime = nullptr;
    const char* secondStart = nullptr;
    long long sizeMb = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-i") == 0 && i + 1 < argc) {
            input = argv[++i];
        } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            base = argv[++i];
        } else if (std::strcmp(argv[i], "-t") == 0 && i + 1 < argc) {
            cutTime = argv[++i];
        } else if (std::strcmp(argv[i], "-u") == 0 && i + 1 < argc) {
            secondStart = argv[++i];
        } else if (std::strcmp(argv[i], "-a") == 0 && i + 1 < argc) {
            first = argv[++i];
        } else if (std::strcmp(argv[i], "-b") == 0 && i + 1 < argc) {
            second = argv[++i];
        } else if (std::strcmp(argv[i], "-s") == 0 && i + 1 < argc) {
            char* end = nullptr;
            sizeMb = std::strtoll(argv[++i], &end, 10);
            if (*end != '\0' || sizeMb <= 0)
                return fail(kProgram,
                            std::string("the piece size must be a number of megabytes, not ") +
                                argv[i]);
        } else {
            return usage();
        }
    }
    prepareLibav();
    if (cutTime) {
        if (input.empty() || first.empty() || second.empty())
            return usage();
        return splitInTwo(input, parseTime(cutTime), parseTime(secondStart ? secondStart : cutTime),
                          first, second);
    }
    if (input.empty() || base.empty() || sizeMb <= 0)
        return usage();
    std::string error;
    InputFile file;
    if (!file.open(input, error))
        return fail(kProgram, error);
    if (std::strcmp(file.context()->iformat->name, "avi") != 0)
        return fail(kProgram, input + " is not an AVI file");
    if (file.videoStream() < 0)
        return fail(kProgram, input + " has no video stream to cut at key frames");
    Splitter splitter(file, base, sizeMb * 1048576LL);
    if (!splitter.run(error))
        return fail(kProgram, error);
    std::printf("avisplit: %s cut into %d piece(s) of at most %lld MB\n", input.c_str(),
                splitter.pieces(), sizeMb);
    return 0;
}
