#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The choices of the main window for one encode, by the names of its controls. Indices are the
// positions of the chosen menu items, from 0.
struct EncodeSettings
{
    enum class Audio
    {
        Encode,
        Copy,
        None
    };
    enum class Subtitles
    {
        None,
        Burn,
        Extract
    };
    enum class What
    {
        Whole,
        Time,
        Chapters
    };

    // Video
    int videoCodec = 2; // DivX 3, DivX 4, XviD, H.264
    int qvPopup = 1;
    int passpopup = 0; // one pass, two passes
    bool sizeCheck = true;
    int sizeMaxiFile = 700; // MB
    int videoDeb = 0;       // kbit/s
    int ratioIndex = 1;     // 4/3, 16/9, 2.35:1, free
    int largeur = 640;
    int hauteur = 352;
    bool checkAdapt = false;
    bool deinterlace = false;
    bool reducBruit = false;
    bool unsharp = false;
    double unsharpValue = 1.5;
    bool checkFramerate = false;
    QString framerate;
    bool changeFourcc = false;
    QString fourccCode = QStringLiteral("DIVX");
    bool make2Chunks = false;
    bool createRecapFile = false;
    bool optimizeForBipro = false;
    bool reinitButton = false;
    QString destination; // without extension
    int angleIndex = 0;  // the camera angle menu
    QString angleTitle = QStringLiteral("1");

    // Crop margins, source pixels, even
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;

    // Audio
    Audio audio = Audio::Encode;
    int acodec = 0; // MP3, AC3
    int abitrate = 128;
    int acanaux = 0;
    int adebit = 0;
    int again = 0;
    QString audioTrack; // the title of the chosen track ("1-French (ac3)")
    bool secondTrack = false;
    QString secondTrackTitle;
    bool eachChapter = false; // audio-only job: one file per chapter

    // Subtitles
    Subtitles subtitles = Subtitles::None;
    bool subtitlesFromSrt = false;
    QString subtitleTrack; // "0 - English"
    QString palette;
    bool forceOnly = false;
    bool lisser = false;
    QString srtFile;

    // What to encode
    What what = What::Whole;
    int firstChapter = 1;
    int lastChapter = 1;
    qint64 timeSeconds = 0;
};

// What the analysis told of the source.
struct SourceDescription
{
    QVariantMap record;       // "enc/tmp/info.plist"
    QStringList chapterTimes; // "hh:mm:ss" of each chapter
    QStringList audioMenu;
    QStringList subtitleMenu;
    QByteArray still; // the source's picture (JPEG), as the analysis took it
    QString palette;  // the IFO file of the subtitle colours the analysis found
    // The tracks the analysis chose (the preferred languages), as indices of the menus.
    int selectedAudio = 0;
    int selectedSubtitle = 0;
    int chapterCount = 0;
    bool loaded() const { return !record.value(QStringLiteral("path")).toString().isEmpty(); }
    qint64 durationSeconds() const;
    bool durationKnown() const;
    bool isDvd() const
    {
        return record.value(QStringLiteral("type")).toString() == QLatin1String("VIDEO_TS");
    }
    double frameRate() const; // 0 when unknown
};
