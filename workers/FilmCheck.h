#pragma once

#include <QString>
#include <QStringList>

// What a step's finished film holds, read back before it is called finished: programs exit 0 on
// films that are plainly wrong (a sound decoder that gave up after its first frame, a track that
// named no stream), so the film itself is asked.
namespace FilmCheck {

struct Expected
{
    bool picture = true;
    int soundTracks = 0; // how many the step was asked to write
    // The film the step read, to tell a sound that was already short there from one the step
    // cut short; none when the step has no single source.
    QString source;
    int sourceTrack = 0; // the source's sound track (from 1) that became the film's first
    // For a sound without picture: how long it should last (0: as long as the source's picture).
    double seconds = 0;
};

// The localised reason why the film at `path` is not what was expected: no picture, fewer sound
// tracks, or a sound that stops long before its picture does (while the source's did not).
// Empty when the film is right, and when it cannot be read as media at all: the step's own
// checks of its file speak for that.
QString problem(const QString& path, const Expected& expected);

// A sound far shorter than its picture: more than a second and a tenth of it missing.
bool soundCutShort(double soundSeconds, double pictureSeconds);

// Whether the film is what was planned for it: a picture that lasts far more or less than the
// length that was to be encoded (a source whose length was misread), or a picture far from the
// size its bitrate gives (a still that needs far less, an encoder that cannot go that low). The
// film itself is right and is kept; the localised remark says to the user what missed. Empty when
// the film is within a tenth of its size and its length, or cannot be read.
QString missedPlan(const QString& path, int videoKbps, double seconds);

// mencoder writes into the film's header the aspect its filters guessed (the DVD's 16:9 of the
// picture before it was cropped and scaled, or a rounding of it): players built on FFmpeg take
// it and show the picture too narrow. Our pictures are made of square pixels: the header is
// mended to say so. The localised reason when that could not be done; empty when it was.
QString declareSquarePixels(const QString& avi);

// A copied AC3 track that mencoder cut into (see Ac3Mender) is made of whole frames again, and
// the film written anew with it beside its picture, under the same name. The localised reason
// when that could not be done; empty when it was, or when there was nothing to mend.
QString mendCopiedAc3(const QString& avi);

// ffmpeg's options that write an AVI of about `bytes` (the output's name follows them).
QStringList aviWriterOptions(qint64 bytes);

// How far a sound may run on past the end of its picture: a frame.
constexpr double kSoundPastPicture = 0.04;
// How far it may run on and still be cut: the few frames the player leaves out of a title's end.
constexpr double kLongestSoundTail = 0.5;

// The player ends a title's picture a frame or two before its sound: a film that ends with the
// title would go on sounding over nothing. Its sound is cut where its picture ends and the film
// written anew under the same name. The localised reason when that could not be done, or when the
// sound runs on far longer than such a tail (left as it is); empty when it was cut, or already
// ended with the picture.
QString endSoundWithPicture(const QString& avi);

} // namespace FilmCheck
