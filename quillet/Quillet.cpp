/*
 * Converts SRT subtitles to MicroDVD, where a block becomes one line of the form {start frame}{end
 * frame}text. The program entry reads the arguments, opens both files and hands them to the
 * conversion loop. For each block the loop reads number and timing, applies an optional shift,
 * turns milliseconds into frames and copies the text. The helpers share one reader and each leaves
 * it where the next step expects it, so their order matters.
 */
#include "Quillet.h"

#include "SrtReader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kBanner =
    "QUILLET 0.11 - SRT to MicroDVD subtitle converter, from the Tevanor 3 team\n\n";
// Status for bad arguments and file errors, distinct from the 1 that stands for a syntax error in
// the subtitles.
constexpr int kErrorStatus = 255;

// Also removes the CR and LF that a line piece still carries. Text made of nothing but blanks
// gives an empty string.
std::string trimmed(const std::string& text)
{
    const char* blank = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blank);
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(blank);
    return text.substr(first, last - first + 1);
}

// Rounds towards zero: 2079 ms at 25 frames per second is 51.975, so frame 51.
long long frameOf(long long ms, float fps)
{
    const double frame = std::trunc(static_cast<double>(ms) * static_cast<double>(fps) / 1000.0);
    // A huge rate gives a frame beyond any integer: cap it rather than convert out of range.
    constexpr double kLimit = 9e18;
    return static_cast<long long>(std::clamp(frame, -kLimit, kLimit));
}

struct Timing
{
    long long number = 0;
    long long start = 0;
    long long end = 0;
};

// 01:02:03,004 gives 3600000 + 120000 + 3000 + 4 = 3723004. Parts capped at 1000000000 by the
// reader sum to about 3.7e15, well within long long.
long long millisecondsOf(long long h, long long m, long long s, long long ms)
{
    return h * 3600000 + m * 60000 + s * 1000 + ms;
}

// " %d %d : %d : %d , %d --> %d : %d : %d , %d": the number and the two times. `lastNumber`
// keeps the last block number read, for the error message, even when the timing then fails.
bool readTiming(SrtReader& reader, Timing& timing, long long& lastNumber, bool& anyNumberRead)
{
    if (!reader.readInt(timing.number))
        return false;
    lastNumber = timing.number;
    anyNumberRead = true;
    long long t[8];
    // Entry i is what must follow number i; the null after the eighth number ends the loop.
    const char* separators[8] = {":", ":", ",", "-->", ":", ":", ",", nullptr};
    for (int i = 0; i < 8; ++i) {
        if (!reader.readInt(t[i]))
            return false;
        if (!separators[i])
            break;
        // readLiteral() skips nothing itself, so the space before "-->" has to be passed here.
        // readInt() skips the space after it.
        reader.skipSpace();
        if (!reader.readLiteral(separators[i]))
            return false;
    }
    timing.start = millisecondsOf(t[0], t[1], t[2], t[3]);
    timing.end = millisecondsOf(t[4], t[5], t[6], t[7]);
    return true;
}

// Text lines up to an empty line or the end, joined with "|". A line longer than 1023 bytes
// comes in several pieces; a piece that continues a line never ends the block, even blank.
void copyText(SrtReader& reader, std::FILE* out)
{
    std::string piece;
    bool endedLine = false;
    bool first = true;
    bool continuing = false;
    while (reader.readLinePiece(piece, endedLine)) {
        const std::string text = trimmed(piece);
        // Lines "Hello", "World" and an empty one give "Hello|World"; the empty line is consumed
        // and ends the block.
        if (text.empty() && !continuing)
            break;
        if (!text.empty()) {
            if (!first)
                std::fputc('|', out);
            std::fwrite(text.data(), 1, text.size(), out);
            first = false;
        }
        continuing = !endedLine;
    }
}

bool parseFps(const char* text, float& fps)
{
    const std::string value = trimmed(text);
    char* end = nullptr;
    // On text without a number, strtof leaves end at the start, which the return below refuses.
    // fps is overwritten even then, so it counts only when the result is true.
    fps = std::strtof(value.c_str(), &end);
    // strtof reads "nan" and "inf" too: no frame rate.
    return end != value.c_str() && std::isfinite(fps) && fps > 0;
}

bool parseTime(const char* text, long long& ms)
{
    int h = 0, m = 0, s = 0, milli = 0;
    // All four fields are required: "00:00:10,000" gives 10000, while "00:00:10" yields three and
    // is refused, leaving ms as it was.
    if (std::sscanf(trimmed(text).c_str(), "%d:%d:%d,%d", &h, &m, &s, &milli) != 4)
        return false;
    ms = millisecondsOf(h, m, s, milli);
    return true;
}

void printUsage(std::FILE* messages)
{
    std::fputs("usage: quillet <infile> <outfile> [-shh:mm:ss,ms] [-fn]\n\n"
               "       -s - Reindex so that first subtitle starts at\n"
               "            time hh:mm:ss,ms.\n"
               "       -f - Movie FPS. Defaults to 25.\n",
               messages);
}

} // namespace

