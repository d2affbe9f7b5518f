/*
 * Builds the preferences window from a form whose pages sit in one stacked widget, and keeps the
 * controls and the stored settings in step. Values go one way through fill, which reads Settings
 * and sets the controls with their signals blocked, and the other way through bind, which passes
 * the user's changes to PrefControl. Radio buttons are gathered into groups looked up by name, so
 * the groups must exist before either runs. Choices that need a file, a folder or a confirmation
 * go through replaceable callbacks that may answer later; the stored state is then read back, so
 * the controls show what is in force.
 */
#include "services/ui/PreferencesWindow.h"

#include "foundation/Localizer.h"
#include "foundation/ResourceFolder.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TaskStore.h"
#include "foundation/ui/FormText.h"
#include "platform/DesktopServices.h"
#include "services/ui/HelpTags.h"
#include "ui_PreferencesPanes.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

QString t(const char* key)
{
    return tr_key(QString::fromLatin1(key));
}

// The name is the file's base name in the resource folder: "General" gives icons/General.svg.
QIcon image(const QString& name)
{
    return QIcon(ResourceFolder::filePath(QStringLiteral("icons/%1.svg").arg(name)));
}

struct PaneItem
{
    // Becomes the object name of the toolbar action; showPane finds the action again by this name,
    // so it must be unique in the window.
    const char* item;
    const char* labelKey;
    const char* image;
    // Used directly as an index into the stacked widget, so the pages of the form must stand in
    // the order of the Pane enum.
    int pane;
};

// The toolbar's order; each item shows its pane.
const PaneItem kItems[] = {
    {"GeneralItem", "prefControl1", "General", PreferencesWindow::General},
    {"IconeItem", "prefControl3", "Tevanor", PreferencesWindow::Icons},
    {"TasksItem", "prefControl2", "prefTasks", PreferencesWindow::Tasks},
    {"PreviewItem", "prefControl8", "preview", PreferencesWindow::Preview},
    {"LocalItem", "prefControl4", "Localization", PreferencesWindow::Languages},
    {"helpItem", "prefControl12", "help", PreferencesWindow::Help},
    {"majItem", "prefControl9", "miseajour", PreferencesWindow::Updates}};

// Each name is both the object name of a group and the prefix of its radio buttons in the form. A
// name passed to matrix() has to be listed here, or the lookup gives null.
const char* const kMatrices[] = {"matrixDestination", "matrixDimensions", "matrixAfter",
                                 "matrixTask",        "matrixEmpTmp",     "matrixPreview",
                                 "matrixMaj"};

// Shows a row without the group reporting it. A row that has no button leaves the group as it was,
// so an odd stored number does no harm here; the group itself must not be null. Callers may pass a
// condition, which selects row 0 or 1.
void check(QButtonGroup* group, int row)
{
    if (QAbstractButton* button = group->button(row)) {
        const QSignalBlocker block(group);
        button->setChecked(true);
    }
}

// Sets a control without sending its change signal; otherwise showing a setting would write it
// straight back through the connections made in bind. The setter is picked at compile time:
// checked state for buttons, row for combo boxes, value for the rest, here the slider. Whatever
// normally follows the signal, such as the opacity label, must be updated by the caller.
template <typename Widget, typename Value> void quietly(Widget* widget, Value value)
{
    const QSignalBlocker block(widget);
    if constexpr (std::is_base_of_v<QAbstractButton, Widget>)
        widget->setChecked(value);
    else if constexpr (std::is_same_v<Widget, QComboBox>)
        widget->setCurrentIndex(value);
    else
        widget->setValue(value);
}

} // namespace

