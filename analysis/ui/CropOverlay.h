#pragma once

#include <QPixmap>
#include <QWidget>

// The picture of the crop sheet with the four crop lines over it, in the colour and width the
// settings choose. It learns the margins from "rectHasChanged" (source pixels; drawn halved, as
// the picture is shown at half size), or from the notification and at the scale `follow` gives.
class CropOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit CropOverlay(QWidget* parent = nullptr);
    ~CropOverlay() override;

    void setPicture(const QPixmap& picture);
    // Margins of source pixels posted under `notification`, drawn at `scale` of their size.
    void follow(const QString& notification, qreal scale);
    // In view points: `left` is the right-hand margin, `right` the left-hand one, as posted.
    int top() const { return m_top; }
    int bottom() const { return m_bottom; }
    int left() const { return m_left; }
    int right() const { return m_right; }

    static QColor lineColour(); // couleurLineCrop: red, yellow, green, white, blue
    static qreal lineWidth();   // weightLineCrop: 1.0, 1.5, 2.0

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
    int m_top = 0;
    int m_bottom = 0;
    int m_left = 0;
    int m_right = 0;
};
