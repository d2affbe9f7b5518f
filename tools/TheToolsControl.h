#pragma once

#include "tools/MediaFacts.h"
#include "tools/Workshop.h"

#include <QMap>
#include <QObject>
#include <QSize>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

class ToolRun;

// The tools as logic: what each panel holds (its files, its destination, what the inspection of
// its file found), when its Create may queue a task, and the task it queues. The tools window
// shows and edits this; `tevanor3-cli tools` drives the very same object.
class TheToolsControl : public QObject
{
    Q_OBJECT
public:
    explicit TheToolsControl(QObject* parent = nullptr);
    ~TheToolsControl() override;

    // The headless front end chooses without changing what the window remembers.
    void setRemembersChoices(bool on) { m_remembers = on; }

    // A task queued, or why not (empty when the only answer is a beep).
    struct Result
    {
        bool created = false;
        QString uid;
        QString reason;
        bool secondTaken = false; // another task was made in this very second
    };

    // Where results go: a remembered folder when it still exists, else the desktop's own.
    static QString folderSetting(const QString& key, const QString& fallback);
    static QString moviesFolder();
    // A remembered output file whose folder exists, else the suggested name in the movies folder.
    static QString joinOutputSetting(const QString& key, const QString& nameKey);

    // Files accepted by a panel, by their extension (either case).
    enum class Panel
    {
        Cut,
        JoinAvi,
        JoinVob,
        Repair,
        Sound,
        MuxVideo,
        MuxAudio,
        Ogm
    };
    static bool accepts(Panel panel, const QString& path);

    // --- Cut ---
    struct CutFile
    {
        QString path;
        QString name;
        QString duree = QStringLiteral("--:--:--");
        QString dim = QStringLiteral("--- x ---");
        QString rate = QStringLiteral("-- fps");
        QString sizeText;
        double sizeMiB = -1;
        double fps = 0;
        qint64 seconds = -1;
        bool inspecting = false;
    };
    const CutFile& cutFile() const { return m_cut; }
    void inspectCutFile(const QString& path); // ends with cutFileChanged and inspectionFinished
    QString cutFolder() const;
    void setCutFolder(const QString& folder);
    QString mark() const { return m_mark; }
    void setMark(const QString& hhmmss); // false-free: an unreadable text reads "00:00:00"
    bool readyToCut(bool atTime, int sizeMb) const;
    // The cut point's other sources: the middle, a typed time, a place in the film. Each beeps
    // (false) while no file is inspected; a typed time beyond the film is refused too.
    bool setMarkMiddle();
    bool setMarkTyped(int hours, int minutes, int seconds);
    bool setMarkAt(double seconds);
    bool cutFileReady() const { return !m_cut.path.isEmpty() && !m_cut.inspecting; }
    Result createCutTask(bool atTime, bool precisely, int sizeMb);
    // The size presets: a whole number of MB, "0.5" for half the file, else millions of bytes.
    int presetSize(const QString& title, double currentValue) const;

    // --- Join AVI / VOB ---
    const QStringList& joinList(bool vob) const { return vob ? m_vobs : m_avis; }
    // Appends the accepted files in order; returns how many were refused (one beep each).
    int addToJoin(bool vob, const QStringList& paths);
    bool removeFromJoin(bool vob, int row);
    void sortJoin(bool vob);
    QString joinOutput(bool vob) const;
    void setJoinOutput(bool vob, const QString& file);
    bool readyToJoin(bool vob) const { return joinList(vob).size() > 1; }
    // `byCat`: the first column of the AVI join's choice ("jointask2"), else "jointask".
    Result createJoinTask(bool byCat, bool deleteInputs);
    Result createJoinVobTask(bool deleteInputs);

