/*
 * Connects the application's windows, task queue and start-up to what surrounds them: alerts,
 * icon, menus, help bubbles, updates and removal. The constructor does nearly all the wiring, and
 * start() then runs the start-up, whose results come back as signals. Messages go through alert(),
 * which opens a box without blocking, so later steps hang on the box's signals and not on a return
 * value. The windows, controller and main window are held by reference and must outlive the shell.
 */
#include "app/AppShell.h"

#include "analysis/Housekeeping.h"
#include "analysis/ui/MainWindow.h"
#include "app/AboutWindow.h"
#include "app/WindowSet.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "platform/DesktopServices.h"
#include "queue/TaskController.h"
#include "queue/ui/QueueWindow.h"
#include "queue/ui/RecapPage.h"
#include "services/PrefControl.h"
#include "services/WebAddresses.h"
#include "services/ui/FeedbackWindow.h"
#include "services/ui/HelpTags.h"
#include "services/ui/PreferencesWindow.h"
#include "services/ui/UpdateWindow.h"
#include "tools/TheToolsControl.h"
#include "tools/ui/ToolsWindow.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace {

QString t(const char* key)
{
    return tr_key(QString::fromLatin1(key));
}

} // namespace

// Members are built in the order the class declares them, so m_notifier exists before m_notices,
// which is handed it here. Keep that order when adding members.
AppShell::AppShell(WindowSet& windows, TaskController& controller, MainWindow& main,
                   QObject* parent)
    : QObject(parent), m_windows(windows), m_controller(controller), m_main(main),
      m_recaps(&RecapPage::writePdf), m_notices(controller, m_notifier), m_launcher(controller)
{
    connect(&m_icon, &AppIconState::imageChanged, this, &AppShell::showIcon);
    // The main window gets a function, not a value, so the answer follows the queue and the
    // setting as they are when it asks. A setting of 1 counts as yes even while the queue stands
    // still.
    main.setQueueStartsTasks([&controller] {
        return controller.queueRunning() || Settings::integer(SettingsKeys::autolaunchTasks) == 1;
    });
    connect(&main, &MainWindow::workingChanged, this, [this](bool working) {
        if (working)
            m_icon.startBlinking();
        else
            m_icon.stopBlinking();
    });
    // The tools window closed itself: the main window comes back.
    NotificationCenter::instance().observe(
        this, NotificationNames::toolsWinClose, [this](const Notification&) {
            if (!m_windows.switching()) {
                m_windows.show(WindowSet::Role::Main);
                return;
            }
            // Closed while still fading in: it leaves once it is fully there.
            auto once = std::make_shared<QMetaObject::Connection>();
            *once = connect(&m_windows, &WindowSet::switchFinished, this, [this, once] {
                // This must run once only. The connection handle sits in a shared pointer because
                // the lambda needs it before connect has returned it. It is dropped before show(),
                // since the switch to the main window may end with the same signal and would run
                // this again.
                disconnect(*once);
                m_windows.show(WindowSet::Role::Main);
            });
        });
    // The bubbles are told to hide only when the main window is the one being left; other switches
    // do not touch them.
    connect(&windows, &WindowSet::switchStarted, this, [](WindowSet::Role from, WindowSet::Role) {
        if (from == WindowSet::Role::Main)
            NotificationCenter::instance().post(NotificationNames::hideBubbles);
    });

    connect(&m_startUp, &StartUp::mainWindowWanted, this,
            [this] { m_windows.show(WindowSet::Role::Main); });
    connect(&m_startUp, &StartUp::environmentIncomplete, this, &AppShell::showEnvironmentAlert);
    connect(&m_startUp, &StartUp::quitWanted, &m_windows, &WindowSet::quit);
    // A version found at start-up leads straight to the offer, with the version number filled into
    // the informative text.
    connect(&m_startUp, &StartUp::newerVersionFound, this, [this](const QString& last) {
        offerUpdate(QStringLiteral("TevanorControl79"), t("TevanorControl80").arg(last));
    });
    // The answer to a check may also be that there is nothing to offer or that it failed, so it
    // carries its own message and becomes a plain alert unless offerUpdate is set.
    connect(&m_startUp, &StartUp::updateAnswered, this, [this](const StartUp::Answer& answer) {
        if (answer.offerUpdate)
            offerUpdate(answer.messageKey, answer.informativeText);
        else
            alert(QStringLiteral("updateAnswer"), tr_key(answer.messageKey),
                  answer.informativeText);
    });

    // Also when a stopped queue's last task ends, which no notification tells.
    connect(&controller, &TaskController::busyChanged, &m_icon, &AppIconState::setQueueBusy);
    // The desktop hears of a failure or of the end of the queue while the user is elsewhere.
    m_notices.setUserWatching([this] {
        // The user counts as watching only with one of the application's windows active and the
        // queue window visible. With the main window in front and the queue closed, this is false.
        const QWidget* queue = m_windows.window(WindowSet::Role::Queue);
        return QApplication::activeWindow() && queue && queue->isVisible();
    });
    connect(&m_notices, &QueueNotices::detailsRequested, this, [this](const QString& uid) {
        // The notice carries a uid and not a pointer, because the task may be gone by the time the
        // user answers. The queue window then still opens, just without details.
        auto* queue = qobject_cast<QueueWindow*>(m_windows.show(WindowSet::Role::Queue));
        if (Tn3TaskView* task = m_controller.item(uid); queue && task)
            queue->openDetails(task);
    });
    connect(&m_notices, &QueueNotices::filmRevealRequested, this,
            [](const QString& film) { DesktopServices::instance().revealFile(film); });
    connect(&controller, &TaskController::recapRequested, &m_recaps, &CreateRecapFile::startNow);
    connect(&m_recaps, &CreateRecapFile::recapFailed, this, [this](const QString& reason) {
        alert(QStringLiteral("recapFailed"), t("CreateRecapFile7"), reason);
    });
    // The icon set chosen in the preferences shows at once.
    NotificationCenter::instance().observe(
        this, NotificationNames::changeIcon,
        [this](const Notification&) { showIcon(m_icon.image()); });
    connect(&m_startUp, &StartUp::helpBubblesRestored, this, &AppShell::setHelpBubbles);
    // The filter sees the events of the whole application, so the help works in windows made later
    // too; the destructor takes it off.
    qApp->installEventFilter(&m_hover);
    applyHelpTags(&main);
    // Controls made later (a tab's contents) get their help too.
    NotificationCenter::instance().observe(this, NotificationNames::updateTrackingMain,
                                           [this](const Notification&) { applyHelpTags(&m_main); });
    // The window deletes itself on closing, so the factory makes the connections anew for each
    // window it builds.
    windows.setFactory(WindowSet::Role::Preferences, [this] {
        auto* preferences = new PreferencesWindow;
        preferences->setAttribute(Qt::WA_DeleteOnClose);
        connect(preferences, &PreferencesWindow::manualRequested, this, &AppShell::openManual);
        connect(preferences, &PreferencesWindow::updateCheckRequested, this,
                &AppShell::checkForUpdate);
        return preferences;
    });
    connect(&main, &MainWindow::toolsRequested, this,
            [this] { m_windows.show(WindowSet::Role::Tools); });
    windows.setFactory(WindowSet::Role::Tools, [this] {
        // Unlike the preferences, this window is not set to delete itself on closing. Its help
        // tags are applied here, as it does not exist yet when the main window gets its own.
        auto* tools = new ToolsWindow(*new TheToolsControl(this));
        connect(tools, &ToolsWindow::updateDownloadRequested, this,
                [this] { showUpdateWindow(UpdateRecord::SubtitleEditor); });
        applyHelpTags(tools);
        return tools;
    });
    addMenuEntries();
    // Sets the first icon, since imageChanged tells only of later changes.
    showIcon(m_icon.image());
}

