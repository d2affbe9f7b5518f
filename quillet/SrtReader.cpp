/*
 * Reads an SRT file through a buffer that is refilled in 64 KB chunks, with a position marking the
 * next unread byte. One routine loads data, single-byte reads build on it, and the scanning
 * functions build on those. A scan that fails may already have consumed part of its input; the
 * test for a following block header works on the buffer directly and leaves the position alone.
 */
#include "SrtReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr std::size_t kChunk = 1 << 16;
constexpr std::size_t kLookahead = 4096;
constexpr long long kMaxInt = 1'000'000'000;

// EOF is not in the set, so loops that skip space stop at the end of the file.
bool isSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

} // namespace

SrtReader::SrtReader(std::FILE* file) : m_file(file)
{
    // Room for an unread rest plus one new chunk, which avoids reallocation in ordinary refills.
    m_buffer.reserve(2 * kChunk);
}

// Consumed bytes are dropped before each read, which keeps the buffer from growing with the file.
// Pointers into the buffer don't survive a call that reads.
bool SrtReader::ensure(std::size_t count)
{
    while (m_buffer.size() - m_pos < count && !m_eof) {
        if (m_pos > 0) {
            m_buffer.erase(0, m_pos);
            m_pos = 0;
        }
        const std::size_t old = m_buffer.size();
        m_buffer.resize(old + kChunk);
        const std::size_t got = std::fread(&m_buffer[old], 1, kChunk, m_file);
        m_buffer.resize(old + got);
        // Set on an empty read, not on a short one, so the loop goes on until the count is met or
        // nothing more comes.
        if (got == 0)
            m_eof = true;
    }
    return m_buffer.size() - m_pos >= count;
}

int SrtReader::peek()
{
    if (m_pos >= m_buffer.size() && !ensure(1))
        return EOF;
    // The cast keeps a 0xFF byte from looking like EOF.
    return static_cast<unsigned char>(m_buffer[m_pos]);
}

int SrtReader::get()
{
    const int c = peek();
    if (c != EOF)
        ++m_pos;
    return c;
}

void SrtReader::skipByteOrderMark()
{
    if (ensure(3) && std::memcmp(m_buffer.data() + m_pos, "\xEF\xBB\xBF", 3) == 0)
        m_pos += 3;
}

void SrtReader::skipSpace()
{
    while (isSpace(peek()))
        ++m_pos;
}

bool SrtReader::skipSpaceToEnd()
{
    skipSpace();
    return peek() == EOF;
}

void SrtReader::skipBlanks()
{
    for (int c = peek(); c == ' ' || c == '\t'; c = peek())
        ++m_pos;
}

// On failure value is untouched, but leading space and a sign may be consumed.
bool SrtReader::readInt(long long& value)
{
    skipSpace();
    bool negative = false;
    if (peek() == '-' || peek() == '+')
        negative = get() == '-';
    if (!isDigit(peek()))
        return false;
    long long result = 0;
    while (isDigit(peek())) {
        // 12345678901 gives 1000000000. The largest intermediate, 10000000009, fits in long long.
        const int digit = get() - '0';
        // Saturate like a 32-bit scanner would overflow, but defined: later sums stay in range.
        result = std::min(result * 10 + digit, kMaxInt);
    }
    value = negative ? -result : result;
    return true;
}

// A mismatch leaves the matched part consumed: "--x" against "-->" stops at the x.
bool SrtReader::readLiteral(const char* text)
{
    for (const char* p = text; *p; ++p) {
        if (peek() != static_cast<unsigned char>(*p))
            return false;
        ++m_pos;
    }
    return true;
}

bool SrtReader::readLineBreak()
{
    if (peek() == '\r') {
        ++m_pos;
        if (peek() == '\n')
            ++m_pos;
        return true;
    }
    if (peek() == '\n') {
        ++m_pos;
        return true;
    }
    return false;
}

bool SrtReader::readLinePiece(std::string& piece, bool& endedLine)
{
    piece.clear();
    endedLine = false;
    if (peek() == EOF)
        return false;
    while (piece.size() < 1023) {
        const int c = get();
        if (c == EOF)
            break;
        piece.push_back(static_cast<char>(c));
        if (c == '\n') {
            endedLine = true;
            break;
        }
    }
    // A last line without a line feed still counts as ended.
    if (!endedLine && peek() == EOF)
        endedLine = true;
    return true;
}

bool SrtReader::blankLinesThenBlockHeader()
{
    // A shorter file is fine, as each step below checks against end. The pointers are taken
    // afterwards because a refill can move the buffer.
    ensure(kLookahead);
    const char* p = m_buffer.data() + m_pos;
    const char* end = m_buffer.data() + m_buffer.size();
    auto blanks = [&] {
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
    };
    auto lineBreak = [&] {
        if (p < end && *p == '\r') {
            ++p;
            if (p < end && *p == '\n')
                ++p;
            return true;
        }
        if (p < end && *p == '\n') {
            ++p;
            return true;
        }
        return false;
    };
    auto number = [&] {
        const char* start = p;
        while (p < end && isDigit(*p))
            ++p;
        return p > start;
    };
    // The rest of the timing line, and at least one blank line.
    blanks();
    if (!lineBreak())
        return false;
    int blankLines = 0;
    for (;;) {
        const char* lineStart = p;
        blanks();
        if (lineBreak()) {
            ++blankLines;
            continue;
        }
        // Goes back to the start of the first line with content, after blanks were tried on it.
        p = lineStart;
        break;
    }
    // A number directly under the timing line is subtitle text, so at least one blank line is
    // required.
    if (blankLines == 0)
        return false;
    // "N" alone on its line, then "h:m:s,ms -->".
    blanks();
    if (!number())
        return false;
    blanks();
    if (!lineBreak())
        return false;
    blanks();
    for (char separator : {':', ':', ','}) {
        if (!number() || p >= end || *p != separator)
            return false;
        ++p;
    }
    if (!number())
        return false;
    blanks();
    // After the timing line's time, a line end, a blank line, "2" and "00:00:05,000 -->" give
    // true; "Hello" in place of the 2 gives false.
    return end - p >= 3 && std::memcmp(p, "-->", 3) == 0;
}
