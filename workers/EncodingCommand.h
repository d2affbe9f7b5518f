#pragma once

#include "workers/ChapterRange.h"

#include <QString>
#include <QVariantMap>

// The mencoder command line of one encoding pass, built from the task's two records as text, so
// that every rule can be checked without running anything.
struct EncodingCommandInput
{
    QVariantMap encodage;   // "encodage.plist"
    QVariantMap infoSource; // "infoSource.plist"
    QString pass;           // "only", "first" or "second"
    QString uid;            // the task's own uid
    QString mencoderPath;
    QString tasksFolder; // {storage}/tasks.bundle
    bool severalProcessors = false;
    bool noOpenDmlIndex = false;      // the openDML setting
    QString outputFile;               // the file the encoder writes
    QString vobsubBase;               // where an extracted VobSub pair goes, without its suffixes
    ChapterRange::Marks chapterMarks; // the title's chapter marks, for a range of chapters
    QString editListPath;             // where the range's edit list is written
    // The encoder makes the picture alone, every frame of it from the first (its sound is made
    // apart, see SoundApart, or added by a later member of the chain).
    bool pictureApart = false;
};

struct EncodingCommand
{
    QString command;
    QString workingFolder;         // the statistics folder of a two-pass encode; empty otherwise
    qint64 dureeSec = 0;           // seconds of material to encode: the reference of the progress
    bool needCreateRecap = false;  // this pass ends the encode and a recap is wanted
    bool needCreateRecap2 = false; // this pass starts the encode and a recap is wanted
    bool extractsSubtitles = false;
    bool endsWithTitle = false;          // a range of chapters to the title's end
    bool pictureStartsFrameLate = false; // the range's picture starts with its second frame
    QString editList; // to be written at the input's editListPath before the command runs
    // A value of the records that may not reach a command line: the reason, naming its key.
    // Nothing is to be run then.
    QString problem;
};

class EncodingCommandBuilder
{
public:
    static EncodingCommand build(const EncodingCommandInput& input);
    // "hh:mm:ss" as the encoder's -endpos takes it.
    static QString secondesToMencoderFormat(qint64 seconds);
};
