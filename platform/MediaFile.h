#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// What libavformat tells of a media file without decoding it.
class MediaFile
{
public:
    struct Description
    {
        double duration = 0; // seconds, the longest stream
        QStringList streams; // "video mpeg4 704x432", "audio ac3 48000 Hz 2 ch" …
        QList<double> streamDurations;
    };
    static std::optional<Description> describe(const QString& path);

    // What one stream really holds, from the headers of its packets (nothing is decoded): the
    // time its first packet starts and its last one ends, how many packets and bytes.
    struct Span
    {
        QString type; // "video", "audio" or "other"
        QString codec;
        double start = -1;
        double end = 0;
        qint64 packets = 0;
        qint64 bytes = 0;
        int sampleRate = 0;
        int channels = 0;
        int width = 0;
        int height = 0;
        bool secondIsKey = false; // its second packet starts a group of pictures
        double seconds() const { return start < 0 ? 0 : end - start; }
    };
    // Every stream in file order; none when the file cannot be read as media. The file is read
    // through once: for an output just written, it is still in the page cache.
    static std::optional<QList<Span>> spans(const QString& path);
    // The span of the file's first picture stream that holds a packet; none when it has none.
    static std::optional<Span> pictureSpan(const QString& path);

    // How long the file's picture plays (its sound where it has none): the sum of its runs of
    // timestamps. A VOB that holds several titles or cells starts its clock again at each, and the
    // duration its header gives is one run's. None when nothing in it carries a time.
    static std::optional<double> playingSeconds(const QString& path);

    // The bytes of the file's first sound stream, as its packets hold them, handed over in order
    // (false from `data` stops the reading); `codec` gets its codec's name. False when the file
    // cannot be read as media or has no sound, or when its codec is not `onlyCodec` (when given):
    // nothing is read then.
    static bool readFirstSound(const QString& path, QString* codec,
                               const std::function<bool(const QByteArray&)>& data,
                               const QString& onlyCodec = {});
};
