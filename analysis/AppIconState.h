#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// The application's icon: at rest it tells whether the queue works ("Tevanor" when no task runs,
// "inaction" while one does); while the main window works (analysis, crop detection, a still
// frame) it blinks between the two every half second.
class AppIconState : public QObject
{
    Q_OBJECT
public:
    explicit AppIconState(QObject* parent = nullptr);
    ~AppIconState() override;

    static QString restingImage(bool noTaskRunning);
    QString image() const { return m_image; }
    bool vertDefaut() const { return m_vertDefaut; }
    bool blinking() const { return m_blink.isActive(); }

    void startBlinking();
    void stopBlinking(); // and show the resting icon
    void blink();        // one tick of the blinking
    void showResting();
    // The queue runs a task, or none: the resting image follows (at once unless blinking).
    void setQueueBusy(bool busy);

signals:
    void imageChanged(const QString& image);

private:
    void setImage(const QString& image);

    bool m_vertDefaut = true;
    QString m_image;
    QTimer m_blink;
};
