/*
 * Shows one task item as a row of labels, a progress bar and buttons, and passes the user's
 * actions back to that item. The item's change signal leads to a refresh that reads its state
 * again, so the row keeps no copy of the task's state. Buttons, clicks on the status line and the
 * context menu call the item, or emit a signal that names it. The item may be destroyed before the
 * row, so handlers test the guarded pointer before using it.
 */
#include "queue/ui/TaskRowWidget.h"

#include "foundation/Localizer.h"
#include "foundation/ResourceFolder.h"
#include "queue/Tn3TaskView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

QIcon TaskRowWidget::icon(const QString& name)
{
    return QIcon(ResourceFolder::filePath(QStringLiteral("icons/%1.svg").arg(name)));
}

// The item must not be null, since its uid is read and its signals are connected here. The child
// widgets start without a parent; adding them to the layouts hands them to the row, which then
// deletes them.
TaskRowWidget::TaskRowWidget(Tn3TaskView* item, QWidget* parent)
    : QFrame(parent), m_item(item), m_colour(new QLabel), m_title(new QLabel), m_uid(new QLabel),
      m_status(new QLabel), m_bar(new QProgressBar), m_stop(new QToolButton),
      m_pause(new QToolButton), m_preview(new QToolButton), m_warning(new QToolButton)
{
    setFrameShape(QFrame::StyledPanel);
    // Makes the row findable by its task: uid "12" gives the name "row-12".
    setObjectName(QStringLiteral("row-") + item->myUid());
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_uid->setStyleSheet(QStringLiteral("color: gray"));
    m_bar->setTextVisible(false);
    m_bar->setMaximumHeight(12);
    m_stop->setIcon(icon(QStringLiteral("stopTask")));
    m_preview->setIcon(icon(QStringLiteral("preview")));
    m_warning->setIcon(icon(QStringLiteral("warning")));
    for (QToolButton* button : {m_stop, m_pause, m_preview, m_warning})
        button->setAutoRaise(true);
    auto* layout = new QGridLayout(this);
    // The colour icon and the button group span the three lines of the grid; title, bar and status
    // share the middle.
    layout->addWidget(m_colour, 0, 0, 3, 1);
    layout->addWidget(m_title, 0, 1);
    layout->addWidget(m_uid, 0, 2, Qt::AlignRight);
    layout->addWidget(m_bar, 1, 1, 1, 2);
    layout->addWidget(m_status, 2, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    for (QToolButton* button : {m_warning, m_preview, m_pause, m_stop})
        buttons->addWidget(button);
    layout->addLayout(buttons, 0, 3, 3, 1);
    // Spare width goes to the title's column, so the icon and the buttons keep their size.
    layout->setColumnStretch(1, 1);

    // These go straight to the item and need no null test, because Qt drops a connection when
    // either end is destroyed. The warning button needs a lambda to pass the item along with the
    // row's own signal.
    connect(m_stop, &QToolButton::clicked, item, &Tn3TaskView::stopTask);
    connect(m_pause, &QToolButton::clicked, item, &Tn3TaskView::pauseAndResumeTask);
    connect(m_preview, &QToolButton::clicked, item, &Tn3TaskView::previewEncoded);
    connect(m_warning, &QToolButton::clicked, this, [this] {
        if (m_item)
            emit warningRequested(m_item);
    });
    connect(item, &Tn3TaskView::rowChanged, this, &TaskRowWidget::refresh);
    connect(item, &Tn3TaskView::alertRequested, this, &TaskRowWidget::showAlert);
    // The signal reports later changes, so the first content has to be fetched by hand.
    refresh();
}

void TaskRowWidget::refresh()
{
    if (!m_item)
        return;
    m_title->setText(m_item->title());
    m_uid->setText(m_item->myUid());
    m_status->setText(m_item->statusLine());
    // An empty colour name sets an empty pixmap, otherwise the previous icon would stay.
    m_colour->setPixmap(m_item->colourName().isEmpty() ? QPixmap()
                                                       : icon(m_item->colourName()).pixmap(24, 24));
    m_colour->setToolTip(m_item->hintKey().isEmpty() ? QString() : tr_key(m_item->hintKey()));
    if (m_item->progressMode() == Tn3TaskView::ProgressMode::Animated ||
        !m_item->progressDeterminate()) {
        // A range of 0 to 0 turns QProgressBar into a busy indicator. It is used just while the
        // task is in progress; in other states the same kind of item shows an empty bar.
        m_bar->setRange(0, m_item->state() == TaskState::InProgress ? 0 : 100);
        m_bar->setValue(0);
    } else {
        m_bar->setRange(0, 100);
        // The cast drops the fraction, so 99.9 shows as 99 and the bar isn't full before 100.
        m_bar->setValue(static_cast<int>(m_item->progressValue()));
    }
    m_stop->setEnabled(m_item->stopEnabled());
    m_pause->setEnabled(m_item->pauseEnabled());
    m_pause->setVisible(m_item->pauseVisible());
    // One button serves both directions, so its picture names the action the next click will take.
    m_pause->setIcon(
        icon(m_item->paused() ? QStringLiteral("resumeTask2") : QStringLiteral("pauseTask2")));
    m_preview->setEnabled(m_item->previewEnabled());
    m_preview->setVisible(m_item->previewVisible());
    m_warning->setVisible(m_item->warningVisible());
}

void TaskRowWidget::showAlert(const QString& messageKey, const QString& informativeKey)
{
    QApplication::beep();
    // The box is on the heap because open() returns at once, while the box is still showing. It
    // deletes itself when closed, or goes with the window that owns it.
    auto* box = new QMessageBox(QMessageBox::Warning, tr_key(messageKey), tr_key(messageKey),
                                QMessageBox::Ok, window());
    box->setInformativeText(tr_key(informativeKey));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open(); // the action that asked for it goes on
}

void TaskRowWidget::mousePressEvent(QMouseEvent* event)
{
    // A click on the status line switches its form (percentage or frames per second).
    if (m_item && m_status->geometry().contains(event->position().toPoint()))
        m_item->changeDisplay();
    QFrame::mousePressEvent(event);
}

void TaskRowWidget::contextMenuEvent(QContextMenuEvent* event)
{
    // An ended task gets no menu. The ticks and enabled states below are read once, as the menu is
    // built.
    if (!m_item || m_item->hasEnded())
        return;
    // Every action checks the item again: it may have gone while the menu or a question was open.
    QMenu menu(this);
    QAction* process = menu.addAction(tr_key(QStringLiteral("Tn3TaskView1")), [this] {
        if (m_item)
            m_item->menuChange(true);
    });
    // The two entries act as a pair with opposite ticks, and choosing one sends true or false to
    // menuChange().
    process->setCheckable(true);
    process->setChecked(m_item->processTicked());
    QAction* skip = menu.addAction(tr_key(QStringLiteral("Tn3TaskView2")), [this] {
        if (m_item)
            m_item->menuChange(false);
    });
    skip->setCheckable(true);
    skip->setChecked(!m_item->processTicked());
    menu.addSeparator();
    menu.addAction(tr_key(QStringLiteral("Tn3TaskView3")),
                   [this] {
                       if (m_item)
                           m_item->restartTask();
                   })
        ->setEnabled(m_item->state() == TaskState::Finished);
    menu.addAction(
            tr_key(QStringLiteral("Tn3TaskView4")),
            [this] {
                QMessageBox ask(QMessageBox::Question, tr_key(QStringLiteral("Tn3TaskView66")),
                                tr_key(QStringLiteral("Tn3TaskView66")), QMessageBox::NoButton,
                                window());
                ask.setInformativeText(tr_key(QStringLiteral("Tn3TaskView67")));
                ask.addButton(tr_key(QStringLiteral("TaskController22")), QMessageBox::RejectRole);
                QPushButton* yes = ask.addButton(tr_key(QStringLiteral("TaskController21")),
                                                 QMessageBox::AcceptRole);
                ask.exec();
                // The question runs its own event loop, in which the task may end or vanish, so
                // both are tested again after the answer. Closing the box in another way than by
                // the accepting button launches nothing.
                if (ask.clickedButton() == yes && m_item && !m_item->hasEnded())
                    m_item->forceLaunch();
            })
        ->setEnabled(m_item->state() == TaskState::Waiting ||
                     m_item->state() == TaskState::Deactivated);
    menu.addAction(tr_key(QStringLiteral("Tn3TaskView68")), [this] {
        if (m_item && !m_item->hasEnded())
            m_item->deleteMe(true);
    });
    menu.addSeparator();
    menu.addAction(tr_key(QStringLiteral("Tn3TaskView69")), [this] {
        QMessageBox box(QMessageBox::NoIcon, tr_key(QStringLiteral("Tn3TaskView12")),
                        tr_key(QStringLiteral("Tn3TaskView12")), QMessageBox::Ok, window());
        // Tested here because the item is about to be read for its command text, which is fetched
        // when the entry is chosen, not when the menu opens.
        if (!m_item)
            return;
        box.setInformativeText(m_item->commandText());
        box.exec();
    });
    menu.addAction(tr_key(QStringLiteral("Tn3TaskView70")), [this] {
        if (m_item && !m_item->hasEnded())
            emit detailsRequested(m_item);
    });
    // exec() blocks until the menu closes, so the menu can live on the stack, while events and
    // task signals are still delivered.
    menu.exec(event->globalPos());
}
