/*
 * Turns the controller's signals into widgets and the user's clicks into calls on the controller.
 * Rows come and go with rowAdded and rowRemoved, while refreshCounters() rereads the whole queue
 * state, so labels, buttons and the switch follow the controller and not the last click. Lasting
 * sheets are opened with open(), which returns at once, and mostly delete themselves when closed.
 * applyBackgroundBehaviour() governs how the window and its sheets hide, fade and return, sharing
 * m_fade, m_hiddenInBackground, m_hiddenSheets and m_needChangeManagerState with fadeStep(),
 * hideWithSheets() and showEvent(). The toolbar has to exist before the first row is added,
 * because adding a row refreshes the toolbar's actions.
 */
#include "queue/ui/QueueWindow.h"

#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TaskStore.h"
#include "queue/ProgrammedStart.h"
#include "queue/ReniceTask.h"
#include "queue/TaskController.h"
#include "queue/TaskDetails.h"
#include "queue/Tn3TaskView.h"
#include "queue/ui/TaskRowWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// For keys written as literals in this file; keys that arrive as a QString go straight to
// tr_key().
QString t(const char* key)
{
    return tr_key(QString::fromLatin1(key));
}

} // namespace

// The labels, the switch and the other widgets made without a parent get one when a layout, a
// scroll area or the drawer takes them, and are then deleted with the window.
QueueWindow::QueueWindow(TaskController& controller, QWidget* parent)
    : QMainWindow(parent), m_controller(controller), m_programmed(&controller.programmedStart()),
      m_status(new QLabel), m_counters(new QLabel), m_drawerCounters(new QLabel),
      m_switch(new QComboBox), m_drawer(new QDockWidget(t("TaskController8"), this))
{
    setWindowTitle(QStringLiteral("Tevanor 3"));
    resize(640, 480);
    // Must come before the loop over controller.items(): addRow() calls refreshCounters(), which
    // dereferences the actions created here.
    buildToolBar();

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* top = new QHBoxLayout;
    // The order of the entries matters: refreshCounters() selects 0 while the queue runs and 1
    // while it is stopped.
    m_switch->addItems({t("TaskController1"), t("TaskController3")});
    m_switch->setCurrentIndex(1);
    top->addWidget(m_status, 1);
    top->addWidget(m_counters);
    top->addWidget(m_switch);
    layout->addLayout(top);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* list = new QWidget;
    m_rows = new QVBoxLayout(list);
    m_rows->setSpacing(2);
    // The stretch stays the last item and packs the rows against the top. addRow() counts on it:
    // with two rows the layout holds three items, so the next row goes in at index 2.
    m_rows->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    setCentralWidget(central);

    // saveState() and restoreState() recognise docks and toolbars by object name, so changing this
    // name loses the saved layout.
    m_drawer->setObjectName(QStringLiteral("drawer"));
    m_drawer->setWidget(m_drawerCounters);
    m_drawerCounters->setMinimumSize(200, 100);
    addDockWidget(Qt::RightDockWidgetArea, m_drawer);
    m_drawer->hide();

    // Tasks already in the queue have no rowAdded signal left to come for this window, so their
    // rows are made by hand before connecting.
    for (Tn3TaskView* item : controller.items())
        addRow(item);
    connect(&controller, &TaskController::rowAdded, this, &QueueWindow::addRow);
    connect(&controller, &TaskController::rowRemoved, this, &QueueWindow::removeRow);
    connect(&controller, &TaskController::countersChanged, this, &QueueWindow::refreshCounters);
    connect(&controller, &TaskController::statusTextChanged, this, &QueueWindow::refreshCounters);
    connect(&controller, &TaskController::queueRunningChanged, this, &QueueWindow::refreshCounters);
    // A window hidden by the background behaviour stays hidden here;
    // applyBackgroundBehaviour(true) is what shows it again. One hidden by any other means is
    // shown at once.
    connect(&controller, &TaskController::raiseWindowRequested, this, [this] {
        if (!isVisible() && !m_hiddenInBackground)
            show();
        raise();
    });
    connect(&controller, &TaskController::windowCloseRequested, this, &QWidget::hide);
    connect(&controller, &TaskController::countdownStarted, this, &QueueWindow::showCountdown);
    // The label is null until the first countdown. When a countdown ends its dialog is only
    // hidden, so the pointer stays valid until showCountdown() replaces both.
    connect(&controller, &TaskController::countdownChanged, this, [this](int seconds) {
        if (m_countdownLine)
            m_countdownLine->setText(tr_key(QStringLiteral("TaskController17")).arg(seconds));
    });
    connect(&controller, &TaskController::countdownFinished, this, [this] {
        // Its end is not a cancellation: the sheet goes without saying it was dismissed.
        if (m_countdown) {
            m_countdown->disconnect(&m_controller);
            m_countdown->accept();
        }
        // Held as it was while it warned, the window now takes its background behaviour again.
        applyBackgroundBehaviour(QGuiApplication::applicationState() == Qt::ApplicationActive);
    });
    connect(&controller, &TaskController::powerActionRefused, this,
            &QueueWindow::showPowerActionRefused);
    connect(&controller, &TaskController::endOfTaskPanelRequested, this,
            &QueueWindow::showEndOfTaskPanel);
    // activated comes from the user's choice alone, not from setCurrentIndex(), so
    // refreshCounters() can set the switch without starting or pausing the queue.
    connect(m_switch, &QComboBox::activated, &controller, &TaskController::startPauseQueue);
    connect(m_programmed, &ProgrammedStart::clockImageChanged, this,
            [this](const QString& image) { m_clock->setIcon(TaskRowWidget::icon(image)); });
    m_fade.setInterval(20);
    connect(&m_fade, &ClockTimer::timeout, this, &QueueWindow::fadeStep);
    // Second half of the wait begun in applyBackgroundBehaviour(): once the drawer it closed is
    // gone, the behaviour is applied again. Without the flag, a drawer closed by the user would
    // send the window to the background.
    connect(m_drawer, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (!visible && m_needChangeManagerState) {
            m_needChangeManagerState = false;
            applyBackgroundBehaviour(false);
        }
    });
    connect(&controller, &TaskController::runnerLockRefused, this,
            &QueueWindow::showRunnerLockRefused);
    // Every state other than active, be it inactive, hidden or suspended, counts as being in the
    // background.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                applyBackgroundBehaviour(state == Qt::ApplicationActive);
            });
    // The toolbar's place and the drawer come back as they were left.
    restoreState(QByteArray::fromBase64(
        Settings::string(QStringLiteral("NSToolbar Configuration tasksToolBar")).toLatin1()));
    // The restored state may have opened the drawer again, so it is hidden once more and the
    // window starts with it closed.
    m_drawer->hide();
    // Needed for an empty queue, where no addRow() has filled the labels or set the buttons.
    refreshCounters();
}

