#pragma once

#include <QByteArray>
#include <functional>

// An AC3 track made of whole frames again. mencoder, copying a DVD's AC3 track, lines its sound
// up with the picture by dropping bytes, not frames: the frame it cut into cannot be decoded, and
// the track ends in a piece of a frame. The mender passes the stream through: a whole frame (its
// CRC right) as it is, a frame that was cut into replaced by the whole one before it (the same
// 32 ms again, so that every later frame keeps its time), bytes that are no frame and a piece of
// a frame at the end left out.
class Ac3Mender
{
public:
    using Writer = std::function<bool(const QByteArray& frame)>;
    explicit Ac3Mender(Writer write) : m_write(std::move(write)) {}

    // The stream's next bytes, in order; false once the writer has failed.
    bool add(const QByteArray& bytes);
    // The end of the stream.
    bool finish();

    int mended() const { return m_mended; } // frames replaced, and pieces left out
    qint64 frames() const { return m_frames; }

    // The size in bytes of the frame whose header starts `header` (at least 5 bytes), or 0 when
    // it is no AC3 frame header.
    static int frameSize(const char* header, int available);

private:
    bool process(bool atEnd);
    bool emitFrame(const QByteArray& frame);
    // Does a whole frame start there (its header, its length, its CRC)? Its size either way.
    bool wholeAt(int at, int* size) const;
    int nextWhole(int from) const;

    Writer m_write;
    QByteArray m_buffer;
    QByteArray m_last;
    int m_mended = 0;
    qint64 m_frames = 0;
    bool m_failed = false;
};
