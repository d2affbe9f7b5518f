#pragma once

#include <QString>

// The three shapes a DVD source takes: its VIDEO_TS folder, an image of the disc (.iso), or the
// drive that holds it. All three are read by tcprobe and by the players' "-dvd-device", and
// their analysis record has the type "VIDEO_TS" with the source itself as its path.
namespace DiscSource {

bool isImage(const QString& path);        // a regular file named *.iso, in any case
bool isDrive(const QString& path);        // a block device (/dev/sr0)
bool isImageOrDrive(const QString& path); // the disc as one whole, read through libdvdread
bool isDisc(const QString& path);         // a VIDEO_TS folder, an image or a drive

// An image or a drive holds its information files inside: the title's IFO, copied out by
// tcprobe into `folder`, for the players' subtitle palette. Empty when it could not be copied.
QString copyTitleIfo(const QString& disc, const QString& title, const QString& folder);

// The volume name a drive's disc was burnt with (ISO 9660), trimmed; empty when unreadable.
QString volumeLabel(const QString& drive);

} // namespace DiscSource
