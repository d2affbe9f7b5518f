#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

// The rules of the workshop's re-encoding: the bitrate that fills a target size, the height
// that keeps the picture's proportions, the picture size adapted to a crop, and the texts of the
// crop and black bands given to mencoder's filters.
namespace ReencodeRules {

// The highest video bitrate the re-encoder offers, in kbit/s.
constexpr int kMaxBitrate = 3000;

// kbit/s of picture for a file of `sizeMB` megabytes lasting `seconds`, the sound's `audioKbps`
// taken away; between 0 and kMaxBitrate. Without a known duration there is none to offer: the
// user types the bitrate.
std::optional<int> bitrateForSize(qint64 sizeMB, qint64 seconds, int audioKbps);
// Below this the picture suffers: the sheet warns.
constexpr int kLowBitrate = 800;

// The height, a multiple of 16, whose proportion with `width` is the nearest to the source's
// among the multiple of 16 below width ÷ ratio and its two neighbours.
int heightFollowingRatio(const QSize& source, int width);
// A target side made smaller by the share of the source side that the crop takes away, rounded
// down to a multiple of 16.
int adaptedSide(int target, int cropped, int sourceSide);

// ",expand=0:-2b:0:b" for bands of b pixels above and below; "" for none.
QString blackBands(int band);
// "crop=w:h:left:top" of the source's picture.
QString cropFilter(const QSize& source, int left, int top, int right, int bottom);

// The picture's filters in the order mencoder and the player apply them: deinterlacing, crop,
// scaling to `dimensions` ("w:h"), then the bands; the encoding and its preview share it.
QString filterChain(bool deinterlace, const QString& crop, const QString& dimensions,
                    const QString& bands);
// A subtitle file burnt into the picture at `position` (0 top … 100 bottom).
QStringList subtitleOptions(const QString& srt, int position, const QString& characterSet);
// The character sets the sheet offers for a subtitle file, as the player names them.
QStringList subtitleCharacterSets();
bool isSubtitleCharacterSet(const QString& name);

// How the encoding and its preview read the source, so that both see the same film: an AVI
// through libavformat (mencoder's own AVI reader repeats the first frame of MPEG-4 films, and
// the two readers number the sound tracks differently), and AC3 decoded by liba52 first (the
// default decoder drops a DVD's sound after its first damaged frame).
QStringList sourceReading(const QString& source);
// "-aid" and the player's id of sound track `track` (from 1) of the source that `ffmpeg -i`
// described; nothing for a source with one track (the player takes it). Empty with `known`
// false when the source has no such track.
QStringList trackSelection(const QString& ffmpegOutput, int track, bool* known = nullptr);

} // namespace ReencodeRules