QueueWindow::~QueueWindow()
{
    // The panel has no parent to delete it. The QPointer is null if no task end was ever shown,
    // and deleting null does nothing.
    delete m_endPanel;
    // The state is binary, so it is stored as Base64 text; the constructor decodes it the same way
    // under the same key.
    Settings::setString(QStringLiteral("NSToolbar Configuration tasksToolBar"),
                        QString::fromLatin1(saveState().toBase64()));
}

void QueueWindow::buildToolBar()
{
    QToolBar* bar = addToolBar(QStringLiteral("tasksToolBar"));
    // Also the name under which saveState() records the bar's place.
    bar->setObjectName(QStringLiteral("tasksToolBar"));
    // The actions the queue state enables or disables are kept in members for refreshCounters();
    // the details action is always available and stays local.
    m_resume = bar->addAction(TaskRowWidget::icon(QStringLiteral("ResumeJob")),
                              t("TaskController1"), &m_controller, &TaskController::menuStartQueue);
    m_resume->setToolTip(t("TaskController2"));
    m_stop = bar->addAction(TaskRowWidget::icon(QStringLiteral("StopJob")), t("TaskController3"),
                            &m_controller, &TaskController::menuStopQueue);
    m_stop->setToolTip(t("TaskController4"));
    // An empty widget that takes all the spare width, pushing the actions added after it to the
    // far end of the bar.
    auto* space = new QWidget;
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(space);
    m_clean = bar->addAction(TaskRowWidget::icon(QStringLiteral("sweep")), t("TaskController24"),
                             &m_controller, &TaskController::cleanTerminedTask);
    m_clean->setToolTip(t("TaskController5"));
    m_clock = bar->addAction(TaskRowWidget::icon(QStringLiteral("clock")), t("TaskController6"),
                             this, [this] { openProgrammedStart(); });
    m_clock->setToolTip(t("TaskController7"));
    QAction* details =
        bar->addAction(TaskRowWidget::icon(QStringLiteral("infotaches")), t("TaskController8"),
                       this, [this] { m_drawer->setVisible(!m_drawer->isVisible()); });
    details->setToolTip(t("TaskController9"));
    bar->setVisible(!Settings::toolbarHidden());
    bar->setMovable(true);
    // The text stored answers whether the bar is hidden: a visible bar writes NO, a hidden one
    // YES.
    connect(bar, &QToolBar::visibilityChanged, this, [](bool visible) {
        Settings::setString(SettingsKeys::taskBarVisible,
                            visible ? QStringLiteral("NO") : QStringLiteral("YES"));
    });
}

