/*
 * Asks for a duration in three spin boxes and hands it over as separate hours, minutes and
 * seconds. OK does not close the sheet: it emits timeChosen and leaves the closing to the
 * listener, while Cancel rejects at once.
 */
#include "analysis/ui/TimeSheet.h"

#include "foundation/Localizer.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

TimeSheet::TimeSheet(const QString& title, const QStringList& names, QWidget* parent)
    : QDialog(parent), m_hours(new QSpinBox), m_minutes(new QSpinBox), m_seconds(new QSpinBox)
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    // The ranges keep the fields in clock form; the longest time is 999:59:59, or 3599999 seconds.
    m_hours->setRange(0, 999);
    m_minutes->setRange(0, 59);
    m_seconds->setRange(0, 59);
    // value() gives an empty name when the list is shorter than three.
    m_hours->setObjectName(names.value(0));
    m_minutes->setObjectName(names.value(1));
    m_seconds->setObjectName(names.value(2));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(title));
    auto* fields = new QHBoxLayout;
    fields->addWidget(m_hours);
    fields->addWidget(new QLabel(QStringLiteral(":")));
    fields->addWidget(m_minutes);
    fields->addWidget(new QLabel(QStringLiteral(":")));
    fields->addWidget(m_seconds);
    layout->addLayout(fields);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this,
            [this] { emit timeChosen(hours(), minutes(), seconds()); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Wide enough for the window manager to show the whole title beside its buttons.
    setMinimumWidth(fontMetrics().horizontalAdvance(title) + 160);
}

int TimeSheet::hours() const
{
    return m_hours->value();
}

int TimeSheet::minutes() const
{
    return m_minutes->value();
}

int TimeSheet::seconds() const
{
    return m_seconds->value();
}

void TimeSheet::setTime(qint64 seconds)
{
    // For 3725 seconds: 3725 / 3600 is 1 hour, the remainder 125 / 60 is 2 minutes, and 3725 % 60
    // leaves 5 seconds. A spin box clamps what is out of range, so 1000 hours would show as 999.
    m_hours->setValue(static_cast<int>(seconds / 3600));
    m_minutes->setValue(static_cast<int>(seconds % 3600 / 60));
    m_seconds->setValue(static_cast<int>(seconds % 60));
}
