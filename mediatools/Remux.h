#pragma once

// Stream copy of AVI files through libavformat, shared by avimerge and avisplit.

extern "C" {
#include <libavformat/avformat.h>
}

#include "Program.h"

#include <functional>
#include <string>

std::string avError(int code);

// The interruption handlers, and libavformat's own messages kept to errors.
void prepareLibav();

class InputFile
{
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();
    bool open(const std::string& path, std::string& error);
    AVFormatContext* context() const { return m_context; }
    const std::string& path() const { return m_path; }
    int videoStream() const; // -1 when none
    // The time the file's streams start at, in microseconds (0 when unknown).
    int64_t startTime() const;

private:
    AVFormatContext* m_context = nullptr;
    std::string m_path;
};

// An AVI being written. It is written under "<name>.part" and takes its real name only when
// finish() succeeds; otherwise the partial file is removed, so that a failed or interrupted run
// never leaves a broken file under the output name. Watchers measure "<name>.part" meanwhile.
class OutputFile
{
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();
    bool create(const std::string& path, std::string& error);
    // A stream that copies `input`; the video code is kept when AVI allows it.
    AVStream* addCopyOf(const AVStream* input, bool keepCodeTag = true);
    bool writeHeader(std::string& error);
    // Takes the packet's timestamps in the output stream's time base.
    bool write(AVPacket* packet, std::string& error);
    // `amend`, when given, corrects the complete partial file before it takes its name.
    bool finish(std::string& error,
                const std::function<bool(const std::string& partial)>& amend = {});
    void abandon();
    AVFormatContext* context() const { return m_context; }
    int64_t bytesWritten() const;
    static std::string partialName(const std::string& path) { return path + ".part"; }

private:
    AVFormatContext* m_context = nullptr;
    std::string m_path;
    bool m_finished = false;
};
