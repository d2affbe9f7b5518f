/*
 * Keeps one window per role, makes it on demand from its factory, and gives the main windows a
 * common menu bar. Asking for Main while Tools is visible, or the reverse, becomes a timed
 * cross-fade; other requests show the window at once. A window made by a factory goes through
 * adoption, which installs the close filter and the menus before it is shown. Menus and entries
 * are remembered, so that factories, windows and entries may be registered in different orders.
 * Closing the last visible window and choosing Quit both ask the task controller first, and a
 * refusal is explained in a message box.
 */
#include "app/WindowSet.h"

#include "foundation/Localizer.h"
#include "queue/TaskController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

namespace {

QString t(const char* key)
{
    return tr_key(QString::fromLatin1(key));
}

// One row of the Window menu: the window it shows, the key of its translated text and its
// shortcut. Preferences has no row, as its entry sits in the application menu.
struct WindowEntry
{
    WindowSet::Role role;
    const char* key;
    const char* shortcut;
};

const WindowEntry kWindows[] = {{WindowSet::Role::Main, "WindowSet4", "Ctrl+1"},
                                {WindowSet::Role::Tools, "WindowSet5", "Ctrl+2"},
                                {WindowSet::Role::Queue, "WindowSet6", "Ctrl+3"}};

// A window shown again, or one that remembers a place or a size from a larger screen, is put
// back inside the screen's free area, title bar and borders included.
void fitOnScreen(QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    // Before it is first shown the frame is not known: a title bar's height is assumed.
    const QSize frame = window->isVisible() && window->frameGeometry().size() != window->size()
                            ? window->frameGeometry().size() - window->size()
                            : QSize(0, 32);
    // The window's own size excludes its frame, so the frame is taken off the free area first.
    // With 1920x1080 free and a frame of 0x32, a 2000x1200 window is cut to 1920x1048.
    const QSize room = free.size() - frame;
    if (window->width() > room.width() || window->height() > room.height())
        window->resize(window->size().boundedTo(room));
    QRect outer(window->pos(), window->size() + frame);
    if (outer.right() > free.right())
        outer.moveRight(free.right());
    if (outer.bottom() > free.bottom())
        outer.moveBottom(free.bottom());
    // Left and top are corrected after right and bottom, so they win when the window cannot shrink
    // enough to fit: the title bar stays reachable.
    if (outer.left() < free.left())
        outer.moveLeft(free.left());
    if (outer.top() < free.top())
        outer.moveTop(free.top());
    if (outer.topLeft() != window->pos())
        window->move(outer.topLeft());
}

} // namespace

WindowSet::WindowSet(TaskController& controller, QObject* parent)
    : QObject(parent), m_controller(controller)
{
    // Windows are hidden during a switch, so Qt must not end the application by itself; quit()
    // decides that.
    QApplication::setQuitOnLastWindowClosed(false);
    m_fade.setInterval(50);
    connect(&m_fade, &ClockTimer::timeout, this, &WindowSet::fadeStep);
}

// May be called after windows exist: the Window menus are refilled because a role with a factory
// becomes selectable.
void WindowSet::setFactory(Role role, std::function<QWidget*()> make)
{
    m_factories.insert(int(role), std::move(make));
    refreshWindowMenus();
}

void WindowSet::refreshWindowMenus()
{
    for (const QPointer<QMenu>& menu : std::as_const(m_windowMenus)) {
        // An open menu is left alone, since refilling clears the entries under the user's pointer;
        // it is refilled when it closes. A menu destroyed with its window reads as null.
        if (menu && !menu->isVisible())
            fillWindowMenu(menu);
    }
}

// The window is recorded before its menu bar is built, so the new Window menu already counts it as
// available. Only a QMainWindow receives menus, but the close filter goes on every adopted window.
void WindowSet::adopt(Role role, QWidget* window)
{
    m_windows.insert(int(role), window);
    window->installEventFilter(this);
    if (auto* main = qobject_cast<QMainWindow*>(window))
        installMenuBar(main);
    refreshWindowMenus();
}

QWidget* WindowSet::window(Role role) const
{
    return m_windows.value(int(role));
}

