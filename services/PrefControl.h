#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The preferences: every control writes its setting at once and announces the changes that other
// parts must follow. The one delicate change, moving the task store to another folder, is made
// in an order that loses nothing until the user has chosen, confirmed, and the new folder is
// known to work.
class PrefControl : public QObject
{
    Q_OBJECT
public:
    explicit PrefControl(QObject* parent = nullptr);
    ~PrefControl() override;

    // General
    void setDestinationEvent(int row);
    void setDimAuto(int row); // posts "dimensionManuelle" (row 2) or "dimensionAudo"
    void setAfterEncoding(int row);
    void setAfterTask(bool on);
    void setDesktopNotices(bool on);
    void setSoundBulle(bool on);
    void setDelaiBulle(int index);
    static QStringList delayMenu(); // index n: n seconds; 0: half a second
    void setOpenDML(bool on);
    void setCloseManager(bool on);

    // Tasks
    void setEventTasksManager(int row);     // row 2 enables the opacity
    void setOpacityTasksManager(int value); // slider 0–100, stored as "%.2f" of value / 100
    static int opacitySliderValue();        // the stored opacity, or the slider's maximum
    static QString opacityText(int value);  // "35 %"
    void setSupprGreenNow(bool on);
    void setAutolaunchTasks(bool on);
    // Two tasks at once on a machine with one processor: stored, and a warning is asked for.
    void setMaxLaunchedTasks(int index);

    // Preview
    enum class PlayerChoice
    {
        Accepted,
        WrongProgram, // not a player we can drive: back to the inside player
        Cancelled     // no file chosen: back to the inside player
    };
    // Row 0 the inside player; 1 a player of the mplayer family ("mplayer", "mpv"); 2 VLC.
    PlayerChoice choosePlayer(int row, const QString& program);
    static bool acceptsPlayer(int row, const QString& program);
    void setGenerIndex(bool on);

    // Icons
    static QStringList iconSets();             // "matrix_", "shrek_", "blondin_", "pulp_"
    void chooseIconSet(const QString& prefix); // empty: the standard icons
    // The application's icon file, resting or busy, of the chosen set.
    static QString applicationIcon(bool busy);
    void setNewIcone(bool doNotMark);

    // Languages
    static QStringList languageMenu();
    void setAutoLanguageSelection(bool off);
    void setAutoLanguageAudio(const QString& language);
    void setAutoLanguageSub(const QString& language);

    // Updates
    void setMajAuto(int column);

    // Storage: 0 the support folder, 1 a folder of the user's.
    struct Storage
    {
        int row = 0;
        QString path;
    };
    static Storage storage();
    enum class Move
    {
        Done,
        TaskRunning,
        Cancelled,
        NotWritable,
        InsideStorage,
        CreationFailed
    };
    // First step of a change: may the store move now? (no task runs, here or in another program)
    bool canMove();
    // Is this folder a place the store can move to?
    static Move checkTarget(const QString& folder);
    // The move itself, once the folder is chosen and the user has confirmed: the new bundles
    // are made first, then every task is deleted and the old bundles go, then the settings
    // point at the new folder and the queue takes its lock there.
    Move moveStorage(int row, const QString& folder, QString* error = nullptr);
    static QString reason(Move move, const QString& folder);

signals:
    void opacityEnabledChanged(bool enabled);
    void oneProcessorWarning();

private:
    int m_answer = -1;
};
