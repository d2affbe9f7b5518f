#include "services/UpdateCheck.h"

#include <QCoreApplication>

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
