#pragma once

#include <QString>
#include <QStringList>

// Readers of what the probes of a source print, as free functions: text in, values out.
namespace SourceProbe {

// ffmpeg -i on a VOB: "  Duration: 00:02:00.04, start: …". Two characters at +0, +3, +6 after
// the marker; more than 50 hours, or no marker, is "--:--:--".
QString vobDuration(const QString& ffmpegOutput);

// One tcprobe report: "DVD title 1/3: 4 chapter(s), 1 angle(s), title set 1",
// "title playback time: 00:02:00", "[Chapter 02] 00:00:30.000".
struct TitleReport
{
    int titleCount = -1;       // from "DVD title 1/"; -1 when missing
    QString duration;          // "hh:mm:ss", or "--:--:--"
    QString angleCount;        // the character before " angle(s)"; empty when missing
    QStringList chapterStarts; // "hh:mm:ss" of each chapter
    // kbit/s of each sound stream in "audio N: …, 448 kbit/s" order; "0" where not said
    QStringList audioKbps;
};
TitleReport tcprobeReport(const QString& report);
// "tcprobe -T all": one report per title, each starting at its "DVD title N/M" line; the first
// carries the title count.
QList<TitleReport> tcprobeTitles(const QString& report);

// The first title with the longest duration (from 1); 0 when none reads as a duration.
int longestTitle(const QStringList& durations);

// The picture probe (mplayer -v -identify -vo jpeg, or -vo null when no still is taken):
//   "VO: [jpeg] 720x576 => 1024x576 …" (or "VO: [null] …"), "[V] … fps:25.000 …", "Movie-Aspect
//   is 1.78:1", "ID_DVD_TITLE_1_CHAPTERS=4" (or the older "… 12 chapters in this DVD title.").
struct PictureReport
{
    bool ok = false;    // both "VO: [jpeg] " (or "[null]") and "fps:" were printed
    QString dimensions; // "720x576 (PAL)", "720x480 (NTSC)", or "%dx%d"
    QString framerate;  // "25.00 fps"
    QString ratio;      // "16:9" or "4:3"
    int chapterCount = 0;
};
PictureReport pictureReport(const QString& text, int title);
// Whether a frame reached the player's output (five megabytes into a short title none does).
bool framesWereShown(const QString& text);

// The audio and subtitle tracks of a DVD title, from the picture probe's
// "audio stream: 0 format: ac3 (stereo) language: fr aid: 128." and
// "subtitle ( sid ): 0 language: en" lines, and the audio probe's "==> Found audio stream: 128".
struct Tracks
{
    QStringList audioMenu;    // "1-French (ac3)", in order of track number, no two with one number
    QStringList audioRecord;  // every track title, in line order
    QStringList subtitleMenu; // "0 - English"; the "none" text when there is no subtitle
};
Tracks dvdTracks(const QString& pictureText, const QString& audioProbeText);
Tracks vobTracks(const QString& pictureText);

// What the user reads for an audio title: the title itself for AC3 and DTS ("1-French (ac3)");
// for the MPEG and LPCM tracks, whose titles carry the player's raw id and no format
// ("-127-German (inc)": the id counts on the command line), their rank and kind
// ("1-German (MPEG)"). The records keep the title.
QString trackLabel(const QString& title);
QStringList trackLabels(const QStringList& titles);

// The localised name of a two-letter language code; an unknown code stays as it is.
QString languageName(const QString& code);

// The automatic choice: the index of the first audio title holding the language and not "dts",
// and of the first subtitle title holding the language (case-insensitive); -1 when none.
int chooseAudio(const QStringList& audioMenu, const QString& language);
int chooseSubtitle(const QStringList& subtitleMenu, const QString& language);

} // namespace SourceProbe
