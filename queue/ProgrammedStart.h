#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

class TaskController;

// A start of the queue at a chosen date and time, while the program keeps running, with the
// clock button's animation meanwhile.
class ProgrammedStart : public QObject
{
    Q_OBJECT
public:
    explicit ProgrammedStart(TaskController& controller, QObject* parent = nullptr);

    bool pending() const { return m_start.isActive(); }
    // What the sheet shows when it opens: today's date, the time now, and the stepper's value.
    struct Sheet
    {
        QString date; // "dd/MM/yyyy"
        QString time; // "HH:mm"
        int stepper = 0;
    };
    static Sheet openSheet(const QDateTime& now);
    // One click of the stepper: 60 s, or 600 s with the Option (Alt) key.
    static int step(int stepper, int direction, bool optionHeld);
    static QString stepperText(int seconds); // "hh:mm:ss"
    // The fields read by position; false (nothing programmed) unless the moment is after now.
    bool validate(const QString& date, const QString& time,
                  const QDateTime& now = QDateTime::currentDateTime());
    void cancel();
    QString clockImage() const { return m_image; }
    qint64 millisecondsLeft() const { return m_start.isActive() ? m_start.remainingTime() : -1; }

signals:
    void clockImageChanged(const QString& image);
    void fired();

private:
    void fire();

    TaskController& m_controller;
    QTimer m_start;
    QTimer m_animation;
    QString m_image = QStringLiteral("clock");
};
