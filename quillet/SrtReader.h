#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// A buffered reader of an SRT file with the few operations the converter needs: scanner-like
// reads of integers and separators, lines read in pieces of at most 1023 bytes, and a look at
// the next lines without consuming them. Memory stays the size of its buffer whatever the file.
class SrtReader
{
public:
    explicit SrtReader(std::FILE* file);

    void skipByteOrderMark();
    // Skips white space; true when only white space was left before the end.
    bool skipSpaceToEnd();
    void skipSpace();
    void skipBlanks(); // spaces and tabs only
    bool readInt(long long& value);
    bool readLiteral(const char* text);
    bool readLineBreak(); // one LF, CRLF or CR
    // Reads up to 1023 bytes, through the next line feed when it comes first. False at the end.
    bool readLinePiece(std::string& piece, bool& endedLine);
    // Is the rest of the current line blank, and does a block header (a number alone on its
    // line, then a timing line) follow the blank lines? Looks ahead without consuming.
    bool blankLinesThenBlockHeader();

private:
    int peek();
    int get();
    bool ensure(std::size_t count); // at least `count` bytes buffered, unless the file ends

    std::FILE* m_file;
    std::string m_buffer;
    std::size_t m_pos = 0;
    bool m_eof = false;
};
