#pragma once

#include <QList>
#include <QString>

// A range of a DVD title's chapters, as mencoder must be told to take it whole and in step.
//
// "-chapter A-B" alone ends the film when the sound of chapter B runs out (a DVD carries the
// last fraction of a second of a chapter's sound in the next one's packets: 19 frames lost), and
// starts with the sound that came before chapter A's picture (a quarter of a second of the
// chapter before, late for the whole film) and with the frames that lead into its first picture.
// So the range is read to the end of the next chapter and cut at its own length, and what comes
// before chapter A's mark is skipped, frame by frame, by an edit list.
namespace ChapterRange {

struct Marks
{
    QList<qint64> startsMs; // where each chapter starts, in ms from the title's start
    qint64 titleMs = 0;     // the title's length
    bool isValid() const { return !startsMs.isEmpty() && titleMs > 0; }
};

// tcprobe's report of one title: "title playback time: 00:02:00  120.000 s" and
// "[Chapter 02] 00:00:30.000" lines.
Marks parse(const QString& report);
// The marks of `title` on the disc in `folder`; invalid when tcprobe cannot tell them.
Marks read(const QString& folder, int title);

struct Range
{
    QString options;  // " -chapter A-C -endpos S.mmm"
    QString editList; // the edit list's text, empty when the range starts with the title
    qint64 lengthMs = 0;
    bool endsWithTitle = false;   // its sound runs on past its picture (see endSoundWithPicture)
    bool startsFrameLate = false; // its picture starts with the first chapter's second frame
};
// Chapters `first` to `last` (from 1); an empty `options` when the marks do not hold them.
Range range(const Marks& marks, int first, int last);
// The same range for a picture made without its sound (its sound is cut apart by its own times):
// the player's chapters and the range's length. From the title's start, a seek to it: without
// one, the player decodes a first picture of half its data, one frame too many (which it also
// does from a chapter's start, where no seek lands exactly: that picture goes afterwards, see
// SoundApart). Where it could not go (`editList`: the codec's frames refer across it), an edit
// list skips it instead, and with it the chapter's first frame: the picture starts a frame late.
Range pictureRange(const Marks& marks, int first, int last, bool editList = false);
// "-endpos" for a picture of `ms` that starts with a seek: the player ends after the picture at
// its end position, so the end given is a little before it.
QString lengthBeforeEnd(qint64 ms);
// Writes the edit list of a range at `path`; false when it could not be written whole.
bool writeEditList(const QString& path, const QString& text);
// The options that apply an edit list written at `path`.
QString editListOptions(const QString& path);

} // namespace ChapterRange
