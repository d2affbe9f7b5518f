#pragma once

#include "analysis/EncodeSettings.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <memory>

class AnalyseFile;
class QLockFile;
class ToolRun;
struct Notification;

// The main window's analysis of a source, as logic: accepting a path, the two stages, the
// failure paths and the cancel, the duration and the output name. Its results are data with
// change signals; the main window and the headless front end bind to them.
//
// The records of the analysis ("enc/tmp/info.plist", "chaptersTimes.plist", "screen.jpg") are
// written for whoever reads them, but this controller answers from what it holds in memory: two
// programs sharing the scratch folder never mix their discs. Only one analysis of a store runs
// at a time (a lock file beside the queue's); a second one waits for the first and says so.
class TevanorControl : public QObject
{
    Q_OBJECT
public:
    enum class Acceptance
    {
        Started,
        Refused,    // a beep: not a source
        MissingIfo, // alert TevanorControl58 / 59
        Encrypted,  // alert TevanorControl81 / 82
        Busy        // an analysis is running: a beep
    };

    explicit TevanorControl(QObject* parent = nullptr);
    ~TevanorControl() override;

    // Accepts a VIDEO_TS folder, a folder holding one, or a ".vob"/".VOB" file, and starts.
    Acceptance analyseFile(const QString& path);
    void changeAngle(int title); // another title of the same disc
    void cancelAnalyseNow();
    void setDuree(int hours, int minutes, int seconds);
    // The file chosen in the save dialog: kept without its extension as the encode's destination
    // and remembered for the next time.
    void setDestination(const QString& chosenPath);
    QString destination() const { return m_destination; }
    void reinitSourceFile();

    bool analyseInProgress() const { return m_analyseInProgress; }
    // Waiting for another program's analysis to end: who holds it, else empty.
    QString waitingFor() const { return m_waitingFor; }
    QVariantMap sourceRecord() const { return m_record; }
    // A front end that will detect the borders asks for it before the analysis: the player's
    // detection then runs beside the picture probe, and its output is kept (null when none ran).
    void setDetectsBorders(bool detects) { m_detectsBorders = detects; }
    QString bordersReport() const { return m_bordersReport; }
    // A front end that shows no picture and makes no job (the terminal's analysis) asks for none:
    // the picture probe then decodes its frames without writing them as stills.
    void setTakesStill(bool takes) { m_takesStill = takes; }
    QStringList titleMenu() const { return m_titleMenu; }
    QStringList angleMenu() const { return m_angleMenu; }
    // The length of every title of the disc, as its first analysis found them.
    QStringList titleTimes() const { return m_dureeAngle; }
    QStringList audioMenu() const { return m_audioMenu; }
    QStringList subtitleMenu() const { return m_subtitleMenu; }
    int selectedTitle() const { return m_selectedTitle; }
    int selectedAudio() const { return m_selectedAudio; }
    int selectedSubtitle() const { return m_selectedSubtitle; }
    int chapterCount() const { return m_chapterCount; }
    QStringList chapterTimes() const { return m_chapterTimes; }
    QString palette() const { return m_palette; }
    // The source's still picture (JPEG), as this analysis took it.
    QByteArray still() const { return m_still; }
    QString screenPath() const;
    // What the analysis found, as the settings and the jobs take it.
    SourceDescription source() const;
    QString pictureProbeOutput() const { return m_pictureText; }
    // The last words of the player that read the picture, for a failure's message.
    QString lastProgramLine() const;

    static QString sourceRecordPath();
    static QString lockPath();

signals:
    void analysisStarted();
    void analysisChanged();
    // Another program analyses a source: this one starts when that one ends. `holder` names it.
    void analysisWaiting(const QString& holder);
    // The analysis ended well; the duration is known, or the sheet is asked for.
    void analysisFinished();
    void durationSheetRequested();
    void saveDialogRequested();
    // It failed: the alert to show; a DVD offers to try again.
    void analysisFailed(const QString& messageKey, const QString& informativeKey,
                        bool retryOffered);
    void alertRequested(const QString& messageKey, const QString& informativeKey);
    void beepRequested();

private:
    void debutAnalyse(const QString& path, int title);
    bool takeLock();
    void releaseLock();
    void startFirstStage();
    void recupDuree(const Notification& n);
    void analyseEtape2(quint64 generation);
    bool stillCurrent(quint64 generation) const;
    bool writeRecord();
    void waitForChapters(quint64 generation);
    // Until `probe` ends, `limitMs` pass or the analysis is no longer current; a probe still
    // running then is stopped, what it printed delivered.
    void waitForProbe(ToolRun& probe, qint64 limitMs, quint64 generation);
    void cancelAnalyse(const QString& path);
    void failWithUnwritableRecord();
    void finAnalyse();
    void selectPisteFollowingPrefs();
    void deleteStillFrames();
    QString findPalette(const QString& videoTs, const QString& title) const;

    AnalyseFile* m_analyser;
    std::unique_ptr<QLockFile> m_lock;
    QTimer m_lockRetry;
    QString m_waitingFor;
    quint64 m_generation = 0;
    bool m_analyseInProgress = false;
    bool m_onPeutContinuer = true;
    bool m_chaptersRead = false;
    QString m_path;
    int m_title = 0;
    QVariantMap m_record;
    QStringList m_chapterTimes;
    QByteArray m_still;
    QStringList m_dureeAngle;
    QStringList m_titleMenu;
    QStringList m_angleMenu;
    QStringList m_audioMenu;
    QStringList m_subtitleMenu;
    int m_selectedTitle = -1;
    int m_selectedAudio = -1;
    int m_selectedSubtitle = -1;
    int m_chapterCount = 0;
    QString m_palette;
    QString m_pictureText;
    QString m_bordersReport;
    bool m_detectsBorders = false;
    bool m_takesStill = true;
    QString m_destination;
};
