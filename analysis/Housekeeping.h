#pragma once

#include <QString>
#include <QStringList>

struct SourceDescription;

// The small commands of the main window's menus: the manual, the help bubbles' switch, the
// subtitle editor, and removing the application's files from this account.
class Housekeeping
{
public:
    static QString manualFile(); // {resources}/manual/index.html
    static bool manualExists();

    // The help bubbles: the setting, and the key of the menu item's title for that state.
    static bool helpBubblesOn();
    static QString helpBubblesMenuKey();
    static bool toggleHelpBubbles(); // the new state

    // The subtitle editor "velmora", when installed: it opens DVD folders only.
    static QString subtitleEditor();
    static bool canOpenInSubtitleEditor(const SourceDescription& source);

    enum class Uninstall
    {
        Done,
        RefusedTaskRunning,
        Failed
    };
    // The folders and files the application made for this account: the task and recap stores of
    // a chosen storage folder, the support folder, the preferences file.
    static QStringList uninstallTargets();
    // Refused while a task runs; otherwise removes the targets. `failed` lists what stayed. Once
    // done, the settings are no longer written by this program.
    static Uninstall uninstall(bool taskRunning, QStringList* failed = nullptr);
};
