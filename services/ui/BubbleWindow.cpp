/*
 * Shows one help text at a time in a frameless tool-tip window that takes neither focus nor mouse
 * input. The control's signals drive it: a show request refills the two labels, then sizes and
 * places the window, and a hide request hides it. The same widget serves each bubble, so its size
 * has to be worked out again from the new texts before it is placed.
 */
#include "services/ui/BubbleWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

BubbleWindow::BubbleWindow(BubblesControl& control)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowTransparentForInput)
{
    setObjectName(QStringLiteral("hollowView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 12);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("titreField"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("explicationsField"));
    m_text->setWordWrap(true);
    // The fixed width makes wrapped text grow downwards only; with the side margins the window is
    // 288 wide (14 + 260 + 14) unless the title needs more.
    m_text->setFixedWidth(260);
    column->addWidget(m_title);
    column->addWidget(m_text);
    connect(&control, &BubblesControl::showRequested, this, &BubbleWindow::showBubble);
    connect(&control, &BubblesControl::hideRequested, this, &QWidget::hide);
}

QString BubbleWindow::title() const
{
    return m_title->text();
}

QString BubbleWindow::explanation() const
{
    return m_text->text();
}

void BubbleWindow::showBubble(const BubblesControl::Bubble& bubble)
{
    m_title->setText(bubble.title);
    m_text->setText(bubble.text);
    adjustSize();
    // Below the pointer; above it where the screen ends, never over it.
    const QPoint pointer = bubble.at + QPoint(220, -15);
    QRect place(bubble.at, size());
    if (QScreen* screen = QGuiApplication::screenAt(pointer)) {
        const QRect free = screen->availableGeometry();
        place.moveLeft(qBound(free.left(), place.left(), free.right() - place.width()));
        // With the free area ending at 1039, the pointer at 1000 and a bubble 80 high placed at
        // 1015, the bottom would be 1094, so it moves up to 985.
        if (place.bottom() > free.bottom())
            place.moveBottom(pointer.y() - 15);
        // Clamped last, so that a bubble moved up still has its title on the screen.
        place.moveTop(qMax(free.top(), place.top()));
    }
    move(place.topLeft());
    show();
    raise();
}

void BubbleWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // Inset by one pixel so that the outline, drawn centred on the path, is not cut at the
    // window's edge.
    card.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    painter.fillPath(card, QColor(255, 252, 225, 240));
    painter.setPen(QPen(QColor(150, 140, 90), 1));
    painter.drawPath(card);
}