    // --- Workshop tasks (the file is the workshop's) ---
    QString workshopFolder() const;
    void setWorkshopFolder(const QString& folder);
    // Rebuilt by stream copy ("AVIWTasks1"), or its picture alone ("AVIWTasks2").
    Result createRebuildTask(const Workshop::File& file, bool videoOnly);
    // The sound of track `track` (from 1) re-encoded to MP3 ("AVIWTasks3").
    Result createReencAudioTask(const Workshop::File& file, int track, int bitrate, int gain,
                                bool mono);
    // Track `track` (from 1) copied out as it is ("extractOnlyAudio"), with the extension its
    // format asks for.
    Result createExtractAudioTask(const Workshop::File& file, int track);
    // Track `track` (from 1) encoded to MP3 at `bitrate` kbit/s, its volume raised by `gain`
    // steps of 4 dB ("audioonlytask").
    Result createExtractAndEncodeAudioTask(const Workshop::File& file, int track, int bitrate,
                                           int gain, bool mono);
    // The whole film re-encoded ("reencAviMpgFiles"): one task, or {uid} and {uid}2 for two
    // passes.
    struct Reencode
    {
        int bitrate = 0; // kbit/s of picture
        int codec = 2;   // 0 MS-MPEG4, 1 MPEG-4 (lavc), 2 XviD, 3 H.264
        bool twoPasses = false;
        QSize size; // of the new picture
        int band = 0;
        bool deinterlace = false;
        int cropLeft = 0, cropTop = 0, cropRight = 0, cropBottom = 0;
        QString srt;     // burnt in when set
        int subPos = 90; // 0 top … 100 bottom
        QString subEnc = QStringLiteral("UTF-8");
        int audio = 0; // 0 re-encoded to MP3, 1 copied, 2 none
        int track = 1;
        int audioBitrate = 128;
        int channels = 0; // 0 stereo, 1 joint stereo, 2 mono
        int gain = 0;
        // Crop and black bands exclude each other: the crop wins.
        bool cropped() const
        {
            return cropLeft > 0 || cropTop > 0 || cropRight > 0 || cropBottom > 0;
        }
    };
    Result createReencodeTask(const Workshop::File& file, Reencode r);
    // The player's arguments that show the film as `r` would make it: the same filters, sound
    // track and subtitles. Empty when the choices cannot be shown (a crop leaving no picture).
    static QStringList reencodePreviewArguments(const Workshop::File& file, const Reencode& r);

    // --- Repair ---
    QString repairFile() const { return m_repairFile; }
    bool setRepairFile(const QString& path);
    QString repairFolder() const;
    void setRepairFolder(const QString& folder);
    Result createRepairTask(bool fromFiveSeconds);

    // --- Sound ---
    struct SoundFile
    {
        QString path;
        QString name;
        QString duree = QStringLiteral("--:--:--");
        QString freq = QStringLiteral("--");
        QString debit = QStringLiteral("--");
        bool inspecting = false;
    };
    const SoundFile& soundFile() const { return m_sound; }
    void inspectSoundFile(const QString& path);
    QString soundFolder() const;
    void setSoundFolder(const QString& folder);
    static QStringList soundBitrates(); // kb/s
    static QStringList soundRates();    // Hz
    Result createSoundTask(bool ac3, bool mono, int bitrate, int rate);

    // --- Add a track ---
    QString muxVideo() const { return m_muxVideo; }
    QString muxAudio() const { return m_muxAudio; }
    bool setMuxVideo(const QString& path);
    bool setMuxAudio(const QString& path);
    QString muxFolder() const;
    void setMuxFolder(const QString& folder);
    Result createMuxTask();

    // --- OGM ---
    QString ogmFile() const { return m_ogmFile; }
    bool setOgmFile(const QString& path);
    QString ogmFolder() const;
    void setOgmFolder(const QString& folder);
    Result createOgmTask(bool video, bool audio, bool subtitles);

signals:
    void cutFileChanged();
    void soundFileChanged();
    void joinListChanged(bool vob);
    void inspectionFinished();
    void beepRequested();
    void taskQueued(const QString& uid);

private:
    Result queue(const QString& type, const QString& title, const QString& statusKey,
                 const QString& recordName, const QVariantMap& record);
    Result queue(const QString& type, const QString& title, const QString& statusKey,
                 const QMap<QString, QVariantMap>& records);
    // One task of a chain: its kind, title, status and records.
    struct Member
    {
        QString type;
        QString title;
        QString statusKey;
        QMap<QString, QVariantMap> records;
    };
    // The members as {uid}, {uid}2 … all written before any is announced.
    Result queueChain(const QList<Member>& members);
    Result refuse(const QString& reason = {});
    void onCutProbed(const QString& output);
    void onCutInspected(const QString& avifixOutput);
    void onSoundInspected(const QString& output);
    // The cut and sound panels each inspect in the background, one run at a time.
    void runInBackground(std::unique_ptr<ToolRun>& slot, const QString& program,
                         const QStringList& arguments, bool withErrors,
                         std::function<void(const QString&)> done);

    CutFile m_cut;
    SoundFile m_sound;
    QString m_cutFolder;
    QString m_mark = QStringLiteral("00:00:00");
    QStringList m_avis;
    QStringList m_vobs;
    QString m_aviOutput;
    QString m_vobOutput;
    QString m_repairFile;
    QString m_repairFolder;
    QString m_soundFolder;
    QString m_muxVideo;
    QString m_muxAudio;
    QString m_muxFolder;
    QString m_ogmFile;
    QString m_ogmFolder;
    QString m_workshopFolder;
    void remember(const QString& key, const QString& value);

    bool m_remembers = true;
    std::unique_ptr<ToolRun> m_cutRun;
    std::unique_ptr<ToolRun> m_soundRun;
};
