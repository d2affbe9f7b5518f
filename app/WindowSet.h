#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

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
    // Entries of the Help menu, added by the parts that offer help.
    void addHelpAction(const QString& text, std::function<void()> action);

    // Quits unless a task runs (then a beep, and false).
    bool quit();

signals:
    void quitRefused();
    void quitting(); // the application is about to quit

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isLastVisible(QWidget* window) const;
    void fillWindowMenu(QMenu* menu);

    TaskController& m_controller;
    QHash<int, std::function<QWidget*()>> m_factories;
    QHash<int, QPointer<QWidget>> m_windows;
    QList<QPair<QString, std::function<void()>>> m_help;
    QList<QPointer<QMenu>> m_helpMenus;
};