QWidget* WindowSet::show(Role role)
{
    // Asking for the main window while the tools are in use (or the other way) switches.
    const auto other = role == Role::Main    ? std::optional<Role>(Role::Tools)
                       : role == Role::Tools ? std::optional<Role>(Role::Main)
                                             : std::nullopt;
    if (other && !switching()) {
        QWidget* shown = m_windows.value(int(*other));
        // On a fading platform the incoming window may not be made yet, so the result is null
        // until the fade-out ends and the factory runs. A refused switch falls through to the
        // plain way of showing.
        if (shown && shown->isVisible() && fadeSwitch(*other, role))
            return m_windows.value(int(role));
    }
    QWidget* window = m_windows.value(int(role));
    if (!window) {
        const auto make = m_factories.value(int(role));
        if (!make)
            return nullptr;
        window = make();
        adopt(role, window);
    }
    fitOnScreen(window);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void WindowSet::installMenuBar(QMainWindow* window)
{
    // The window's own menus (File …) stay, between the application's and Window and Help.
    QMenuBar* bar = window->menuBar();
    // Null when the window brought no menus of its own; insertMenu() then simply appends.
    QAction* first = bar->actions().value(0);
    auto* application = new QMenu(t("WindowSet1"), bar);
    bar->insertMenu(first, application);
    application->setObjectName(QStringLiteral("applicationMenu"));
    QAction* preferences =
        application->addAction(t("WindowSet2"), this, [this] { show(Role::Preferences); });
    preferences->setObjectName(QStringLiteral("preferencesAction"));
    preferences->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    connect(application, &QMenu::aboutToShow, preferences, [this, preferences] {
        preferences->setEnabled(m_factories.contains(int(Role::Preferences)) ||
                                m_windows.value(int(Role::Preferences)));
    });
    application->addSeparator();
    // Quit from the menu or its shortcut says why it does not quit, as closing the last window
    // does.
    QAction* quitAction = application->addAction(t("WindowSet3"), this, [this, window] {
        if (!quit())
            showQuitRefused(window);
    });
    quitAction->setObjectName(QStringLiteral("quitAction"));
    quitAction->setShortcut(QKeySequence::Quit);
    quitAction->setMenuRole(QAction::QuitRole);

    QMenu* windows = bar->addMenu(t("WindowSet7"));
    windows->setObjectName(QStringLiteral("windowMenu"));
    m_windowMenus << windows;
    fillWindowMenu(windows);
    connect(windows, &QMenu::aboutToShow, this, [this, windows] { fillWindowMenu(windows, true); });
    // Closed, the entries go back to what their shortcuts need.
    connect(windows, &QMenu::aboutToHide, this, [this, windows] {
        // The refill waits for the event loop because a menu hides before the chosen action is
        // triggered, and clearing at once would delete that action first.
        QTimer::singleShot(0, windows, [this, windows] { fillWindowMenu(windows); });
    });

    QMenu* help = bar->addMenu(t("WindowSet8"));
    help->setObjectName(QStringLiteral("helpMenu"));
    // The application's own entries go before Quit; the help entries in order.
    QAction* beforeQuit = application->actions().value(application->actions().size() - 2);
    // Entries registered before this window existed are added here. The menu holds Preferences, a
    // separator and Quit, so the action second from the end is the separator; inserting before it
    // moves each new entry up and keeps their order.
    for (const Entry& entry : m_entries[int(Menu::Application)]) {
        addEntryTo(application, entry);
        application->insertAction(beforeQuit, application->actions().last());
    }
    for (const Entry& entry : m_entries[int(Menu::Help)])
        addEntryTo(help, entry);
    m_menus[int(Menu::Application)] << application;
    m_menus[int(Menu::Help)] << help;
    connect(application, &QMenu::aboutToShow, this,
            [this, application] { refreshEntries(application); });
    connect(help, &QMenu::aboutToShow, this, [this, help] { refreshEntries(help); });
}

void WindowSet::addEntryTo(QMenu* menu, const Entry& entry)
{
    QAction* action = menu->addAction(entry.title(), this, entry.action);
    action->setObjectName(entry.objectName);
    action->setEnabled(entry.enabled());
}

// Actions are found by object name among the menu's direct children, across the entries of both
// menus, so names must differ between entries.
void WindowSet::refreshEntries(QMenu* menu)
{
    for (const QList<Entry>& entries : m_entries) {
        for (const Entry& entry : entries) {
            if (auto* action =
                    menu->findChild<QAction*>(entry.objectName, Qt::FindDirectChildrenOnly)) {
                action->setText(entry.title());
                action->setEnabled(entry.enabled());
            }
        }
    }
}

void WindowSet::addEntry(Menu menu, Entry entry)
{
    m_entries[int(menu)].append(entry);
    for (QMenu* shown : m_menus[int(menu)]) {
        if (!shown)
            continue;
        addEntryTo(shown, entry);
        if (menu == Menu::Application) {
            // Before the separator and Quit.
            QAction* added = shown->actions().last();
            // The new action is last, after the separator and Quit, so the separator is third from
            // the end: with four actions, index 1.
            shown->insertAction(shown->actions().value(shown->actions().size() - 3), added);
        }
    }
}

// With `shownNow` false the queue's entry stays enabled even while its window is on screen,
// because a disabled action would also lose its shortcut.
void WindowSet::fillWindowMenu(QMenu* menu, bool shownNow)
{
    menu->clear();
    for (const WindowEntry& entry : kWindows) {
        QAction* action =
            menu->addAction(t(entry.key), this, [this, role = entry.role] { show(role); });
        action->setShortcut(QKeySequence(QString::fromLatin1(entry.shortcut)));
        QWidget* window = m_windows.value(int(entry.role));
        // The queue window's entry shows it: there is nothing to do while it is on screen.
        const bool shown = shownNow && entry.role == Role::Queue && window && window->isVisible() &&
                           !window->isMinimized();
        action->setEnabled((m_factories.contains(int(entry.role)) || window) && !shown);
    }
}

void WindowSet::addHelpAction(const QString& text, std::function<void()> action)
{
    // The object name comes from the number of help entries so far: "help0" for the first, then
    // "help1".
    addEntry(Menu::Help, {QStringLiteral("help%1").arg(m_entries[int(Menu::Help)].size()),
                          [text] { return text; }, std::move(action)});
}

bool WindowSet::platformFades()
{
    // Wayland gives clients no window opacity; the prefix also matches variants such as
    // "wayland-egl".
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool WindowSet::fadeSwitch(Role from, Role to)
{
    if (switching())
        return false;
    // Checked before anything is hidden: finishFadeOut() calls the factory when the window is
    // absent, so one of the two must exist.
    if (!m_windows.value(int(to)) && !m_factories.contains(int(to)))
        return false;
    m_switchFrom = from;
    m_switchTo = to;
    m_fadingIn = false;
    emit switchStarted(from, to);
    if (!platformFades()) {
        finishFadeOut();
        return true;
    }
    m_fade.start();
    return true;
}

// Each 50 ms tick does one step. The leaving window goes down by 0.2, about 0.8, 0.6, 0.4, 0.2,
// and is then hidden; the coming one rises from 0 by the same steps.
void WindowSet::fadeStep()
{
    if (!m_switchTo) {
        m_fade.stop();
        return;
    }
    if (!m_fadingIn) {
        QWidget* leaving = m_windows.value(int(*m_switchFrom));
        if (leaving && leaving->isVisible() && leaving->windowOpacity() > 0.2) {
            leaving->setWindowOpacity(leaving->windowOpacity() - 0.2);
            return;
        }
        finishFadeOut();
        return;
    }
    QWidget* coming = m_windows.value(int(*m_switchTo));
    if (coming && coming->windowOpacity() < 1.0 - 1e-6) {
        coming->setWindowOpacity(qMin(1.0, coming->windowOpacity() + 0.2));
        return;
    }
    if (coming)
        coming->setWindowOpacity(1.0);
    m_fade.stop();
    // The role is copied and the switch state cleared before the signal, so that a slot may start
    // another switch at once.
    const Role shown = *m_switchTo;
    m_switchFrom.reset();
    m_switchTo.reset();
    emit switchFinished(shown);
}

void WindowSet::finishFadeOut()
{
    if (QWidget* leaving = m_windows.value(int(*m_switchFrom))) {
        leaving->hide(); // hidden, not closed: closing the last window would quit
        // Opacity is restored while hidden, so the window is opaque when next shown.
        leaving->setWindowOpacity(1.0);
    }
    const Role to = *m_switchTo;
    QWidget* coming = m_windows.value(int(to));
    if (!coming) {
        coming = m_factories.value(int(to))();
        adopt(to, coming);
    }
    m_fadingIn = true;
    fitOnScreen(coming);
    // Made transparent before show(), otherwise it would flash at full opacity before its first
    // step.
    if (platformFades())
        coming->setWindowOpacity(0.0);
    coming->show();
    coming->raise();
    coming->activateWindow();
    // Without fading no tick follows, so the switch is completed here, within the call that
    // started it.
    if (!platformFades() || !m_fade.isActive()) {
        coming->setWindowOpacity(1.0);
        m_fade.stop();
        m_switchFrom.reset();
        m_switchTo.reset();
        emit switchFinished(to);
    }
}

bool WindowSet::quit()
{
    if (!m_controller.canQuit()) { // it beeps
        emit quitRefused();
        return false;
    }
    emit quitting();
    // Deferred to the event loop, so the close event or menu action that led here finishes first.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return true;
}

// Only adopted windows count, not dialogs. A minimized window still counts as visible to Qt, so it
// keeps the application open.
bool WindowSet::isLastVisible(QWidget* window) const
{
    for (const QPointer<QWidget>& other : m_windows) {
        if (other && other != window && other->isVisible())
            return false;
    }
    return true;
}

bool WindowSet::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    auto* window = qobject_cast<QWidget*>(watched);
    // The tools window never closes: it hands over to the main window itself.
    if (window && window == m_windows.value(int(Role::Tools)))
        return false;
    if (!window || !isLastVisible(window))
        return false; // it closes (hides); the others stay
    // Returning false lets the close go on while the quit is pending.
    if (quit())
        return false;
    // A task runs: the last window stays, so that the queue can still be reached.
    event->ignore();
    showQuitRefused(window);
    return true;
}

void WindowSet::showQuitRefused(QWidget* over)
{
    // A refusal can come from a shortcut while the given window is hidden; the box then attaches
    // to the active window, or blocks the whole application when there is none.
    if (over && !over->isVisible())
        over = QApplication::activeWindow();
    auto* box = new QMessageBox(QMessageBox::Information, t("WindowSet9"), t("WindowSet9"),
                                QMessageBox::Close, over);
    box->setObjectName(QStringLiteral("quitRefused"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(over ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
}
