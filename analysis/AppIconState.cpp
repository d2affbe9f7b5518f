/*
 * Reduces queue notifications and the window's calls to start and stop blinking to one image name,
 * reported by signal. m_vertDefaut holds what the queue does, true while no task runs, and is kept
 * up to date even during blinking. After construction the image changes in setImage alone, so a
 * repeated value emits nothing.
 */
#include "analysis/AppIconState.h"

#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"

namespace {

const QString kResting = QStringLiteral("Tevanor");
const QString kBusy = QStringLiteral("inaction");

} // namespace

AppIconState::AppIconState(QObject* parent) : QObject(parent), m_image(kResting)
{
    m_blink.setInterval(500);
    connect(&m_blink, &QTimer::timeout, this, &AppIconState::blink);
    NotificationCenter& center = NotificationCenter::instance();
    // The icon follows the queue at once, unless it is blinking: it then rests on the right
    // image when the window's work ends.
    center.observe(this, NotificationNames::lastTaskEnding, [this](const Notification&) {
        m_vertDefaut = true;
        if (!blinking())
            showResting();
    });
    center.observe(this, NotificationNames::ordreToStart, [this](const Notification&) {
        m_vertDefaut = false;
        if (!blinking())
            showResting();
    });
    center.observe(this, NotificationNames::changeIcon,
                   [this](const Notification&) { showResting(); });
}

AppIconState::~AppIconState()
{
    // The observers registered above hold this object's pointer, so they go before it does.
    NotificationCenter::instance().remove(this);
}

QString AppIconState::restingImage(bool noTaskRunning)
{
    return noTaskRunning ? kResting : kBusy;
}

void AppIconState::startBlinking()
{
    // A running timer is left alone: restarting it would put off the next tick, and calls less
    // than half a second apart would keep the icon from blinking.
    if (!m_blink.isActive())
        m_blink.start();
}

void AppIconState::stopBlinking()
{
    m_blink.stop();
    showResting();
}

void AppIconState::blink()
{
    setImage(m_image == kResting ? kBusy : kResting);
}

void AppIconState::setQueueBusy(bool busy)
{
    m_vertDefaut = !busy;
    if (!blinking())
        showResting();
}

void AppIconState::showResting()
{
    setImage(restingImage(m_vertDefaut));
}

void AppIconState::setImage(const QString& image)
{
    if (image == m_image)
        return;
    m_image = image;
    emit imageChanged(image);
}
