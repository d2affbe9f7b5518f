#pragma once

#include "services/BubblesControl.h"

#include <QWidget>

class QLabel;

// The help bubble: a title and an explanation on a rounded card, near the pointer and kept on
// the screen.
class BubbleWindow : public QWidget
{
    Q_OBJECT
public:
    explicit BubbleWindow(BubblesControl& control);

    QString title() const;
    QString explanation() const;
    void showBubble(const BubblesControl::Bubble& bubble);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_text;
};