PreferencesWindow::PreferencesWindow(QWidget* parent)
    : QMainWindow(parent), m_panes(std::make_unique<Ui::PreferencesPanes>())
{
    setObjectName(QStringLiteral("preferencesWindow"));
    setWindowTitle(t("prefControl15"));
    auto* stack = new QStackedWidget(this);
    m_panes->setupUi(stack);
    translateForm(stack);
    setCentralWidget(stack);
    // The menus must have their entries before fill runs, since it selects by row or by text among
    // them.
    m_panes->bulleDelai->addItems(PrefControl::delayMenu());
    m_panes->langueAudio->addItems(PrefControl::languageMenu());
    m_panes->langueSub->addItems(PrefControl::languageMenu());
    const QList<QToolButton*> sets{m_panes->btnMatrix, m_panes->btnShreck, m_panes->btnBlondin,
                                   m_panes->btnPulp};
    // Buttons and icon set names are paired by position, so this list must keep the order of
    // PrefControl::iconSets(), which needs at least as many names. The name is kept on the button
    // as a property, from which the click handler and markIconSet read it.
    for (int i = 0; i < sets.size(); ++i) {
        sets[i]->setIcon(QIcon(ResourceFolder::filePath(
            QStringLiteral("icons/sets/%1vert.svg").arg(PrefControl::iconSets().at(i)))));
        sets[i]->setProperty("iconSet", PrefControl::iconSets().at(i));
    }
    m_panes->btnStandard->setIcon(image(QStringLiteral("Tevanor")));
    // The standard button carries the same property, so it needs no special case when it is
    // clicked or marked.
    m_panes->btnStandard->setProperty("iconSet", QString());
    // Taken after the translation and the menu entries, so that their widths count, and before
    // fill: a long path shown later does not change the size that showPane gives the window.
    for (int pane = 0; pane < stack->count(); ++pane)
        m_paneSizes << stack->widget(pane)->sizeHint();

    // The default file chooser. It returns at once, and the caller's work goes on in `done`, which
    // gets the first selected path or an empty string on cancel. The dialog deletes itself when
    // closed, so the path is read while the finished signal is being handled.
    m_chooseFile = [](QWidget* parent, std::function<void(const QString&)> done) {
        auto* dialog = new QFileDialog(parent, t("prefControl16"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFile);
        // Hidden entries are listed too, so a program in a hidden folder can be reached.
        dialog->setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        dialog->setLabelText(QFileDialog::Accept, t("prefControl17"));
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
            done(result == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString());
        });
        dialog->open();
    };
    m_chooseFolder = [](QWidget* parent, std::function<void(const QString&)> done) {
        auto* dialog = new QFileDialog(parent, t("prefControl18"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setLabelText(QFileDialog::Accept, t("prefControl17"));
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
            done(result == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString());
        });
        dialog->open();
    };
    // Asks before the storage is changed. The refusing button is the default, so pressing Return
    // does not start the move, and `done` gets true for a click on the other button alone.
    m_confirm = [](QWidget* parent, std::function<void(bool)> done) {
        auto* box = new QMessageBox(QMessageBox::Warning, t("prefControl15"), t("prefControl14"),
                                    QMessageBox::NoButton, parent);
        box->setObjectName(QStringLiteral("storageQuestion"));
        box->setInformativeText(t("prefControl13"));
        QPushButton* no = box->addButton(t("TaskController22"), QMessageBox::RejectRole);
        QPushButton* yes = box->addButton(t("TaskController21"), QMessageBox::DestructiveRole);
        yes->setObjectName(QStringLiteral("confirmMove"));
        box->setDefaultButton(no);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(box, &QMessageBox::buttonClicked, box,
                         [yes, done](QAbstractButton* clicked) { done(clicked == yes); });
        box->open();
    };

    // The order matters: showPane needs the toolbar and its actions, while fill and bind both look
    // up the groups that makeGroups creates. Filling before binding also means that nothing is
    // connected yet when the first values are set.
    buildToolBar();
    makeGroups();
    fill();
    bind();
    applyHelpTags(this);
    showPane(General);
}

// Defined here because the header only declares Ui::PreferencesPanes, and the unique_ptr needs the
// complete type to delete it.
PreferencesWindow::~PreferencesWindow() = default;