// The caller keeps ownership of the three streams. After a syntax error, the blocks converted so
// far have already been written to out.
int convertSrt(std::FILE* in, std::FILE* out, const QuilletOptions& options, std::FILE* messages)
{
    SrtReader reader(in);
    // A mark left in place would stand before the first number and make it unreadable.
    reader.skipByteOrderMark();
    long long shift = 0;
    long long converted = 0;
    long long lastNumber = 0;
    bool anyNumberRead = false;
    for (;;) {
        // The end of the file is legal here, between blocks, so an empty file counts as 0
        // subtitles. Inside a timing it is a syntax error.
        if (reader.skipSpaceToEnd())
            break;
        Timing timing;
        if (!readTiming(reader, timing, lastNumber, anyNumberRead)) {
            // Not even the first block's number: name the block by its place, 1.
            std::fprintf(messages, "Syntax error at subtitle %lld.\n",
                         anyNumberRead ? lastNumber : 1LL);
            return 1;
        }
        // The first block fixes the shift for the whole file: a start of 65000 with a target of
        // 10000 gives 55000, so a later 70000 becomes 15000. A negative shift moves the subtitles
        // later.
        if (converted == 0 && options.reindexMs != 0)
            shift = timing.start - options.reindexMs;
        // A block timed earlier than the first could fall below zero after the shift, so it is
        // held at 0.
        const long long start = std::max(0LL, timing.start - shift);
        const long long end = std::max(0LL, timing.end - shift);
        std::fprintf(out, "{%lld}{%lld}", frameOf(start, options.fps), frameOf(end, options.fps));
        // A block without text: its blank line must not swallow the next block's number.
        if (!reader.blankLinesThenBlockHeader()) {
            // Passes the rest of the timing line. When the test above is true the reader stays
            // put, and the next round skips the blank lines instead.
            reader.skipSpace();
            copyText(reader, out);
        }
        std::fputc('\n', out);
        ++converted;
    }
    std::fprintf(messages, "%lld subtitles processed.\n", converted);
    return 0;
}

int runQuillet(int argc, char* argv[], std::FILE* messages)
{
    std::fputs(kBanner, messages);
    if (argc < 2) {
        printUsage(messages);
        return 0;
    }
    QuilletOptions options;
    std::FILE* in = nullptr;
    std::FILE* out = nullptr;
    const char* outName = nullptr;
    // Closes whatever has been opened so far, so an error exit at any stage of the parsing leaves
    // no stream open.
    auto fail = [&](int status) {
        if (in)
            std::fclose(in);
        if (out)
            std::fclose(out);
        return status;
    };
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // Switches and names may be mixed. A switch carries its value in the same argument, as in
        // "-f25", hence argument + 2; of the plain names the first is the input and the second the
        // output.
        if (argument[0] == '-') {
            if (argument[1] == 'f') {
                if (!parseFps(argument + 2, options.fps)) {
                    std::fputs("Error, illegal FPS.\n", messages);
                    return fail(kErrorStatus);
                }
            } else if (argument[1] == 's') {
                if (!parseTime(argument + 2, options.reindexMs)) {
                    std::fputs("Error, illegal time format.\n", messages);
                    return fail(kErrorStatus);
                }
            } else {
                std::fprintf(messages, "Error, unknown switch %s.\n", argument);
                return fail(kErrorStatus);
            }
        } else if (!in) {
            in = std::fopen(argument, "rb");
            if (!in) {
                std::fprintf(messages, "Error, unable to open %s for reading.\n", argument);
                return fail(kErrorStatus);
            }
        } else if (!out) {
            out = std::fopen(argument, "wb");
            if (!out) {
                std::fprintf(messages, "Error, unable to open %s for writing.\n", argument);
                return fail(kErrorStatus);
            }
            outName = argument;
        } else {
            std::fputs("Error, too many files specified.\n", messages);
            return fail(kErrorStatus);
        }
    }
    if (!in) {
        std::fputs("You need to specify file to convert.\n", messages);
        return fail(kErrorStatus);
    }
    if (!out) {
        std::fputs("You need to specify output file.\n", messages);
        return fail(kErrorStatus);
    }
    // setvbuf() must come before the first write, and its buffer has to last until the stream is
    // closed, hence static.
    static char buffer[1 << 16];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    const int status = convertSrt(in, out, options, messages);
    std::fclose(in);
    // A full disk shows only here: never report such a file as converted.
    const bool written = std::ferror(out) == 0 && std::fflush(out) == 0;
    // fclose() is tested first so that the file is closed even when an earlier write failed. A
    // write failure takes precedence over the conversion's own status.
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(messages, "Error, unable to write %s.\n", outName);
        return kErrorStatus;
    }
    return status;
}
