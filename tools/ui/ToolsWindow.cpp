/*
 * Holds the tools' panels in one stack and moves between them from a toolbar, a page of large
 * buttons and its own calls. It serves as the panels' host: a choice of files, a refusal or a
 * refresh asked by one panel comes here and goes on to a dialog or to the whole panel list. Panel
 * numbers index the stack and the stored sizes alike, with the page of all tools first, so the
 * orders in buildPanels must agree. Closing normally only posts a notification and keeps the
 * window, whereas a quit under way lets it really close.
 */
#include "tools/ui/ToolsWindow.h"

#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/ui/FormText.h"
#include "platform/DesktopServices.h"
#include "tools/ui/AddTrackPanel.h"
#include "tools/ui/FinderWindow.h"
#include "tools/ui/JoinAviPanel.h"
#include "tools/ui/JoinVobPanel.h"
#include "tools/ui/OgmPanel.h"
#include "tools/ui/RepairPanel.h"
#include "tools/ui/SoundPanel.h"
#include "tools/ui/ToolsPanels.h"
#include "tools/ui/ToolsUi.h"
#include "ui_ToolsWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMenu>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>

using ToolsUi::image;
using ToolsUi::t;

namespace {

// One row feeds up to three controls in buildToolBar: a toolbar action, its checkable entry in the
// choice menu and a large button on the page of all tools.
struct ToolItem
{
    // Names the action and is also what the settings store, so renaming it makes a saved toolbar
    // lose that tool.
    const char* item;
    const char* labelKey;
    const char* tipKey; // nullptr: none
    const char* image;
    // Must be the object name of a QToolButton inside alltoolsView, where buildToolBar looks it
    // up. With nullptr the tool has no large button.
    const char* bigButton;
    int panel;
    bool ready; // the workshop and the subtitles come with their own panels later
};

// The toolbar's order: the page of all tools, then the tools shown by default, then the others.
const ToolItem kItems[] = {
    {"AllItem", "TheToolsControl68", nullptr, "allTools", nullptr, ToolsWindow::AllTools, true},
    {"EncodeAviItem", "TheToolsControl69", "TheToolsControl70", "divxxvid", "bigWorkshop",
     ToolsWindow::Workshop, true},
    {"CutItem", "TheToolsControl56", "TheToolsControl57", "cut", "bigCut", ToolsWindow::Cut, true},
    {"repairItem", "TheToolsControl60", "TheToolsControl61", "repair", "bigRepair",
     ToolsWindow::Repair, true},
    {"JoinItem", "TheToolsControl58", "TheToolsControl59", "ferAVI", "bigJoin",
     ToolsWindow::JoinAvi, true},
    {"JoinItem2", "TheToolsControl62", "TheToolsControl63", "ferVOB", "bigVob",
     ToolsWindow::JoinVob, true},
    {"AudioItem", "TheToolsControl64", "TheToolsControl65", "audio", "bigAudio", ToolsWindow::Sound,
     true},
    {"AddTrackItem", "TheToolsControl66", "TheToolsControl67", "addsound", "bigAddTrack",
     ToolsWindow::AddTrack, true},
    {"ogmItem", "TheToolsControl71", "TheToolsControl72", "ogm", "bigOgm", ToolsWindow::Ogm, true},
    {"vlmItem", "TheToolsControl79", "TheToolsControl80", "sub", "bigSub", ToolsWindow::Subtitles,
     true},
};

// Used only while the setting does not exist. Once the user has changed the bar, the stored list
// decides alone.
const QStringList kDefaultItems{QStringLiteral("AllItem"), QStringLiteral("EncodeAviItem"),
                                QStringLiteral("CutItem"), QStringLiteral("repairItem")};

} // namespace

ToolsWindow::ToolsWindow(TheToolsControl& tools, QWidget* parent)
    : QMainWindow(parent), m_tools(tools), m_form(std::make_unique<Ui::ToolsWindow>()),
      m_panels(std::make_unique<Ui::ToolsPanels>())
{
    setObjectName(QStringLiteral("toolsWindow"));
    setWindowTitle(t("ToolsWindow41"));
    // The chooser is held as a function so that it can be replaced. The panels reach it through
    // choose.
    m_choose = [this](Ask kind, const QString& filter, const QString& start,
                      std::function<void(const QStringList&)> done) {
        ToolsUi::askWithDialog(this, kind, filter, start, std::move(done));
    };

    // The order matters: the toolbar looks up large buttons in the form that buildPanels sets up,
    // and showPanel needs both the panel sizes and the toolbar's height.
    buildPanels();
    buildToolBar();
    // The main window asked for itself: this one leaves as its close box would.
    NotificationCenter::instance().observe(this, NotificationNames::toolsNeedClose,
                                           [this](const Notification&) { close(); });
    // Quitting closes every window, and this one must then let itself be closed.
    qApp->installEventFilter(this);
    showPanel(AllTools);
}