// The row is made without a parent; inserting it in the layout hands it to the list widget, where
// row() can find it among the window's descendants.
void QueueWindow::addRow(Tn3TaskView* item)
{
    auto* row = new TaskRowWidget(item);
    connect(row, &TaskRowWidget::detailsRequested, this, &QueueWindow::openDetails);
    connect(row, &TaskRowWidget::warningRequested, this, &QueueWindow::showWarning);
    m_rows->insertWidget(m_rows->count() - 1, row); // at the bottom, above the stretch
    refreshCounters();
}

// The uid is read from the item, so the item must still be alive when this runs.
void QueueWindow::removeRow(Tn3TaskView* item, bool poof)
{
    // deleteLater() lets the row finish any signal it is in the middle of. Until the event loop
    // deletes it, row() can still return it for that uid.
    if (TaskRowWidget* widget = row(item->myUid()))
        widget->deleteLater();
    // The cloud is drawn when poof is false. It is set to the left of the pointer and below it: a
    // pointer at (500, 300) puts its corner at (352, 348).
    if (!poof)
        showPuff(QCursor::pos() + QPoint(-148, 48));
    refreshCounters();
}

void QueueWindow::showPuff(const QPoint& at)
{
    // A row deleted by the user vanishes in a small cloud that fades where the pointer is.
    auto* puff = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    puff->setObjectName(QStringLiteral("puff"));
    puff->setAttribute(Qt::WA_DeleteOnClose);
    puff->setText(QStringLiteral("<span style='font-size:28px; color:#999'>☁</span>"));
    puff->move(at);
    puff->show();
    // The timer belongs to the label, so closing the label deletes both. Opacity goes from 1 to
    // about 0.85, 0.70 and so on down to 0.10; the seventh tick would pass below 0.05 and closes
    // it, some 350 ms after the start.
    auto* fade = new QTimer(puff);
    connect(fade, &QTimer::timeout, puff, [puff, fade] {
        const qreal opacity = puff->windowOpacity() - 0.15;
        if (opacity <= 0.05) {
            fade->stop();
            puff->close();
        } else {
            puff->setWindowOpacity(opacity);
        }
    });
    fade->start(50);
}

// Searches all descendants by object name and returns null when no row has this uid, so callers
// must test the result.
TaskRowWidget* QueueWindow::row(const QString& uid) const
{
    return findChild<TaskRowWidget*>(QStringLiteral("row-") + uid);
}

// Plain form of the counts, in the order red, yellow, green, blue: two red, one yellow, three
// green and no blue give "2 1 3 0".
QString QueueWindow::counterText() const
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(m_controller.tRed())
        .arg(m_controller.tYellow())
        .arg(m_controller.tGreen())
        .arg(m_controller.tBlue());
}

// Rereads everything on each call instead of applying a change, so it can be called at any time
// and any number of times once the toolbar is built.
void QueueWindow::refreshCounters()
{
    m_status->setText(m_controller.statusText());
    const QString counters =
        QStringLiteral(
            "<span style='color:#d9372b'>●</span> %1&nbsp; <span style='color:#f2c230'>●</span> "
            "%2&nbsp; "
            "<span style='color:#3aa544'>●</span> %3&nbsp; <span style='color:#3b6fd4'>●</span> %4")
            .arg(m_controller.tRed())
            .arg(m_controller.tYellow())
            .arg(m_controller.tGreen())
            .arg(m_controller.tBlue());
    m_counters->setText(counters);
    // Each arg() fills the lowest numbered marker still left, so labels and counts must alternate
    // in exactly this order.
    m_drawerCounters->setText(QStringLiteral("%1: %2\n%3: %4\n%5: %6\n%7: %8")
                                  .arg(t("ConstantString1"))
                                  .arg(m_controller.tRed())
                                  .arg(t("ConstantString4"))
                                  .arg(m_controller.tYellow())
                                  .arg(t("ConstantString2"))
                                  .arg(m_controller.tGreen())
                                  .arg(t("ConstantString3"))
                                  .arg(m_controller.tBlue()));
    // Puts the switch back on the real state, even when the user's choice did not take effect.
    m_switch->setCurrentIndex(m_controller.queueRunning() ? 0 : 1);
    m_resume->setEnabled(!m_controller.queueRunning());
    m_stop->setEnabled(m_controller.queueRunning());
    // Cleaning removes finished tasks, the green count, so with none there is nothing to clean.
    m_clean->setEnabled(m_controller.tGreen() >= 1);
    m_clock->setEnabled(!m_controller.queueRunning());
}