AppShell::~AppShell()
{
    // Both registrations point at this object, so they are undone before its members go.
    qApp->removeEventFilter(&m_hover);
    NotificationCenter::instance().remove(this);
}

// Kept apart from the constructor so that the owner can connect to the shell before the start-up
// emits anything.
void AppShell::start()
{
    m_startUp.run();
}

// An entry is an object name, a function for its title, an action and, for some, a condition.
// Titles are functions because a text can change: the bubbles entry takes its key from the current
// state.
void AppShell::addMenuEntries()
{
    using Menu = WindowSet::Menu;
    m_windows.addEntry(Menu::Application,
                       {QStringLiteral("aboutAction"), [] { return t("AppShell1"); },
                        [this] {
                            showAbout();
                        }});
    m_windows.addEntry(Menu::Application,
                       {QStringLiteral("updateAction"), [] { return t("AppShell2"); },
                        [this] { checkForUpdate(); },
                        [this] {
                            // False while a check is running, so that a second one is not asked
                            // for meanwhile.
                            return !m_startUp.updateCheck().isRunning();
                        }});
    m_windows.addEntry(Menu::Application,
                       {QStringLiteral("uninstallAction"), [] { return t("AppShell3"); },
                        [this] {
                            askToUninstall();
                        }});
    m_windows.addEntry(Menu::Help, {QStringLiteral("manualAction"), [] { return t("AppShell4"); },
                                    [this] { openManual(); },
                                    [] {
                                        return Housekeeping::manualExists();
                                    }});
    m_windows.addEntry(Menu::Help, {QStringLiteral("bubblesAction"),
                                    [] { return tr_key(Housekeeping::helpBubblesMenuKey()); },
                                    [this] {
                                        toggleHelpBubbles();
                                    }});
    m_windows.addEntry(Menu::Help,
                       {QStringLiteral("feedbackAction"), [] { return t("AppShell15"); },
                        [this] {
                            showFeedback();
                        }});
    m_windows.addEntry(Menu::Help, {QStringLiteral("forumAction"), [] { return t("AppShell5"); },
                                    [this] {
                                        openWebPage(WebAddresses::forum());
                                    }});
    m_windows.addEntry(Menu::Help,
                       {QStringLiteral("donateEuroAction"), [] { return t("AppShell6"); },
                        [this] {
                            openWebPage(WebAddresses::donation(QStringLiteral("EUR")));
                        }});
    m_windows.addEntry(Menu::Help,
                       {QStringLiteral("donateDollarAction"), [] { return t("AppShell7"); },
                        [this] {
                            openWebPage(WebAddresses::donation(QStringLiteral("USD")));
                        }});
}