void PreferencesWindow::buildToolBar()
{
    m_toolBar = addToolBar(t("prefControl15"));
    m_toolBar->setObjectName(QStringLiteral("prefsToolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setIconSize(QSize(24, 24));
    m_toolBar->toggleViewAction()->setEnabled(false); // cannot be hidden or customised
    // An action group is exclusive by default, so checking one item unchecks the one before.
    auto* items = new QActionGroup(this);
    for (const PaneItem& item : kItems) {
        QAction* action =
            m_toolBar->addAction(image(QString::fromLatin1(item.image)), t(item.labelKey));
        action->setObjectName(QString::fromLatin1(item.item));
        action->setCheckable(true);
        items->addAction(action);
        // The triggered signal is not sent by setChecked, so showPane can mark the item without
        // being called again. The pane number is copied into the lambda.
        connect(action, &QAction::triggered, this, [this, pane = item.pane] { showPane(pane); });
    }
}

void PreferencesWindow::makeGroups()
{
    // The radio buttons of a choice are "<name>_<row>" in the form; their group is the name.
    for (const char* name : kMatrices) {
        // Made a direct child of the window, which is the only place matrix() searches.
        auto* group = new QButtonGroup(this);
        group->setObjectName(QString::fromLatin1(name));
        // Rows are counted from 0 up to the first missing button, so the numbers in the form must
        // have no gap: with _0, _1 and _3, the last button would stay outside the group. The row
        // becomes the button's id, the number that idClicked sends and check() takes.
        for (int row = 0;; ++row) {
            auto* button = findChild<QRadioButton*>(
                QStringLiteral("%1_%2").arg(QString::fromLatin1(name), QString::number(row)));
            if (!button)
                break;
            group->addButton(button, row);
        }
    }
}

// Gives null for an unknown name. The callers in this class use the result untested, so a renamed
// group must be renamed in kMatrices, in the form and in each call.
QButtonGroup* PreferencesWindow::matrix(const QString& name) const
{
    return findChild<QButtonGroup*>(name, Qt::FindDirectChildrenOnly);
}

// Serves both toolbar clicks and calls from code, which is why it marks the matching toolbar item
// itself. A number outside the stack changes nothing.
void PreferencesWindow::showPane(int pane)
{
    auto* stack = static_cast<QStackedWidget*>(centralWidget());
    if (pane < 0 || pane >= stack->count())
        return;
    for (const PaneItem& item : kItems) {
        if (item.pane == pane)
            findChild<QAction*>(QString::fromLatin1(item.item))->setChecked(true);
    }
    // Only the pane shown counts in the window's size: it takes the pane's size, its top edge
    // kept where it is.
    for (int other = 0; other < stack->count(); ++other)
        stack->widget(other)->setSizePolicy(
            other == pane ? QSizePolicy::Preferred : QSizePolicy::Ignored,
            other == pane ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    stack->setCurrentIndex(pane);
    // The width is at least 440 and the height is the pane's own: a pane of 380 by 300 gives 440
    // by 300, and a toolbar 50 high then makes the window 440 by 350.
    const QSize size = m_paneSizes.value(pane).expandedTo(QSize(440, 0));
    const QPoint topLeft = pos(); // of the frame: the top edge stays where it is
    // A resize cannot go below the minimum size, so the minimum is cleared first to let the window
    // shrink from a large pane to a small one.
    setMinimumSize(0, 0);
    resize(size.width(), size.height() + m_toolBar->sizeHint().height());
    // Before the window is first shown there is no place to keep, and a move would fix its
    // position in advance.
    if (isVisible())
        move(topLeft);
}

int PreferencesWindow::currentPane() const
{
    return static_cast<QStackedWidget*>(centralWidget())->currentIndex();
}

// Can be called again after bind, because every control is set through check, quietly or a call
// that writes no setting.
void PreferencesWindow::fill()
{
    Ui::PreferencesPanes& p = *m_panes;
    // Tells an absent setting from a stored 0, which the number alone cannot. The update choice
    // depends on it: a stored 0 selects row 0, while an absent setting or any other number selects
    // row 1.
    const auto stored = [](const QString& key) {
        return Settings::exists(key);
    };
    const auto on = [](const QString& key) {
        return Settings::integer(key) == 1;
    };
    // Every group shows the choice in force, stored or not: an absent setting acts as its first
    // choice.
    check(matrix("matrixDestination"), Settings::integer(SettingsKeys::destinationEvent) == 1);
    // Numbers outside the rows are drawn to the nearest one: 7 shows row 2 and -1 shows row 0.
    check(matrix("matrixDimensions"), qBound(0, Settings::integer(SettingsKeys::dimAuto), 2));
    check(matrix("matrixAfter"), Settings::afterEncoding().value_or(0));
    quietly(p.desacFenFinEncodage, on(SettingsKeys::afterTask));
    quietly(p.desacSoundBulle, on(SettingsKeys::soundBulle));
    quietly(p.bulleDelai, qBound(0, Settings::integer(SettingsKeys::delaiBulle), 5));
    quietly(p.desacOpenDML, on(SettingsKeys::openDML));
    quietly(p.closeManager, on(SettingsKeys::closeManager));
    // The setting records that notices are off, so the box shows its opposite: ticked unless the
    // stored number is 1.
    quietly(p.desktopNotices, Settings::integer(SettingsKeys::desktopNoticesOff) != 1);

    // Absent, the window turns wholly transparent in the background: shown as a fade to 0 %.
    const std::optional<int> event = Settings::eventTasksManager();
    check(matrix("matrixTask"), event.value_or(2));
    // The slider has a meaning for row 2 alone, which is also the row shown when nothing is
    // stored.
    p.sliderOpacity->setEnabled(event.value_or(2) == 2);
    quietly(p.sliderOpacity, event ? PrefControl::opacitySliderValue() : 0);
    // The slider was set with its signals blocked, so the label has to be brought up to date by
    // hand.
    p.opacityLabel->setText(PrefControl::opacityText(p.sliderOpacity->value()));
    quietly(p.checkSupprTerm, on(SettingsKeys::supprGreenNow));
    quietly(p.checkAutoLaunch, on(SettingsKeys::autolaunchTasks));
    // The menu row is not the number of tasks: a stored limit of 1 selects row 1, and everything
    // else selects row 0.
    quietly(p.nbreTasks, on(SettingsKeys::maxLaunchedTasks) ? 1 : 0);
    restoreStorage();

    check(matrix("matrixPreview"), qBound(0, Settings::integer(SettingsKeys::toUseForPreview), 2));
    showPlayer();
    quietly(p.checkIndexes, Settings::generIndex());

    markIconSet();
    quietly(p.donotAffectIcones, on(SettingsKeys::setNewIcone));

    quietly(p.desacAutoSelec, on(SettingsKeys::autoLanguageSelection));
    // The language is stored as the text of the menu entry. A text that the menu does not hold
    // gives -1 from findText, which is raised to 0, so the first entry is shown instead of an
    // empty menu.
    const auto language = [](QComboBox* menu, const QString& key) {
        const QString chosen =
            Settings::exists(key) ? Settings::string(key) : t("TevanorControl60");
        quietly(menu, qMax(0, menu->findText(chosen)));
    };
    language(p.langueAudio, SettingsKeys::autoLanguageAudio);
    language(p.langueSub, SettingsKeys::autoLanguageSub);

    // Absent, nothing is looked for at start: "only when I ask".
    check(matrix("matrixMaj"),
          stored(SettingsKeys::majAuto) && Settings::integer(SettingsKeys::majAuto) == 0 ? 0 : 1);
}

// To be called once, as a second call would double every connection. Radio groups and menus use
// idClicked and activated, which are not sent when a row is set in code. Check boxes and the
// slider use toggled and valueChanged, which are, and so code must change those through quietly.
void PreferencesWindow::bind()
{
    Ui::PreferencesPanes& p = *m_panes;
    PrefControl& c = m_control;
    connect(matrix("matrixDestination"), &QButtonGroup::idClicked, &c,
            &PrefControl::setDestinationEvent);
    connect(matrix("matrixDimensions"), &QButtonGroup::idClicked, &c, &PrefControl::setDimAuto);
    connect(matrix("matrixAfter"), &QButtonGroup::idClicked, &c, &PrefControl::setAfterEncoding);
    connect(p.desacFenFinEncodage, &QCheckBox::toggled, &c, &PrefControl::setAfterTask);
    connect(p.desktopNotices, &QCheckBox::toggled, &c, &PrefControl::setDesktopNotices);
    connect(p.desacSoundBulle, &QCheckBox::toggled, &c, &PrefControl::setSoundBulle);
    connect(p.bulleDelai, &QComboBox::activated, &c, &PrefControl::setDelaiBulle);
    connect(p.desacOpenDML, &QCheckBox::toggled, &c, &PrefControl::setOpenDML);
    connect(p.closeManager, &QCheckBox::toggled, &c, &PrefControl::setCloseManager);

    connect(matrix("matrixTask"), &QButtonGroup::idClicked, &c, &PrefControl::setEventTasksManager);
    // When the control allows the slider again, its position and label are read afresh, since they
    // may still show the value from before.
    connect(&c, &PrefControl::opacityEnabledChanged, this, [this](bool enabled) {
        m_panes->sliderOpacity->setEnabled(enabled);
        if (enabled) {
            quietly(m_panes->sliderOpacity, PrefControl::opacitySliderValue());
            m_panes->opacityLabel->setText(
                PrefControl::opacityText(m_panes->sliderOpacity->value()));
        }
    });
    connect(p.sliderOpacity, &QSlider::valueChanged, this, [this](int value) {
        m_control.setOpacityTasksManager(value);
        m_panes->opacityLabel->setText(PrefControl::opacityText(value));
    });
    connect(p.checkSupprTerm, &QCheckBox::toggled, &c, &PrefControl::setSupprGreenNow);
    connect(p.checkAutoLaunch, &QCheckBox::toggled, &c, &PrefControl::setAutolaunchTasks);
    connect(p.nbreTasks, &QComboBox::activated, &c, &PrefControl::setMaxLaunchedTasks);
    connect(&c, &PrefControl::oneProcessorWarning, this, [this] {
        alert(QStringLiteral("processorWarning"), t("prefControl10"), t("prefControl11"));
    });
    // Goes to the window and not straight to the control, because the move may need a folder and a
    // confirmation and can still be given up.
    connect(matrix("matrixEmpTmp"), &QButtonGroup::idClicked, this,
            &PreferencesWindow::onStorageChosen);

    connect(matrix("matrixPreview"), &QButtonGroup::idClicked, this,
            &PreferencesWindow::onPlayerChosen);
    connect(p.checkIndexes, &QCheckBox::toggled, &c, &PrefControl::setGenerIndex);

    for (QToolButton* set : {p.btnMatrix, p.btnShreck, p.btnBlondin, p.btnPulp, p.btnStandard}) {
        connect(set, &QToolButton::clicked, this, [this, set] {
            // The marks are then taken from the stored setting, not from the click itself.
            m_control.chooseIconSet(set->property("iconSet").toString());
            markIconSet();
        });
    }
    connect(p.donotAffectIcones, &QCheckBox::toggled, &c, &PrefControl::setNewIcone);

    connect(p.desacAutoSelec, &QCheckBox::toggled, &c, &PrefControl::setAutoLanguageSelection);
    connect(p.langueAudio, &QComboBox::textActivated, &c, &PrefControl::setAutoLanguageAudio);
    connect(p.langueSub, &QComboBox::textActivated, &c, &PrefControl::setAutoLanguageSub);

    connect(matrix("matrixMaj"), &QButtonGroup::idClicked, &c, &PrefControl::setMajAuto);
    connect(p.checkNow, &QPushButton::clicked, this, &PreferencesWindow::updateCheckRequested);
    connect(p.openManual, &QPushButton::clicked, this, &PreferencesWindow::manualRequested);
}

// Sets the state of each button, not just the chosen one, so that the earlier mark goes away.
void PreferencesWindow::markIconSet()
{
    const QString chosen = Settings::string(SettingsKeys::chooseIcone);
    for (QToolButton* set : {m_panes->btnMatrix, m_panes->btnShreck, m_panes->btnBlondin,
                             m_panes->btnPulp, m_panes->btnStandard}) {
        const QSignalBlocker block(set);
        set->setChecked(set->property("iconSet").toString() == chosen);
    }
}

// Shows the row and the path of the storage in force, taken from one reading so that they agree.
// It also undoes a click on the radio buttons that led to no move.
void PreferencesWindow::restoreStorage()
{
    const PrefControl::Storage storage = PrefControl::storage();
    check(matrix("matrixEmpTmp"), storage.row);
    m_panes->pathTMP->setText(storage.path);
}

void PreferencesWindow::onStorageChosen(int row)
{
    // Nothing is deleted before the user has chosen the folder, it has been found usable, and
    // the deletion has been confirmed.
    if (!m_control.canMove()) {
        // The clicked radio button is already selected at this point, so the former row is put
        // back a moment later, while the alert is open. The timer is tied to the window and does
        // not fire once the window is gone.
        QTimer::singleShot(100, this, &PreferencesWindow::restoreStorage);
        alert(QStringLiteral("storageRefused"),
              PrefControl::reason(PrefControl::Move::TaskRunning, {}), {});
        return;
    }
    if (row == 0) {
        moveStorageTo(0, {});
        return;
    }
    // The chooser may answer long after this method has returned; an empty folder means that it
    // was cancelled.
    m_chooseFolder(this, [this](const QString& folder) {
        if (folder.isEmpty()) {
            restoreStorage();
            return;
        }
        moveStorageTo(1, folder);
    });
}

void PreferencesWindow::moveStorageTo(int row, const QString& folder)
{
    // Row 0 stands for the support folder, which skips the check made on a chosen folder. There
    // the target only serves the messages; the move itself gets the empty folder and the row.
    const QString target = row == 0 ? TaskStore::supportFolder() : folder;
    const PrefControl::Move check =
        row == 0 ? PrefControl::Move::Done : PrefControl::checkTarget(target);
    if (check != PrefControl::Move::Done) {
        restoreStorage();
        DesktopServices::instance().beep();
        alert(QStringLiteral("storageRefused"), PrefControl::reason(check, target), {});
        return;
    }
    // Everything is captured by value, because the answer can come when this method's arguments no
    // longer exist.
    m_confirm(this, [this, row, folder, target](bool confirmed) {
        if (!confirmed) {
            QTimer::singleShot(100, this, &PreferencesWindow::restoreStorage);
            return;
        }
        QString failed;
        const PrefControl::Move move = m_control.moveStorage(row, folder, &failed);
        // Read back after success and failure alike, so the controls follow the real outcome. A
        // failure message names the path reported in `failed`, or the target if none was reported.
        restoreStorage();
        if (move != PrefControl::Move::Done)
            alert(QStringLiteral("storageRefused"),
                  PrefControl::reason(move, failed.isEmpty() ? target : failed), {});
    });
}

void PreferencesWindow::showPlayer()
{
    const int row = Settings::integer(SettingsKeys::toUseForPreview);
    m_panes->pathPlayer->setText(row == 0 ? t("prefControl19")
                                          : Settings::string(SettingsKeys::pathPlayer));
    m_panes->checkIndexes->setEnabled(true);
}

// Row 0 needs no program and is stored at once. Another row is stored only through choosePlayer,
// with the program that the chooser returns, and a cancelled chooser passes an empty path the same
// way.
void PreferencesWindow::onPlayerChosen(int row)
{
    if (row == 0) {
        m_control.choosePlayer(0, {});
        showPlayer();
        return;
    }
    m_chooseFile(this, [this, row](const QString& program) {
        const PrefControl::PlayerChoice choice = m_control.choosePlayer(row, program);
        // The group follows the stored setting, so a choice that was not taken does not stay
        // selected.
        check(matrix("matrixPreview"), Settings::integer(SettingsKeys::toUseForPreview));
        showPlayer();
        if (choice == PrefControl::PlayerChoice::Accepted)
            return;
        // Must come after showPlayer, which writes the same label. The text stays until the player
        // is shown again; an alert is added only for a wrong program.
        m_panes->pathPlayer->setText(t("prefControl5"));
        if (choice == PrefControl::PlayerChoice::WrongProgram)
            alert(QStringLiteral("playerRefused"), t("prefControl6"), t("prefControl7"));
    });
}

// Does not wait for the answer: the box opens over the window, the caller goes on, and the box
// deletes itself when closed. The object name tells one alert from another.
void PreferencesWindow::alert(const QString& objectName, const QString& text,
                              const QString& informative)
{
    auto* box =
        new QMessageBox(QMessageBox::Warning, t("prefControl15"), text, QMessageBox::Ok, this);
    box->setObjectName(objectName);
    box->setInformativeText(informative);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
