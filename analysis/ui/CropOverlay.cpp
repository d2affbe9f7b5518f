/*
 * Paints a picture with four crop lines whose positions arrive by notification. follow subscribes
 * the widget, stores the scaled margins in members and asks for a repaint; paintEvent reads those
 * members, and takes colour and width from Settings at every paint, so a changed setting needs
 * just an update().
 */
#include "analysis/ui/CropOverlay.h"

#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"

#include <QPainter>

CropOverlay::CropOverlay(QWidget* parent) : QWidget(parent)
{
    follow(NotificationNames::rectHasChanged, 0.5);
}

void CropOverlay::follow(const QString& notification, qreal scale)
{
    NotificationCenter& center = NotificationCenter::instance();
    // The earlier subscription goes first, so that after a second follow the old name no longer
    // moves the lines.
    center.remove(this);
    center.observe(this, notification, [this, scale](const Notification& n) {
        const auto shown = [&n, scale](const char* key) {
            // The cast cuts the fraction: 7 at a scale of 0.5 gives 3. A missing key gives 0.
            return int(n.payload.value(QLatin1String(key)).toString().toInt() * scale);
        };
        m_top = shown("top");
        m_bottom = shown("bottom");
        m_left = shown("left");
        m_right = shown("right");
        update();
    });
}

CropOverlay::~CropOverlay()
{
    NotificationCenter::instance().remove(this);
}

void CropOverlay::setPicture(const QPixmap& picture)
{
    m_picture = picture;
    update();
}

QColor CropOverlay::lineColour()
{
    static const QColor colours[] = {Qt::red, Qt::yellow, Qt::green, Qt::white, Qt::blue};
    const int index = Settings::integer(SettingsKeys::couleurLineCrop);
    return index >= 0 && index <= 4 ? colours[index] : colours[0];
}

qreal CropOverlay::lineWidth()
{
    if (!Settings::exists(SettingsKeys::weightLineCrop))
        return 1.5;
    const int index = Settings::integer(SettingsKeys::weightLineCrop);
    return index == 0 ? 1.0 : index == 2 ? 2.0 : 1.5;
}

void CropOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    if (m_picture.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawPixmap(rect(), m_picture);
    painter.setPen(QPen(lineColour(), lineWidth()));
    painter.drawLine(0, m_top, w, m_top);
    // Measured from the right edge: a width of 360 and m_left of 20 put the line at 340.
    painter.drawLine(w - m_left, 0, w - m_left, h);
    painter.drawLine(0, h - m_bottom, w, h - m_bottom);
    painter.drawLine(m_right, 0, m_right, h);
    painter.setPen(QPen(Qt::black, 1));
    // One less each way, because drawRect's outline would otherwise fall outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