void AppShell::showIcon(const QString& image)
{
    // The flag passed is true for the image "inaction" and false for any other. An empty path
    // leaves the present icon in place.
    const QString file = PrefControl::applicationIcon(image == QLatin1String("inaction"));
    if (!file.isEmpty())
        QApplication::setWindowIcon(QIcon(file));
}

void AppShell::setHelpBubbles(bool on)
{
    if (!on) {
        // The window was built on the controller, so it goes first. The members are declared in
        // the order that gives the same result at destruction.
        m_bubbleWindow.reset();
        m_bubbles.reset();
        return;
    }
    // Switching on twice keeps the existing pair.
    if (m_bubbles)
        return;
    m_bubbles = std::make_unique<BubblesControl>();
    m_bubbleWindow = std::make_unique<BubbleWindow>(*m_bubbles);
}

QMessageBox* AppShell::alert(const QString& objectName, const QString& text,
                             const QString& informative)
{
    // The box deletes itself when closed, so callers may adjust it right after this returns but
    // must not keep the pointer. m_alert is a QPointer and turns null by itself.
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Tevanor 3"), text,
                                QMessageBox::Ok, &m_main);
    box->setObjectName(objectName);
    box->setInformativeText(informative);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    m_alert = box;
    return box;
}

void AppShell::showEnvironmentAlert(const QStringList& missing)
{
    const bool installer = !StartUp::installerProgram().isEmpty();
    // The first bullet is written by hand and join() puts one before each of the others: "a" and
    // "b" give two bulleted lines under the text.
    QMessageBox* box = alert(QStringLiteral("environmentAlert"), t("TevanorControl85"),
                             t(installer ? "TevanorControl86" : "AppShell8") +
                                 QStringLiteral("\n\n• ") + missing.join(QStringLiteral("\n• ")));
    box->setIcon(QMessageBox::Warning);
    // The installer takes over only if the application can quit for it.
    connect(box, &QMessageBox::accepted, this, [this] {
        if (m_controller.canQuit())
            m_startUp.openInstaller();
    });
}

void AppShell::offerUpdate(const QString& messageKey, const QString& informative)
{
    QMessageBox* box = alert(QStringLiteral("updateOffer"), tr_key(messageKey), informative);
    // Replaces the OK button that alert() set. It must come before the button() calls, which
    // return null for a button the box does not have.
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->button(QMessageBox::Yes)->setText(t("TaskController21"));
    box->button(QMessageBox::No)->setText(t("TaskController22"));
    box->setDefaultButton(QMessageBox::Yes);
    connect(box->button(QMessageBox::Yes), &QPushButton::clicked, this,
            [this] { showUpdateWindow(UpdateRecord::Application); });
}

