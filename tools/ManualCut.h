#pragma once

#include <QString>
#include <functional>
#include <optional>

class QObject;

// The ways to set the cut point of the cut panel: the middle of the file, a typed time, or a
// place found by scrubbing through the film, whose frame the player draws into the private
// folder.
namespace ManualCut {

// "hh:mm:ss" of half the duration (whole seconds, rounded down).
QString middle(const QString& duree);
// The typed time as the marker, when it lies within the duration.
std::optional<QString> typed(int hours, int minutes, int seconds, const QString& duree);
// The marker of frame `n` at `fps` frames per second; a rate that is not positive, or a frame
// rate below one, does not divide by zero: the seconds are those of the frame at that rate.
QString markerFromFrame(qint64 n, double fps);
// The marker at `seconds` into the film (whole seconds).
QString markerAt(double seconds);
// Can a film of this length be scrubbed? (At least one whole second.)
bool scrubbable(double durationSeconds);
// Draws the picture of the film at `seconds` into the private folder, in the background; `done`
// gets its path, empty when the player gave none. The drawing belongs to `owner` and ends with it.
void drawFrameAt(const QString& file, double seconds, QObject* owner,
                 std::function<void(const QString&)> done);

} // namespace ManualCut