ToolsWindow::~ToolsWindow()
{
    // The application and the notification centre outlive the window, so both are told to forget
    // it.
    qApp->removeEventFilter(this);
    NotificationCenter::instance().remove(this);
}

// --- Toolbar and panels ---

void ToolsWindow::buildPanels()
{
    auto* stack = new QStackedWidget(this);
    m_form->setupUi(stack);
    translateForm(stack);
    setCentralWidget(stack);
    // The window may shrink to a smaller panel, never below what the shown one needs (the others
    // are ignored): the layout keeps its minimum, and raises it when a text of the panel grows,
    // as the editor's versions read after the window took its size.
    layout()->setSizeConstraint(QLayout::SetMinimumSize);
    // Entry 0 of the sizes, for the page already in the stack. The loop below appends the others
    // in step with their pages.
    m_panelSizes << m_form->alltoolsView->sizeHint();

    ToolsPanelHost& host = *this;
    m_cut = new CutPanel(m_tools, host, stack);
    auto* joinAvi = new JoinAviPanel(m_tools, host, stack);
    auto* repair = new RepairPanel(m_tools, host, stack);
    auto* joinVob = new JoinVobPanel(m_tools, host, stack);
    auto* sound = new SoundPanel(m_tools, host, stack);
    auto* addTrack = new AddTrackPanel(m_tools, host, stack);
    m_workshop = new WorkshopPanel(m_tools, host, stack);
    auto* ogm = new OgmPanel(m_tools, host, stack);
    m_subtitles = new SubtitlesPanel(m_tools, host, stack);
    connect(m_subtitles, &SubtitlesPanel::updateDownloadRequested, this,
            &ToolsWindow::updateDownloadRequested);
    // This order must follow the panel numbers from Cut on, because panelAt finds a panel by its
    // distance from Cut.
    m_panelList = {m_cut, joinAvi, repair, joinVob, sound, addTrack, m_workshop, ogm, m_subtitles};
    for (ToolsPanel* panel : m_panelList) {
        stack->addWidget(panel);
        m_panelSizes << panel->formSize();
    }

    Ui::ToolsPanels& p = *m_panels;
    // Only the widget pointers of the forms are copied, and the widgets stay with their panels. It
    // has to come after the panels are built, when those pointers are set.
    static_cast<Ui::ToolsWindow&>(p) = *m_form;
    static_cast<Ui::CutPanel&>(p) = m_cut->form();
    static_cast<Ui::JoinAviPanel&>(p) = joinAvi->form();
    static_cast<Ui::RepairPanel&>(p) = repair->form();
    static_cast<Ui::JoinVobPanel&>(p) = joinVob->form();
    static_cast<Ui::SoundPanel&>(p) = sound->form();
    static_cast<Ui::AddTrackPanel&>(p) = addTrack->form();
    static_cast<Ui::WorkshopPanel&>(p) = m_workshop->form();
    static_cast<Ui::OgmPanel&>(p) = ogm->form();
    static_cast<Ui::SubtitlesPanel&>(p) = m_subtitles->form();
    p.cutView = m_cut;
    p.joinView = joinAvi;
    p.repairView = repair;
    p.termView = joinVob;
    p.audioView = sound;
    p.addtrackView = addTrack;
    p.aviEncodeView = m_workshop;
    p.ogmView = ogm;
    p.vlmView = m_subtitles;

    // Left until the list is complete, since refreshFolders walks m_panelList.
    refreshFolders();
    for (ToolsPanel* panel : m_panelList)
        panel->refresh();
}

ToolsPanel* ToolsWindow::panelAt(int panel) const
{
    // Cut gives entry 0 and Cut + 2 the repair panel. The page of all tools, or a number past the
    // end, gives nullptr.
    return panel >= Cut ? m_panelList.value(panel - Cut) : nullptr;
}

