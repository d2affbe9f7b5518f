/*
 * Holds one target moment and starts the queue when the clock reaches it. Validating the fields
 * stores the moment and arms a single-shot timer; each timeout reads the clock again and either
 * fires or arms the next wait. A valid target is the one mark of a pending start, so cancelling
 * clears it, and firing ends with the same cancelling.
 */
#include "queue/ProgrammedStart.h"

#include "queue/TaskController.h"

ProgrammedStart::ProgrammedStart(TaskController& controller, QObject* parent)
    : QObject(parent), m_controller(controller)
{
    m_start.setSingleShot(true);
    connect(&m_start, &QTimer::timeout, this, &ProgrammedStart::onTick);
    m_animation.setInterval(500);
    connect(&m_animation, &QTimer::timeout, this, [this] {
        m_image = m_image == QLatin1String("clock")    ? QStringLiteral("clock2")
                  : m_image == QLatin1String("clock2") ? QStringLiteral("clock3")
                                                       : QStringLiteral("clock");
        emit clockImageChanged(m_image);
    });
}

QDateTime ProgrammedStart::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

ProgrammedStart::Sheet ProgrammedStart::openSheet(const QDateTime& now)
{
    Sheet sheet;
    sheet.date = now.toString(QStringLiteral("dd/MM/yyyy"));
    sheet.time = now.toString(QStringLiteral("HH:mm"));
    // Seconds since midnight with the odd seconds dropped, to agree with the text: 14:05:40 gives
    // 50400 + 300 = 50700.
    sheet.stepper = now.time().hour() * 3600 + now.time().minute() * 60;
    return sheet;
}

int ProgrammedStart::step(int stepper, int direction, bool optionHeld)
{
    return stepper + direction * (optionHeld ? 600 : 60);
}

QString ProgrammedStart::stepperText(int seconds)
{
    auto two = [](int value) {
        return value <= 9 ? QStringLiteral("0") + QString::number(value) : QString::number(value);
    };
    return QStringLiteral("%1:%2:%3")
        .arg(two(seconds / 3600), two(seconds % 3600 / 60), two(seconds % 60));
}

bool ProgrammedStart::validate(const QString& date, const QString& time)
{
    // "05/03/2030" gives day 5, month 3, year 2030. Text that is no number reads as 0, and a date
    // with a zero part is invalid, so the check below refuses it.
    const QDate day(date.mid(6, 4).toInt(), date.mid(3, 2).toInt(), date.mid(0, 2).toInt());
    const QTime at(time.mid(0, 2).toInt(), time.mid(3, 2).toInt(), 0);
    const QDateTime moment(day, at, Qt::LocalTime);
    if (!moment.isValid() || moment <= now())
        return false;
    m_target = moment;
    arm();
    m_animation.start();
    return true;
}

qint64 ProgrammedStart::millisecondsLeft() const
{
    return m_target.isValid() ? qMax<qint64>(0, now().msecsTo(m_target)) : -1;
}

void ProgrammedStart::arm()
{
    // With 30 hours left and the default longest wait, the timer runs for 3600000 ms and onTick()
    // arms it again.
    m_start.start(static_cast<int>(qBound(qint64(0), millisecondsLeft(), qint64(m_longestWait))));
}

void ProgrammedStart::onTick()
{
    if (!m_target.isValid())
        return;
    if (now() >= m_target)
        fire();
    else
        arm();
}

void ProgrammedStart::cancel()
{
    m_start.stop();
    m_target = QDateTime();
    if (m_animation.isActive()) {
        m_animation.stop();
        m_image = QStringLiteral("clock");
        emit clockImageChanged(m_image);
    }
}

void ProgrammedStart::fire()
{
    if (!m_controller.nextTask().isEmpty())
        m_controller.menuStartQueue();
    // menuStartQueue() cancels too, but not when the lock is refused, and it is not called at all
    // when nothing waits. A second cancel sends no second image, the animation being stopped.
    cancel();
    emit fired();
}
