#include "app/WindowSet.h"

#include "foundation/Localizer.h"
#include "queue/TaskController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>

namespace {

QString t(const char* key)
{
    return tr_key(QString::fromLatin1(key));
}

struct Entry
{
    WindowSet::Role role;
    const char* key;
    const char* shortcut;
};

const Entry kWindows[] = {{WindowSet::Role::Main, "WindowSet4", "Ctrl+1"},
                          {WindowSet::Role::Tools, "WindowSet5", "Ctrl+2"},
                          {WindowSet::Role::Queue, "WindowSet6", "Ctrl+3"}};

} // namespace

WindowSet::WindowSet(TaskController& controller, QObject* parent)
    : QObject(parent), m_controller(controller)
{
    QApplication::setQuitOnLastWindowClosed(false);
}

void WindowSet::setFactory(Role role, std::function<QWidget*()> make)
{
    m_factories.insert(int(role), std::move(make));
}

void WindowSet::adopt(Role role, QWidget* window)
{
    m_windows.insert(int(role), window);
    window->installEventFilter(this);
    if (auto* main = qobject_cast<QMainWindow*>(window))
        installMenuBar(main);
}

QWidget* WindowSet::window(Role role) const
{
    return m_windows.value(int(role));
}

QWidget* WindowSet::show(Role role)
{
    QWidget* window = m_windows.value(int(role));
    if (!window) {
        const auto make = m_factories.value(int(role));
        if (!make)
            return nullptr;
        window = make();
        adopt(role, window);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void WindowSet::installMenuBar(QMainWindow* window)
{
    // The window's own menus (File …) stay, between the application's and Window and Help.
    QMenuBar* bar = window->menuBar();
    QAction* first = bar->actions().value(0);
    auto* application = new QMenu(t("WindowSet1"), bar);
    bar->insertMenu(first, application);
    application->setObjectName(QStringLiteral("applicationMenu"));
    QAction* preferences =
        application->addAction(t("WindowSet2"), this, [this] { show(Role::Preferences); });
    preferences->setObjectName(QStringLiteral("preferencesAction"));
    preferences->setShortcut(QKeySequence::Preferences);
    connect(application, &QMenu::aboutToShow, preferences, [this, preferences] {
        preferences->setEnabled(m_factories.contains(int(Role::Preferences)) ||
                                m_windows.value(int(Role::Preferences)));
    });
    application->addSeparator();
    QAction* quitAction = application->addAction(t("WindowSet3"), this, [this] { quit(); });
    quitAction->setObjectName(QStringLiteral("quitAction"));
    quitAction->setShortcut(QKeySequence::Quit);
    quitAction->setMenuRole(QAction::QuitRole);

    QMenu* windows = bar->addMenu(t("WindowSet7"));
    windows->setObjectName(QStringLiteral("windowMenu"));
    fillWindowMenu(windows);
    connect(windows, &QMenu::aboutToShow, this, [this, windows] { fillWindowMenu(windows); });

    QMenu* help = bar->addMenu(t("WindowSet8"));
    help->setObjectName(QStringLiteral("helpMenu"));
    for (const auto& [text, action] : m_help)
        help->addAction(text, this, action);
    m_helpMenus << help;
}

void WindowSet::fillWindowMenu(QMenu* menu)
{
    menu->clear();
    for (const Entry& entry : kWindows) {
        QAction* action =
            menu->addAction(t(entry.key), this, [this, role = entry.role] { show(role); });
        action->setShortcut(QKeySequence(QString::fromLatin1(entry.shortcut)));
        action->setEnabled(m_factories.contains(int(entry.role)) ||
                           m_windows.value(int(entry.role)));
    }
}

void WindowSet::addHelpAction(const QString& text, std::function<void()> action)
{
    m_help.append({text, action});
    for (QMenu* menu : m_helpMenus) {
        if (menu)
            menu->addAction(text, this, action);
    }
}

bool WindowSet::quit()
{
    if (!m_controller.canQuit()) { // it beeps
        emit quitRefused();
        return false;
    }
    emit quitting();
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return true;
}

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
    if (!window || !isLastVisible(window))
        return false; // it closes (hides); the others stay
    if (quit())
        return false;
    // A task runs: the last window stays, so that the queue can still be reached.
    event->ignore();
    auto* box = new QMessageBox(QMessageBox::Information, t("WindowSet9"), t("WindowSet9"),
                                QMessageBox::Close, window);
    box->setObjectName(QStringLiteral("quitRefused"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
    return true;
}
