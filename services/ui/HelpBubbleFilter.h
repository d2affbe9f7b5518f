#pragma once

#include "foundation/ClockTimer.h"

#include <QObject>
#include <QPointer>

class QWidget;

// Watches the pointer over the controls that carry a help tag: resting on one for the bubble
// delay asks for its bubble, leaving it hides the bubble. Installed on the application; it only
// posts, whether or not bubbles are on.
class HelpBubbleFilter : public QObject
{
    Q_OBJECT
public:
    explicit HelpBubbleFilter(QObject* parent = nullptr);
    QWidget* target() const { return m_target; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onDelay();
    static bool mayShow(QWidget* control);

    QPointer<QWidget> m_target;
    ClockTimer m_delay; // on the WallClock, which a test may move itself
};