// open() does not block: the controller's signal returns while the box is still up, and
// WA_DeleteOnClose frees it when dismissed.
void QueueWindow::showRunnerLockRefused(const QString& message)
{
    QApplication::beep();
    auto* box = new QMessageBox(QMessageBox::Information, t("TaskController2"),
                                t("TaskController2"), QMessageBox::Close, this);
    box->setObjectName(QStringLiteral("runnerLockRefused"));
    box->setInformativeText(message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

// The title and the error are read now and the box keeps no pointer to the item, so it can outlive
// the task.
void QueueWindow::showWarning(Tn3TaskView* item)
{
    auto* box = new QMessageBox(QMessageBox::Warning, item->title(), item->title(),
                                QMessageBox::Close, this);
    box->setInformativeText(item->errorText());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

void QueueWindow::showCountdown(const QString& messageKey)
{
    // A finished or dismissed countdown is only hidden, so the previous dialog is removed here and
    // at most one exists. On the first call the pointer is null and nothing happens.
    delete m_countdown;
    m_countdown = new QDialog(this);
    m_countdown->setObjectName(QStringLiteral("countdown"));
    m_countdown->setWindowModality(Qt::WindowModal);
    // A warning before the machine sleeps or powers off: in front of everything and never faded
    // with the window, whatever the window does in the background.
    m_countdown->setWindowFlag(Qt::WindowStaysOnTopHint);
    m_countdown->setWindowOpacity(1.0);
    // A fade still running would lower the window again at its next tick, so it is stopped before
    // the opacity is put back to full.
    m_fade.stop();
    setOpacityWithSheets(1.0);
    auto* layout = new QVBoxLayout(m_countdown);
    layout->addWidget(new QLabel(tr_key(messageKey)));
    layout->addWidget(new QLabel(t("TaskController16")));
    // Starts from the controller's present count; countdownChanged rewrites the text from then on.
    m_countdownLine =
        new QLabel(tr_key(QStringLiteral("TaskController17")).arg(m_controller.secRebour()));
    layout->addWidget(m_countdownLine);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    // The button, Esc and the window's close button all dismiss it, and with it the action.
    connect(buttons, &QDialogButtonBox::rejected, m_countdown, &QDialog::reject);
    connect(m_countdown, &QDialog::rejected, &m_controller, &TaskController::cancelCountdown);
    // The sheet is modal to this window, so the window is brought back first if it was closed or
    // hidden in the background.
    if (!isVisible())
        show();
    m_countdown->open();
}

void QueueWindow::showPowerActionRefused(const QString& reason)
{
    QApplication::beep();
    auto* box = new QMessageBox(QMessageBox::Warning, t("TaskController35"), t("TaskController35"),
                                QMessageBox::Close, this);
    box->setObjectName(QStringLiteral("powerActionRefused"));
    box->setInformativeText(reason);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

// Returns null when the user has asked not to see the notice again. Otherwise the pointer is good
// only until the notice is closed, which deletes it.
QMessageBox* QueueWindow::showStartUpNotice()
{
    if (Settings::integer(SettingsKeys::dontDisplay) == 1)
        return nullptr;
    auto* notice = new QMessageBox(QMessageBox::Information, t("QueueWindow4"), t("QueueWindow4"),
                                   QMessageBox::Ok, this);
    notice->setObjectName(QStringLiteral("readItPlease"));
    notice->setInformativeText(t("QueueWindow5"));
    auto* dontShow = new QCheckBox(t("QueueWindow6"));
    dontShow->setObjectName(QStringLiteral("dontDisplay"));
    notice->setCheckBox(dontShow);
    // Saved at each toggle and not on closing, so the choice holds however the notice is
    // dismissed; clearing the box again writes 0.
    connect(dontShow, &QCheckBox::toggled, this,
            [](bool on) { Settings::setInteger(SettingsKeys::dontDisplay, on ? 1 : 0); });
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->open();
    return notice;
}

// For a screen area of 1920 by 1040 at (0, 0) and a panel of 300 by 60, x is (1920 - 300) / 2 =
// 810 and y is 1040 - 100 - 60 = 880, so the bottom edge lies at 940.
QPoint QueueWindow::endOfTaskPanelPosition(const QRect& screen, const QSize& panel)
{
    // Centred, its bottom edge 100 points above the bottom of the screen.
    return {screen.x() + (screen.width() - panel.width()) / 2,
            screen.y() + screen.height() - 100 - panel.height()};
}

QWidget* QueueWindow::showEndOfTaskPanel()
{
    // One panel: shown fully for two seconds, then fading out in a second. A task ending while
    // it shows brings it back to full.
    if (!m_endPanel) {
        // Above every window, the queue window too when it floats above the others, and never
        // taking the focus from what the user is doing.
        m_endPanel = new QLabel(t("Tn3TaskView10"), nullptr,
                                Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                    Qt::WindowDoesNotAcceptFocus);
        m_endPanel->setAttribute(Qt::WA_ShowWithoutActivating);
        m_endPanel->setObjectName(QStringLiteral("taskEnd"));
        m_endPanel->setStyleSheet(QStringLiteral("padding: 12px; font-size: 16px"));
        m_endPanel->adjustSize();
        // Both timers are children of the panel: they are deleted with it, and later calls find
        // them by object name. Their intervals are set only here, so a timing changed afterwards
        // has no effect on an existing panel.
        auto* fade = new QTimer(m_endPanel);
        fade->setObjectName(QStringLiteral("endPanelFade"));
        fade->setInterval(m_endPanelTiming.fadeStepMs);
        QLabel* panel = m_endPanel;
        connect(fade, &QTimer::timeout, panel, [panel, fade] {
            // With the default timing this takes about nine ticks of 100 ms: the opacity falls
            // from 1 by tenths, and the step that would reach 0.1 hides the panel instead.
            const qreal opacity = panel->windowOpacity() - 0.1;
            if (opacity <= 0.1) {
                fade->stop();
                panel->hide(); // kept for the next task's end
            } else {
                panel->setWindowOpacity(opacity);
            }
        });
        auto* wait = new QTimer(m_endPanel);
        wait->setObjectName(QStringLiteral("endPanelWait"));
        wait->setSingleShot(true);
        wait->setInterval(m_endPanelTiming.fullMs);
        // The single-shot wait starts the fade. qOverload picks the start() without arguments,
        // which keeps the interval set above.
        connect(wait, &QTimer::timeout, fade, qOverload<>(&QTimer::start));
    }
    // Placed again at each showing, since the primary screen or its free area may have changed.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        m_endPanel->move(endOfTaskPanelPosition(screen->availableGeometry(), m_endPanel->size()));
    // The fade must stop before the opacity is raised, or its next tick would go on dimming the
    // panel during the new wait.
    m_endPanel->findChild<QTimer*>(QStringLiteral("endPanelFade"))->stop();
    m_endPanel->setWindowOpacity(1.0);
    m_endPanel->show();
    m_endPanel->raise();
    // Starting a running timer restarts it: a task ending 1.5 s into the wait keeps the panel at
    // full until 3.5 s after it first appeared.
    m_endPanel->findChild<QTimer*>(QStringLiteral("endPanelWait"))->start();
    return m_endPanel;
}

// Returns null when the user keeps the start already planned; otherwise the sheet, which is
// deleted when closed.
QDialog* QueueWindow::openProgrammedStart()
{
    if (m_programmed->pending()) {
        QMessageBox ask(QMessageBox::Question, t("TaskController20"), t("TaskController20"),
                        QMessageBox::NoButton, this);
        ask.setInformativeText(t("TaskController23"));
        QPushButton* yes = ask.addButton(t("TaskController21"), QMessageBox::AcceptRole);
        ask.addButton(t("TaskController22"), QMessageBox::RejectRole);
        ask.exec();
        // With buttons of its own, the value of exec() does not tell which was pressed, so the
        // button is compared. Dismissing the question counts as a refusal and keeps the planned
        // start.
        if (ask.clickedButton() != yes)
            return nullptr;
        // The old start is dropped before the sheet opens, so cancelling the sheet afterwards does
        // not bring it back.
        m_programmed->cancel();
    }
    const ProgrammedStart::Sheet values = ProgrammedStart::openSheet(QDateTime::currentDateTime());
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("programmedStart"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* form = new QFormLayout(sheet);
    auto* date = new QLineEdit(values.date);
    date->setObjectName(QStringLiteral("date"));
    auto* time = new QLineEdit(values.time);
    time->setObjectName(QStringLiteral("time"));
    auto* stepper = new QSpinBox;
    // The stepper counts the seconds of a day, from 0 to 24 * 3600 - 1 = 86399.
    stepper->setRange(0, 86399);
    stepper->setSingleStep(60);
    stepper->setValue(values.stepper);
    // A click moves the time by a minute, or by ten with the Option (Alt) key held.
    connect(stepper, &QSpinBox::valueChanged, time,
            [time, stepper, last = values.stepper](int value) mutable {
                // Only the direction of the spin box's own move is used: going from 3600 to 3660
                // means up, and step() works out the real target from last, which the lambda keeps
                // between clicks.
                const int direction = value > last ? 1 : -1;
                const int next = ProgrammedStart::step(
                    last, direction, QApplication::keyboardModifiers() & Qt::AltModifier);
                // Held within the day: a step down that would land on -30 gives 0.
                last = qBound(0, next, 86399);
                // Without the blocker, setValue() would emit valueChanged again and run this
                // lambda a second time for the same click.
                const QSignalBlocker block(stepper);
                stepper->setValue(last);
                time->setText(ProgrammedStart::stepperText(last));
            });
    form->addRow(t("TaskController18"), date);
    form->addRow(t("TaskController6"), time);
    form->addRow(QString(), stepper);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, sheet, [this, sheet, date, time] {
        // validate() is the one place where the typed date and time are handed over. If it refuses
        // them the sheet stays open with the text as typed, since only accept() closes it.
        if (!m_programmed->validate(date->text(), time->text())) {
            QApplication::beep();
            QMessageBox::warning(sheet, t("TaskController18"), t("TaskController19"));
            return;
        }
        sheet->accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    return sheet;
}

// The values shown are those of the moment the sheet opens; only the priority popup and the lock
// are updated afterwards. The returned pointer is good until the sheet is closed.
QDialog* QueueWindow::openDetails(Tn3TaskView* task)
{
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("details"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // A task cleaned away while its sheet is open takes the sheet with it.
    const QPointer<Tn3TaskView> item(task);
    connect(task, &Tn3TaskView::ended, sheet, &QDialog::close);
    connect(task, &QObject::destroyed, sheet, &QDialog::close);
    auto* form = new QFormLayout(sheet);
    if (TaskDetails::usesEncodeSheet(task->type())) {
        const TaskDetails::Encode details = TaskDetails::encode(*task);
        auto* picture = new QLabel;
        picture->setPixmap(QPixmap(details.picture).scaledToWidth(240, Qt::SmoothTransformation));
        form->addRow(picture);
        // Each first string is both the key in details.fields and the object name of the value
        // label, so the two must stay the same. A key with no value leaves its label empty. The
        // list order is the order on the sheet.
        const QList<QPair<const char*, const char*>> rows = {{"uidInfo", "UID"},
                                                             {"timeInfo", "Duration"},
                                                             {"typeInfo", "Source"},
                                                             {"statusInfo", "State"},
                                                             {"vidCodecInfo", "Video codec"},
                                                             {"qvInfo", "Quality"},
                                                             {"passInfo", "Passes"},
                                                             {"dimInfo", "Size"},
                                                             {"cropInfo", "Cropped"},
                                                             {"debVInfo", "Video bitrate"},
                                                             {"audCodecInfo", "Audio codec"},
                                                             {"devAInfo", "Audio bitrate"},
                                                             {"gainInfo", "Gain"},
                                                             {"channelInfo", "Channels"},
                                                             {"bivxInfo", "Second track"},
                                                             {"deinterlaceInfo", "Deinterlaced"},
                                                             {"accentuationInfo", "Sharpened"},
                                                             {"reducBruitInfo", "Denoised"},
                                                             {"subInfo", "Subtitles"}};
        for (const auto& [field, label] : rows) {
            auto* value = new QLabel(details.fields.value(QString::fromLatin1(field)));
            value->setObjectName(QString::fromLatin1(field));
            form->addRow(QString::fromLatin1(label), value);
        }
        auto* priority = new QComboBox;
        priority->setObjectName(QStringLiteral("nicePopup"));
        // The popup works by index, not by nice value: 0 is +20, 1 is 0 and 2 is -20. Both
        // details.priority and chooseNiceEntry() use that index, so the order cannot change alone.
        priority->addItems({QStringLiteral("+20"), QStringLiteral("0"), QStringLiteral("-20")});
        priority->setCurrentIndex(details.priority);
        priority->setEnabled(details.priorityEnabled);
        connect(priority, &QComboBox::activated, sheet, [item, priority, sheet](int entry) {
            if (!item)
                return;
            if (!item->chooseNiceEntry(entry)) {
                // The popup already shows the refused choice, so it is set back to the task's real
                // priority. This does not emit activated, so the handler is not run again.
                priority->setCurrentIndex(item->priority());
                QApplication::beep();
                QMessageBox::warning(sheet, t("QueueWindow3"), ReniceTask::instance().lastError());
            }
        });
        // The administrator's right, held for the session until given up here.
        auto* lock = new QToolButton;
        lock->setObjectName(QStringLiteral("lockButton"));
        lock->setAutoRaise(true);
        // Reads the right from the shared ReniceTask each time, so the icon shows what is held now
        // and not what the last click asked for.
        const auto showLock = [lock] {
            const bool unlocked = ReniceTask::instance().isAuthenticated();
            lock->setIcon(
                TaskRowWidget::icon(unlocked ? QStringLiteral("unlock") : QStringLiteral("lock")));
            lock->setToolTip(t(unlocked ? "QueueWindow2" : "QueueWindow1"));
        };
        showLock();
        // The label of the lock is the context, so the connection ends with the sheet and the
        // copied pointer is not used after it.
        connect(task, &Tn3TaskView::lockChanged, lock, showLock);
        connect(lock, &QToolButton::clicked, sheet, [sheet, showLock] {
            ReniceTask& changer = ReniceTask::instance();
            if (changer.isAuthenticated()) {
                changer.deauthenticate();
            } else if (!changer.authenticate()) {
                QApplication::beep();
                QMessageBox::warning(sheet, t("QueueWindow3"), changer.lastError());
            }
            // Run on every path, so a refused request leaves the closed lock showing.
            showLock();
        });
        auto* command = new QPushButton(t("Tn3TaskView69"));
        command->setObjectName(QStringLiteral("commandeReturn"));
        command->setEnabled(details.commandEnabled);
        connect(command, &QPushButton::clicked, sheet, [item, sheet] {
            if (!item)
                return;
            QMessageBox box(QMessageBox::NoIcon, tr_key(QStringLiteral("Tn3TaskView12")),
                            tr_key(QStringLiteral("Tn3TaskView12")), QMessageBox::Ok, sheet);
            // The command is read at the click, so it is the task's current text and not the one
            // from when the sheet opened.
            box.setInformativeText(item->commandText());
            box.exec();
        });
        auto* controls = new QHBoxLayout;
        controls->addWidget(priority);
        controls->addWidget(lock);
        controls->addWidget(command);
        form->addRow(controls);
    } else {
        const TaskDetails::General details = TaskDetails::general(*task);
        // Names a label and hands it back, so it can be created, named and added to the form in
        // one expression.
        const auto named = [](QLabel* label, const char* name) {
            label->setObjectName(QString::fromLatin1(name));
            return label;
        };
        auto* icon = named(new QLabel, "toolIcone");
        icon->setPixmap(TaskRowWidget::icon(details.icon).pixmap(48, 48));
        form->addRow(icon, named(new QLabel(details.label), "typeInfoT"));
        form->addRow(t("QueueWindow7"), named(new QLabel(details.uid), "uidInfoT"));
        form->addRow(t("QueueWindow8"), named(new QLabel(details.state), "statusInfoT"));
        auto* description = new QLabel(details.description);
        description->setObjectName(QStringLiteral("moreInfo"));
        description->setStyleSheet(QStringLiteral("color: purple; font-size: 10pt"));
        form->addRow(description);
    }
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close);
    // The Close button has the reject role, so its click arrives as rejected. close() is used so
    // that WA_DeleteOnClose frees the sheet.
    connect(close, &QDialogButtonBox::rejected, sheet, &QDialog::close);
    form->addRow(close);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    return sheet;
}

// Message boxes are dialogs too, so the warnings opened on this window are included. The countdown
// is left out, which keeps it from being faded or hidden with the others.
QList<QDialog*> QueueWindow::openSheets() const
{
    QList<QDialog*> sheets;
    for (QDialog* sheet : findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        if (sheet->isVisible() && sheet != m_countdown)
            sheets << sheet;
    }
    return sheets;
}

void QueueWindow::setOpacityWithSheets(qreal opacity)
{
    setWindowOpacity(opacity);
    for (QDialog* sheet : openSheets())
        sheet->setWindowOpacity(opacity);
    // Sheets hidden with the window are no longer visible and so missing from openSheets();
    // without this loop they would come back at the opacity they had when hidden.
    for (const QPointer<QDialog>& sheet : std::as_const(m_hiddenSheets)) {
        if (sheet)
            sheet->setWindowOpacity(opacity);
    }
}

// In the background the setting decides: 0 hides the window, 1 leaves it at full opacity, 2 fades
// it to the chosen opacity, and no value makes it transparent without hiding it. Any other value
// changes nothing beyond closing the drawer.
void QueueWindow::applyBackgroundBehaviour(bool active)
{
    // Each call starts afresh, so a fade from an earlier change of state cannot go on over the new
    // one.
    m_fade.stop();
    if (active) {
        m_needChangeManagerState = false;
        if (m_hiddenInBackground) {
            m_hiddenInBackground = false;
            show();
        }
        setOpacityWithSheets(1.0);
        return;
    }
    // The window stays as it is while it warns of a sleep or a power-off.
    if (m_countdown && m_countdown->isVisible())
        return;
    const std::optional<int> event = Settings::eventTasksManager();
    // An open drawer closes first; the behaviour follows once it has.
    if (m_drawer->isVisible() && event != 1) {
        // Set before hide(), which emits visibilityChanged at once: the handler then calls this
        // method again with the drawer closed. An unset value also differs from 1, so the drawer
        // closes in that case too.
        m_needChangeManagerState = true;
        m_drawer->hide();
        return;
    }
    if (!event) {
        setOpacityWithSheets(0.0);
    } else if (*event == 0) {
        // Child sheets are windows of their own: hidden with the window, or they would stay
        // on screen, transparent, catching clicks.
        setOpacityWithSheets(0.0);
        // Only a window that was on screen is marked, so one the user had already closed is not
        // reopened when the application comes back.
        if (isVisible()) {
            hideWithSheets();
            m_hiddenInBackground = true;
        }
    } else if (*event == 1) {
        setOpacityWithSheets(1.0);
    } else if (*event == 2) {
        m_fadeTarget = Settings::opacityTasksManager();
        // A tenth of the way at each tick: for a target of 0.5 the step is 0.05, and the window
        // gets there in about ten ticks.
        m_fadeStep = (1.0 - m_fadeTarget) / 10;
        m_fade.start();
    }
}

// The window's own opacity decides when the fade ends; the sheets follow with the same step, each
// from its own opacity and not below the target. The 1e-3 margin keeps a rounding remainder from
// counting as one more step.
void QueueWindow::fadeStep()
{
    if (windowOpacity() > m_fadeTarget + 1e-3) {
        const qreal step = m_fadeStep;
        setWindowOpacity(qMax(m_fadeTarget, windowOpacity() - step));
        for (QDialog* sheet : openSheets())
            sheet->setWindowOpacity(qMax(m_fadeTarget, sheet->windowOpacity() - step));
        return;
    }
    m_fade.stop();
    // Reached with a target of 0: a fully transparent window is hidden for good measure with its
    // sheets, so that none of them goes on taking clicks.
    if (windowOpacity() <= 0)
        hideWithSheets();
}

void QueueWindow::hideWithSheets()
{
    // Sheets are windows of their own: left on screen, transparent, they would catch clicks.
    m_hiddenSheets.clear();
    for (QDialog* sheet : openSheets()) {
        // Kept as guarded pointers, since a sheet may be deleted before the window returns. hide()
        // is used because close() would delete the sheets that have WA_DeleteOnClose.
        m_hiddenSheets << sheet;
        sheet->hide();
    }
    hide();
}

void QueueWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The sheets hidden with the window come back with it.
    const QList<QPointer<QDialog>> sheets = std::exchange(m_hiddenSheets, {});
    for (const QPointer<QDialog>& sheet : sheets) {
        if (sheet)
            sheet->show();
    }
}

void QueueWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Posted at every resize, after the base class has handled the event.
    NotificationCenter::instance().post(NotificationNames::canRollOver);
}