AboutWindow* AppShell::showAbout()
{
    // The pointer turns null once the window has been closed and deleted, and a new one is made;
    // until then the same window comes forward.
    if (!m_about) {
        m_about = new AboutWindow(&m_main);
        m_about->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
    return m_about;
}

// The product counts only when a window is made. Asking for the subtitle editor while the
// application's update window is there returns that window unchanged.
UpdateWindow* AppShell::showUpdateWindow(int product)
{
    // One update window: asked again, the one there comes to the front (it shows itself once
    // its description has arrived).
    if (m_update) {
        if (m_update->isVisible()) {
            m_update->raise();
            m_update->activateWindow();
        }
        return m_update;
    }
    // Opens over the tools window if that is visible, otherwise over the main window.
    QWidget* over = m_windows.window(WindowSet::Role::Tools);
    if (!over || !over->isVisible())
        over = &m_main;
    m_update = new UpdateWindow(over);
    // Makes it a window of its own, where a plain widget with a parent would be drawn inside that
    // parent.
    m_update->setWindowFlag(Qt::Window);
    m_update->startUpdate(product);
    return m_update;
}

FeedbackWindow* AppShell::showFeedback()
{
    // No deletion on closing is asked for here, so a closed window that still exists is shown
    // again.
    if (!m_feedback) {
        m_feedback = new FeedbackWindow(&m_main);
        m_feedback->setWindowFlag(Qt::Window);
    }
    m_feedback->show();
    m_feedback->raise();
    m_feedback->activateWindow();
    return m_feedback;
}

void AppShell::checkForUpdate()
{
    m_startUp.checkForUpdate();
}

void AppShell::toggleHelpBubbles()
{
    const bool on = Housekeeping::toggleHelpBubbles();
    // The bubbles are made or removed before the signal goes out, so listeners find the new state
    // in place.
    setHelpBubbles(on);
    emit helpBubblesChanged(on);
}

void AppShell::openManual()
{
    const QString manual = Housekeeping::manualFile();
    // The opener may answer after this shell has gone (the application quit meanwhile).
    const auto failed = [self = QPointer<AppShell>(this), manual](const QString& why) {
        if (self)
            self->alert(QStringLiteral("manualAlert"), t("AppShell9"),
                        why.isEmpty() ? manual : manual + QStringLiteral("\n\n") + why);
    };
    // Failure can come at once, from a missing file or a refusing opener, or later through the
    // callback. The immediate case has no reason to give, so the alert shows the path alone.
    if (!Housekeeping::manualExists() || !DesktopServices::instance().openDocument(manual, failed))
        failed({});
}

void AppShell::openWebPage(const QUrl& page)
{
    // Where no browser opens it the user is told, with the address to open by hand.
    const auto failed = [self = QPointer<AppShell>(this), page](const QString& why) {
        const QString address = page.toString();
        if (self)
            self->alert(QStringLiteral("webPageAlert"), t("AppShell16"),
                        why.isEmpty() ? address : address + QStringLiteral("\n\n") + why);
    };
    // As in openManual, a refusal at once is reported without a reason and a later one with it.
    if (!DesktopServices::instance().openUrl(page, failed))
        failed({});
}

QMessageBox* AppShell::askToUninstall()
{
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tevanor 3"), t("AppShell10"),
                                QMessageBox::Cancel, &m_main);
    box->setObjectName(QStringLiteral("uninstallQuestion"));
    // Lists what would be removed, one entry a line, before the user decides.
    box->setInformativeText(Housekeeping::uninstallTargets().join(QLatin1Char('\n')));
    QPushButton* remove = box->addButton(t("AppShell11"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("uninstallButton"));
    // Enter cancels; removal needs a click on the other button, the only one connected to
    // uninstall().
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(remove, &QPushButton::clicked, this, &AppShell::uninstall);
    box->open();
    return box;
}

// Returns true only when the files are removed and the application has been told to quit. On false
// it goes on running and an alert has told why.
bool AppShell::uninstall()
{
    QStringList stayed;
    // Another program running the queue of this store counts as a task running.
    const bool taskRunning = !m_controller.holdsRunnerLock() || !m_controller.canQuit();
    switch (Housekeeping::uninstall(taskRunning, &stayed)) {
    case Housekeeping::Uninstall::RefusedTaskRunning:
        alert(QStringLiteral("uninstallRefused"), t("AppShell12"), t("AppShell13"));
        return false;
    case Housekeeping::Uninstall::Failed:
        // Here stayed holds what could not be removed, shown one entry a line.
        alert(QStringLiteral("uninstallFailed"), t("AppShell14"), stayed.join(QLatin1Char('\n')));
        return false;
    case Housekeeping::Uninstall::Done:
        break;
    }
    // Nothing may write the settings again: the application ends now.
    DesktopServices::instance().quitApplication();
    return true;
}
