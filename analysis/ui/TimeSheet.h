#pragma once

#include <QDialog>

class QSpinBox;

// A sheet of three fields, hours, minutes and seconds: the length to encode, or the duration of a
// source whose length could not be read.
class TimeSheet : public QDialog
{
    Q_OBJECT
public:
    // `names`: the object names of the three fields ("hToEnc", "mToEnc", "sToEnc").
    TimeSheet(const QString& title, const QStringList& names, QWidget* parent);
    int hours() const;
    int minutes() const;
    int seconds() const;
    void setTime(qint64 seconds);

signals:
    // OK was pressed; the owner checks the time and calls accept() or leaves the sheet open.
    void timeChosen(int hours, int minutes, int seconds);

private:
    QSpinBox* m_hours;
    QSpinBox* m_minutes;
    QSpinBox* m_seconds;
};