void ToolsWindow::buildToolBar()
{
    m_toolBar = addToolBar(t("ToolsWindow41"));
    m_toolBar->setObjectName(QStringLiteral("mainToolbar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setIconSize(QSize(24, 24));
    // Keeps the whole bar from being hidden, as this action is the one that would do it.
    m_toolBar->toggleViewAction()->setEnabled(false);
    // Which tools the bar shows is the user's choice, kept from one opening to the next.
    const QStringList shown = Settings::exists(SettingsKeys::toolsToolbarItems)
                                  ? Settings::string(SettingsKeys::toolsToolbarItems)
                                        .split(QLatin1Char(','), Qt::SkipEmptyParts)
                                  : kDefaultItems;
    auto* choice = new QMenu(m_toolBar);
    choice->setObjectName(QStringLiteral("toolbarChoice"));
    for (const ToolItem& item : kItems) {
        const QString name = QString::fromLatin1(item.item);
        QAction* action =
            m_toolBar->addAction(image(QString::fromLatin1(item.image)), t(item.labelKey));
        action->setObjectName(name);
        action->setIconText(t(item.labelKey));
        action->setToolTip(item.ready ? (item.tipKey ? t(item.tipKey) : t(item.labelKey))
                                      : t("ToolsWindow40"));
        action->setEnabled(item.ready);
        action->setVisible(shown.contains(name));
        connect(action, &QAction::triggered, this,
                [this, panel = item.panel] { showPanel(panel); });
        if (item.panel == AllTools)
            m_toolBar->addSeparator();

        QAction* toggle = choice->addAction(t(item.labelKey));
        toggle->setObjectName(name + QStringLiteral("Shown"));
        toggle->setCheckable(true);
        // Set before the connection below, so that building the menu does not write the setting.
        toggle->setChecked(action->isVisible());
        // The complete list is written again at each change, in toolbar order. Hiding CutItem from
        // the default bar stores "AllItem,EncodeAviItem,repairItem".
        connect(toggle, &QAction::toggled, this, [this, action](bool on) {
            action->setVisible(on);
            QStringList visible;
            for (QAction* each : m_toolBar->actions()) {
                // The separator after the first action has no object name, and this test keeps it
                // out of the setting.
                if (!each->objectName().isEmpty() && each->isVisible())
                    visible << each->objectName();
            }
            Settings::setString(SettingsKeys::toolsToolbarItems, visible.join(QLatin1Char(',')));
        });

        if (item.bigButton) {
            auto* big =
                m_form->alltoolsView->findChild<QToolButton*>(QString::fromLatin1(item.bigButton));
            big->setIcon(image(QString::fromLatin1(item.image)));
            big->setProperty("image", QString::fromLatin1(item.image));
            big->setToolTip(action->toolTip());
            big->setEnabled(item.ready);
            // The large button and the toolbar action both end in showPanel, so a tool hidden from
            // the bar can still be opened from the page of all tools.
            connect(big, &QToolButton::clicked, this,
                    [this, panel = item.panel] { showPanel(panel); });
        }
    }
    m_toolBar->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives a position inside the toolbar, while a popup needs one on the screen.
    connect(m_toolBar, &QWidget::customContextMenuRequested, choice,
            [this, choice](const QPoint& at) { choice->popup(m_toolBar->mapToGlobal(at)); });
}

// The one way to change pages: it also sets the size policies, hides the finder, tells the panel
// and resizes the window.
void ToolsWindow::showPanel(int panel)
{
    QStackedWidget* stack = static_cast<QStackedWidget*>(centralWidget());
    // The page already in front is skipped, except on the first call: the stack then stands on
    // page 0 without the window having been sized. Numbers outside the stack are ignored.
    if (panel < 0 || panel >= stack->count() || (m_sized && panel == stack->currentIndex()))
        return;
    m_sized = true;
    for (int other = 0; other < stack->count(); ++other)
        stack->widget(other)->setSizePolicy(
            other == panel ? QSizePolicy::Preferred : QSizePolicy::Ignored,
            other == panel ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    stack->setCurrentIndex(panel);
    // A found file goes to the current panel, so results searched for the previous one are put
    // away.
    if (m_finder)
        m_finder->hide();
    // Called before the size is worked out, because a panel may change its texts in showing and so
    // need more room.
    if (ToolsPanel* shown = panelAt(panel))
        shown->showing();
    // The window takes the panel's size, its top edge kept where it is.
    const QSize size = m_panelSizes.value(panel)
                           .expandedTo(stack->widget(panel)->sizeHint())
                           .expandedTo(QSize(520, 0));
    // Width and height are each the largest asked for. A form of 400 by 300 whose hint is now 450
    // by 280 gives 520 by 300, and the toolbar's height is added to the 300.
    const QPoint topLeft = pos();
    resize(size.width(), size.height() + m_toolBar->sizeHint().height());
    if (isVisible())
        move(topLeft);
    NotificationCenter::instance().post(NotificationNames::updateTrackingMain);
}

int ToolsWindow::currentPanel() const
{
    return static_cast<QStackedWidget*>(centralWidget())->currentIndex();
}

void ToolsWindow::dropFiles(int panel, const QStringList& paths)
{
    // Here the panel is named by the caller and need not be the one in front, unlike in
    // openFoundFile.
    if (ToolsPanel* target = panelAt(panel)) {
        target->dropFiles(paths);
        return;
    }
    // The page of all tools takes nothing.
    const QString path = paths.value(0);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    DesktopServices::instance().beep();
    refreshFolders();
}

// --- Finder ---

FinderWindow* ToolsWindow::finderWindow()
{
    // Created at the first search and then reused, so the connection is made once. Until then
    // m_finder is null, which is why other methods test it.
    if (!m_finder) {
        m_finder = new FinderWindow(this);
        connect(m_finder, &FinderWindow::openRequested, this, &ToolsWindow::openFoundFile);
    }
    return m_finder;
}

void ToolsWindow::searchMedia(int button)
{
    finderWindow()->search(button);
}

// The file goes to the panel in front, by the same path as a drop. It is refused with a beep when
// the page of all tools is in front, when the panel does not take that kind, or when the file no
// longer exists.
bool ToolsWindow::openFoundFile(const QString& path)
{
    ToolsPanel* shown = panelAt(currentPanel());
    if (!shown || !shown->takesFoundFile(path) || !QFileInfo(path).isFile()) {
        DesktopServices::instance().beep();
        return false;
    }
    shown->dropFiles({path});
    DesktopServices::instance().playSound(QStringLiteral("addSpotlight"));
    return true;
}

bool ToolsWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp) {
        if (event->type() == QEvent::Quit) {
            // A quit that another window refuses leaves this one as it was.
            m_quitting = true;
            // The flag has to last while the quit closes the windows. The timer clears it once
            // control is back in the event loop, so a later close is treated as an ordinary one
            // again.
            QTimer::singleShot(0, this, [this] { m_quitting = false; });
        }
        // The event is only watched. Returning true would stop the application from quitting.
        return false;
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- What the panels share ---

void ToolsWindow::choose(Ask kind, const QString& filter, const QString& start,
                         std::function<void(const QStringList&)> done)
{
    m_choose(kind, filter, start, std::move(done));
}

// Runs for refused tasks as well as created ones. A refusal without a reason shows no alert, but
// the panels are still refreshed.
void ToolsWindow::afterCreate(const TheToolsControl::Result& result)
{
    if (!result.created && !result.reason.isEmpty())
        alert(QStringLiteral("createRefused"), t("ToolsWindow46"), result.reason);
    // The tools model forgot what a queued task took: the panels show that.
    for (ToolsPanel* panel : m_panelList)
        panel->refresh();
    refreshFolders();
}

void ToolsWindow::refreshFolders()
{
    for (ToolsPanel* panel : m_panelList)
        panel->refreshFolders();
}

QMessageBox* ToolsWindow::alert(const QString& objectName, const QString& text,
                                const QString& informative, QWidget* over)
{
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok,
                                over ? over : this);
    box->setObjectName(objectName);
    box->setInformativeText(informative);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
    m_alert = box;
    return box;
}

void ToolsWindow::showEvent(QShowEvent* event)
{
    // Each opening starts on the page of all tools.
    if (!event->spontaneous()) {
        showPanel(AllTools);
        refreshFolders(); // a folder may have gone meanwhile
    }
    QMainWindow::showEvent(event);
}

void ToolsWindow::closeEvent(QCloseEvent* event)
{
    // Accepting lets the quit go on. Ignoring the event here would make this window refuse it.
    if (m_quitting) {
        if (m_finder)
            m_finder->close();
        event->accept();
        return;
    }
    if (m_finder)
        m_finder->hide();
    // Never closed, only faded out: the main window comes back in its place.
    event->ignore();
    // The event was ignored, so Qt leaves the window as it is, and what follows is up to the
    // observers of this notification.
    NotificationCenter::instance().post(NotificationNames::toolsWinClose);
}
