/*
 * Fetches the application's update record through UpdateRecord and reduces its description to a
 * Result. start() begins the fetch and finished() delivers the outcome; parse() gives the same
 * Result from bytes already at hand. Result::isNewer() then decides whether the release is
 * offered.
 */
#include "services/UpdateCheck.h"

#include <QCoreApplication>
#include <QVersionNumber>

namespace {

UpdateCheck::Result resultOf(const UpdateDescription& description)
{
    return {description.readable, description.lastVersion};
}

} // namespace

UpdateCheck::UpdateCheck(QObject* parent) : QObject(parent)
{
    connect(&m_record, &UpdateRecord::fetchFinished, this,
            [this](const UpdateDescription& description) { emit finished(resultOf(description)); });
}

QString UpdateCheck::recordUrl()
{
    return UpdateRecord::recordUrl(UpdateRecord::Application).toString();
}

bool UpdateCheck::Result::isNewer(const QString& running) const
{
    if (!readable)
        return false;
    qsizetype lastEnd = 0, runningEnd = 0;
    const QVersionNumber last = QVersionNumber::fromString(lastVersion, &lastEnd);
    const QVersionNumber ours = QVersionNumber::fromString(running, &runningEnd);
    // Both texts must be version numbers to their last character; "3.1b" is not, and then any
    // difference counts as newer.
    const bool numbers = !last.isNull() && !ours.isNull() && lastEnd == lastVersion.size() &&
                         runningEnd == running.size();
    // normalized() drops trailing zeros, so "3.1.0" is not newer than "3.1".
    return numbers ? last.normalized() > ours.normalized() : lastVersion != running;
}

QString UpdateCheck::runningVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral(TEVANOR_VERSION) : version;
}

UpdateCheck::Result UpdateCheck::parse(const QByteArray& record)
{
    return resultOf(UpdateRecord::parse(record));
}

bool UpdateCheck::isRunning() const
{
    return m_record.isFetching();
}

void UpdateCheck::start(int timeoutSeconds)
{
    m_record.fetch(UpdateRecord::Application, timeoutSeconds);
}
