/*
 * Opens media files through libavformat and writes an AVI whose streams are copied without
 * re-encoding. An output goes through create, addCopyOf for each stream, writeHeader, write for
 * each packet, then finish. The bytes go to a partial file, which finish closes, lets the caller
 * amend and then renames. m_finished tells the destructor whether that file still has to be
 * removed, so leaving early at any step after create cleans up by itself.
 */
#include "Remux.h"

#include "foundation/RenameNoReplace.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void prepareLibav()
{
    installInterruptHandlers();
    av_log_set_level(AV_LOG_ERROR);
}

// Also serves after a failed open: libavformat then leaves the context null, which closing
// accepts, while a failure to read the streams leaves it open until here.
InputFile::~InputFile()
{
    avformat_close_input(&m_context);
}

bool InputFile::open(const std::string& path, std::string& error)
{
    m_path = path;
    if (::access(path.c_str(), R_OK) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    int code = avformat_open_input(&m_context, path.c_str(), nullptr, nullptr);
    if (code < 0) {
        error = "cannot open " + path + ": " + avError(code);
        return false;
    }
    code = avformat_find_stream_info(m_context, nullptr);
    if (code < 0) {
        error = "cannot read the streams of " + path + ": " + avError(code);
        return false;
    }
    return true;
}

int InputFile::videoStream() const
{
    for (unsigned i = 0; i < m_context->nb_streams; ++i) {
        if (m_context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            return static_cast<int>(i);
    }
    return -1;
}

// AV_NOPTS_VALUE is the lowest 64-bit integer, so letting it through would ruin any sum made with
// a start time.
int64_t InputFile::startTime() const
{
    return m_context->start_time == AV_NOPTS_VALUE ? 0 : m_context->start_time;
}

OutputFile::~OutputFile()
{
    if (!m_finished)
        abandon();
    avformat_free_context(m_context);
}

bool OutputFile::create(const std::string& path, std::string& error)
{
    // lstat, not stat, so that a symbolic link whose target is gone still counts as an existing
    // name. m_path is set only after this check: a refused create leaves it empty, and abandon
    // then removes nothing.
    struct stat existing;
    if (::lstat(path.c_str(), &existing) == 0) {
        error = path + " already exists: it is never replaced";
        return false;
    }
    m_path = path;
    const std::string partial = partialName(path);
    int code = avformat_alloc_output_context2(&m_context, nullptr, "avi", partial.c_str());
    if (code < 0) {
        error = "cannot prepare " + path + ": " + avError(code);
        return false;
    }
    code = avio_open(&m_context->pb, partial.c_str(), AVIO_FLAG_WRITE);
    if (code < 0) {
        error = "cannot create " + partial + ": " + avError(code);
        return false;
    }
    return true;
}

AVStream* OutputFile::addCopyOf(const AVStream* input, bool keepCodeTag)
{
    AVStream* output = avformat_new_stream(m_context, nullptr);
    if (!output)
        return nullptr;
    avcodec_parameters_copy(output->codecpar, input->codecpar);
    const uint32_t tag = input->codecpar->codec_tag;
    // The tag is dropped only when AVI's table does not map it to this codec and has another tag
    // to offer for it. A codec the table does not list keeps its tag; zero leaves the choice to
    // the muxer.
    unsigned int known = 0;
    // Keep the input's code (XVID, DX50 …) unless AVI would not accept it for this codec.
    if (!keepCodeTag ||
        (av_codec_get_id(m_context->oformat->codec_tag, tag) != input->codecpar->codec_id &&
         av_codec_get_tag2(m_context->oformat->codec_tag, input->codecpar->codec_id, &known)))
        output->codecpar->codec_tag = 0;
    AVCodecParameters* par = output->codecpar;
    // As a stream copy must: a block alignment that MP3 and AC3 carry in AVI is a writer's
    // guess, and keeping it makes the new header count audio by bytes instead of by frames.
    if (par->codec_id == AV_CODEC_ID_AC3 ||
        (par->codec_id == AV_CODEC_ID_MP3 &&
         (par->block_align == 1 || par->block_align == 1152 || par->block_align == 576)))
        par->block_align = 0;
    // Only a hint: avformat_write_header may choose another time base, so packets are to be
    // rescaled to the one the stream has after writeHeader.
    output->time_base = input->time_base;
    output->avg_frame_rate = input->avg_frame_rate;
    output->r_frame_rate = input->r_frame_rate;
    // The writer insists that the container's aspect agrees with the stream's own.
    output->sample_aspect_ratio = par->sample_aspect_ratio;
    output->disposition = input->disposition;
    return output;
}

bool OutputFile::writeHeader(std::string& error)
{
    const int code = avformat_write_header(m_context, nullptr);
    if (code < 0) {
        error = "cannot write the header of " + m_path + ": " + avError(code);
        return false;
    }
    return true;
}

bool OutputFile::write(AVPacket* packet, std::string& error)
{
    // The muxer may hold packets back to interleave the streams by time, and it takes over the
    // packet's reference, even on failure.
    const int code = av_interleaved_write_frame(m_context, packet);
    if (code < 0) {
        error = "cannot write " + m_path + ": " + avError(code);
        return false;
    }
    return true;
}

int64_t OutputFile::bytesWritten() const
{
    // The current write position, bytes still buffered included; 0 before create has opened the
    // file and after it is closed.
    return m_context && m_context->pb ? avio_tell(m_context->pb) : 0;
}

bool OutputFile::finish(std::string& error,
                        const std::function<bool(const std::string& partial)>& amend)
{
    int code = av_write_trailer(m_context);
    if (code >= 0) {
        // Pushes out what is still buffered, so that a late write error, such as a full disk,
        // shows in pb->error before the file gets its name.
        avio_flush(m_context->pb);
        code = m_context->pb->error;
    }
    // Closed even after an error, and before amend, which works on the file by its name. The
    // pointer becomes null, so abandon does not close it twice.
    const int closed = avio_closep(&m_context->pb);
    if (code < 0 || closed < 0) {
        error = "cannot finish " + m_path + ": " + avError(code < 0 ? code : closed);
        abandon();
        return false;
    }
    if (amend && !amend(partialName(m_path))) {
        error = "cannot finish " + m_path + ": its header cannot be corrected";
        abandon();
        return false;
    }
    // A file that appeared under the name meanwhile is not ours to replace.
    if (!renameNoReplace(partialName(m_path).c_str(), m_path.c_str())) {
        error = "cannot name the output " + m_path + ": " + std::strerror(errno);
        abandon();
        return false;
    }
    m_finished = true;
    return true;
}

void OutputFile::abandon()
{
    if (m_context && m_context->pb)
        avio_closep(&m_context->pb);
    if (!m_path.empty())
        std::remove(partialName(m_path).c_str());
    // Set here too, so that the destructor does not remove the partial name a second time.
    m_finished = true;
}
