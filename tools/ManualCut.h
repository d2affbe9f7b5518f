#pragma once

#include <QString>
#include <optional>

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
// The picture of the film at `seconds`, drawn by the player into the private folder; empty when
// it gave none.
QString frameAt(const QString& file, double seconds);

} // namespace ManualCut
