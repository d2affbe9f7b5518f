#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <functional>

class TaskController;

// A start of the queue at a chosen date and time, while the program keeps running, with the
// clock button's animation meanwhile.
//
// The moment is kept as a date and time, and the timer is armed in steps of at most an hour
// that each look at the clock again: a start weeks ahead neither overflows a timer's interval
// nor drifts with the machine's sleeps and clock changes.
class ProgrammedStart : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit ProgrammedStart(TaskController& controller, QObject* parent = nullptr);

    // For tests: what time it is, and the longest single wait of the timer.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setLongestWait(int ms) { m_longestWait = ms; }

    bool pending() const { return m_target.isValid(); }
    QDateTime target() const { return m_target; }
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
    bool validate(const QString& date, const QString& time);
    void cancel();
    QString clockImage() const { return m_image; }
    qint64 millisecondsLeft() const;

signals:
    void clockImageChanged(const QString& image);
    void fired();

private:
    QDateTime now() const;
    void arm();
    void onTick();
    void fire();

    TaskController& m_controller;
    Clock m_clock;
    int m_longestWait = 3600 * 1000;
    QDateTime m_target;
    QTimer m_start;
    QTimer m_animation;
    QString m_image = QStringLiteral("clock");
};
