/*
 * Turns Enter and Leave events into affBubbles and hideBubbles posts. The filter remembers the
 * tagged control last entered and starts a single-shot delay; when that runs out, the window's
 * state is checked and the pointer read afresh. Events are only observed and still reach their
 * receivers.
 */
#include "services/ui/HelpBubbleFilter.h"

#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "services/BubblesControl.h"
#include "services/ui/HelpTags.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QWidget>

HelpBubbleFilter::HelpBubbleFilter(QObject* parent) : QObject(parent)
{
    m_delay.setSingleShot(true);
    connect(&m_delay, &ClockTimer::timeout, this, &HelpBubbleFilter::onDelay);
}

bool HelpBubbleFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Enter && event->type() != QEvent::Leave)
        return QObject::eventFilter(watched, event);
    auto* control = qobject_cast<QWidget*>(watched);
    if (!control || !control->property(kHelpTag).isValid())
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::Enter) {
        m_target = control;
        m_delay.start(BubblesControl::delayMs());
    } else if (control == m_target) {
        // A Leave from a control that is not the target is ignored, so it cannot cancel the delay
        // of one entered since.
        m_target = nullptr;
        m_delay.stop();
        NotificationCenter::instance().post(NotificationNames::hideBubbles);
    }
    return QObject::eventFilter(watched, event);
}

bool HelpBubbleFilter::mayShow(QWidget* control)
{
    // The window shown, the application in front, no sheet over the window.
    QWidget* window = control->window();
    if (!control->isVisible() || !window->isVisible() || !QApplication::activeWindow())
        return false;
    // The search covers nested dialogs too; a visible modeless one does not hold the bubble back.
    const auto dialogs = window->findChildren<QDialog*>();
    return std::none_of(dialogs.cbegin(), dialogs.cend(), [](const QDialog* dialog) {
        return dialog->isVisible() && dialog->windowModality() != Qt::NonModal;
    });
}

void HelpBubbleFilter::onDelay()
{
    // The guarded pointer reads null if the control was destroyed during the delay.
    if (!m_target || !mayShow(m_target))
        return;
    const QPoint pointer = QCursor::pos();
    // A pointer at y 200 is posted as "215.000000", 15 lower.
    NotificationCenter::instance().post(
        NotificationNames::affBubbles,
        {{QStringLiteral("x"), QString::number(double(pointer.x()), 'f', 6)},
         {QStringLiteral("y"), QString::number(double(pointer.y() + 15), 'f', 6)},
         {QStringLiteral("tag"), QString::number(m_target->property(kHelpTag).toInt())}});
}
