#pragma once

#include "foundation/ClockTimer.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QAction;
class QMainWindow;
class QMenu;
class QWidget;
class TaskController;

// The windows of the application and what they share: the menu bar that reaches each of them and
// quits, and the rule for the last one closed: the application then quits, unless a task runs,
// in which case quitting is refused as the queue refuses it and the window stays.
class WindowSet : public QObject
{
    Q_OBJECT
public:
    enum class Role
    {
        Main,
        Tools,
        Queue,
        Preferences
    };

    explicit WindowSet(TaskController& controller, QObject* parent = nullptr);

    // A window made on first use, or one that exists already.
    void setFactory(Role role, std::function<QWidget*()> make);
    void adopt(Role role, QWidget* window);
    QWidget* window(Role role) const;
    QWidget* show(Role role); // made if needed, shown, raised and activated

    // The menu bar of every window: Application (Preferences…, Quit), Window, Help.
    void installMenuBar(QMainWindow* window);

    // An entry of the Application or Help menu of every window. Its title and whether it can be
    // chosen are asked again each time the menu opens.
    enum class Menu
    {
        Application,
        Help
    };
    struct Entry
    {
        QString objectName;
        std::function<QString()> title;
        std::function<void()> action;
        std::function<bool()> enabled = [] {
            return true;
        };
    };
    void addEntry(Menu menu, Entry entry);
    void addHelpAction(const QString& text, std::function<void()> action);

    // The main and tools windows are used one at a time: the one left fades out and hides, the
    // other fades in. A switch asked while one is under way is ignored (false).
    bool fadeSwitch(Role from, Role to);
    bool switching() const { return m_switchTo.has_value(); }
    // One step of the fades, as the timer makes it every 50 ms.
    void fadeStep();
    static bool platformFades(); // Wayland gives windows no opacity: plain show and hide there

    // Quits unless a task runs (then a beep, and false).
    bool quit();

signals:
    void switchStarted(WindowSet::Role from, WindowSet::Role to);
    void switchFinished(WindowSet::Role shown);
    void quitRefused();
    void quitting(); // the application is about to quit

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isLastVisible(QWidget* window) const;
    // `shownNow`: the menu is about to be shown, and the queue's entry is off while the queue is
    // on screen. Otherwise the entries are on wherever there is a window to show, so that their
    // shortcuts work before the menu has ever been opened.
    void fillWindowMenu(QMenu* menu, bool shownNow = false);
    void refreshWindowMenus();
    void showQuitRefused(QWidget* over);
    void addEntryTo(QMenu* menu, const Entry& entry);
    void refreshEntries(QMenu* menu);
    void finishFadeOut();

    TaskController& m_controller;
    QHash<int, std::function<QWidget*()>> m_factories;
    QHash<int, QPointer<QWidget>> m_windows;
    QList<Entry> m_entries[2];
    QList<QPointer<QMenu>> m_menus[2];
    QList<QPointer<QMenu>> m_windowMenus;
    ClockTimer m_fade;
    std::optional<Role> m_switchFrom;
    std::optional<Role> m_switchTo;
    bool m_fadingIn = false;
};
