#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>

class AnalyseFile;
struct Notification;

// The main window's analysis of a source, as logic: accepting a path, the two stages, the
// failure paths and the cancel, the duration and the output name. Its results are data with
// change signals; the main window and the headless front end bind to them.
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
    QVariantMap sourceRecord() const;
    QStringList titleMenu() const { return m_titleMenu; }
    QStringList angleMenu() const { return m_angleMenu; }
    QStringList audioMenu() const { return m_audioMenu; }
    QStringList subtitleMenu() const { return m_subtitleMenu; }
    int selectedTitle() const { return m_selectedTitle; }
    int selectedAudio() const { return m_selectedAudio; }
    int selectedSubtitle() const { return m_selectedSubtitle; }
    int chapterCount() const { return m_chapterCount; }
    QStringList chapterTimes() const;
    QString palette() const { return m_palette; }
    QString screenPath() const;
    QString pictureProbeOutput() const { return m_pictureText; }

    static QString sourceRecordPath();

signals:
    void analysisStarted();
    void analysisChanged();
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
    void recupDuree(const Notification& n);
    void analyseEtape2();
    void cancelAnalyse(const QString& path);
    void finAnalyse();
    void selectPisteFollowingPrefs();
    void deleteStillFrames();
    QString findPalette(const QString& videoTs, const QString& title) const;

    AnalyseFile* m_analyser;
    bool m_analyseInProgress = false;
    bool m_onPeutContinuer = true;
    QString m_path;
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
    QString m_destination;
};
