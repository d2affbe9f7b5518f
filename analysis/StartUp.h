#pragma once

#include "platform/EnvironmentCheck.h"
#include "services/UpdateCheck.h"

#include <QObject>
#include <QStringList>

// The application's start-up, step by step, and the update check the user asks for. The windows
// do what each step announces (show the main window, the alerts); the order and the decisions are
// here.
class StartUp : public QObject
{
    Q_OBJECT
public:
    explicit StartUp(QObject* parent = nullptr);

    // 1 the subtitle editor; 3–5 the environment; 7 the help bubbles; recap folders left by jobs
    // that are gone; 11 the main window; 12 what is missing; 14 the update check (majAuto 0 only).
    void run();
    const QList<EnvironmentCheck::Missing>& missing() const { return m_missing; }

    // After the alert of what is missing: the installer starts and the application quits, or,
    // without an installer, the application stays open. True when the installer started.
    bool openInstaller();
    static QString installerProgram(); // beside the application, else on PATH; empty if none

    // The update check of the menu: the answer comes as updateAnswered().
    void checkForUpdate();
    struct Answer
    {
        QString messageKey;
        QString informativeText;
        bool offerUpdate = false;
    };
    static Answer answerFor(const UpdateCheck::Result& result);
    static bool checkAtStart(); // majAuto present and 0
    UpdateCheck& updateCheck() { return m_update; }

signals:
    void subtitleEditorChecked(bool available);
    void environmentChecked(const QStringList& missing);
    void helpBubblesRestored(bool on);
    void orphanRecapsRemoved(int count);
    void mainWindowWanted();
    void environmentIncomplete(const QStringList& missing);
    void updateCheckStarted();
    void newerVersionFound(const QString& lastVersion); // at start-up; nothing otherwise
    void updateAnswered(const StartUp::Answer& answer);
    void quitWanted();

private:
    void onUpdateChecked(const UpdateCheck::Result& result);

    UpdateCheck m_update;
    QList<EnvironmentCheck::Missing> m_missing;
    bool m_onDemand = false;
};

Q_DECLARE_METATYPE(StartUp::Answer)
