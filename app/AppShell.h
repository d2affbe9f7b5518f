#pragma once

#include "analysis/AppIconState.h"
#include "analysis/StartUp.h"
#include "app/AboutWindow.h"
#include "platform/DesktopNotifier.h"
#include "queue/CreateRecapFile.h"
#include "queue/LauncherProgress.h"
#include "queue/QueueNotices.h"
#include "services/BubblesControl.h"
#include "services/ui/BubbleWindow.h"
#include "services/ui/HelpBubbleFilter.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <memory>

class FeedbackWindow;
class MainWindow;
class UpdateWindow;
class TaskController;
class WindowSet;

// What the application does around its windows: the start-up and its alerts, the icon, the
// about window, the manual and web links, the help bubbles' switch, the update check, the recap
// pages of finished jobs, and removing the application's files.
class AppShell : public QObject
{
    Q_OBJECT
public:
    AppShell(WindowSet& windows, TaskController& controller, MainWindow& main,
             QObject* parent = nullptr);
    ~AppShell() override;

    void start();

    AboutWindow* showAbout();
    void checkForUpdate();
    // The update window of the application (1) or of the subtitle editor (2); one at a time.
    UpdateWindow* showUpdateWindow(int product);
    FeedbackWindow* showFeedback();
    void toggleHelpBubbles();
    void openManual();
    void openWebPage(const QUrl& page);
    // Asks first; refused while a task runs; then removes the files and quits.
    QMessageBox* askToUninstall();
    bool uninstall();

    // The help bubbles: their controller and window exist while they are switched on.
    void setHelpBubbles(bool on);
    BubbleWindow* bubbleWindow() const { return m_bubbleWindow.get(); }

    StartUp& startUp() { return m_startUp; }
    AppIconState& icon() { return m_icon; }
    CreateRecapFile& recaps() { return m_recaps; }
    DesktopNotifier& notifier() { return m_notifier; }
    QMessageBox* lastAlert() const { return m_alert; }

signals:
    void helpBubblesChanged(bool on);

private:
    void addMenuEntries();
    void showIcon(const QString& image);
    QMessageBox* alert(const QString& objectName, const QString& text, const QString& informative);
    void showEnvironmentAlert(const QStringList& missing);
    void offerUpdate(const QString& messageKey, const QString& informative);

    WindowSet& m_windows;
    TaskController& m_controller;
    MainWindow& m_main;
    StartUp m_startUp;
    AppIconState m_icon;
    CreateRecapFile m_recaps;
    DesktopNotifier m_notifier;
    QueueNotices m_notices;
    LauncherProgress m_launcher;
    QPointer<AboutWindow> m_about;
    QPointer<UpdateWindow> m_update;
    QPointer<FeedbackWindow> m_feedback;
    HelpBubbleFilter m_hover;
    std::unique_ptr<BubblesControl> m_bubbles;
    std::unique_ptr<BubbleWindow> m_bubbleWindow;
    QPointer<QMessageBox> m_alert;
};
