#include "services/UpdateCheck.h"

#include "foundation/PropertyList.h"
#include "foundation/ScratchFolder.h"
#include "foundation/ToolRun.h"
#include "services/WebAddresses.h"

#include <QCoreApplication>
#include <QFile>

UpdateCheck::UpdateCheck(QObject* parent) : QObject(parent)
{}

UpdateCheck::~UpdateCheck()
{
    if (!m_file.isEmpty())
        QFile::remove(m_file);
}

QString UpdateCheck::recordUrl()
{
    QString server = qEnvironmentVariable("TEVANOR_UPDATE_SERVER");
    if (server.isEmpty())
        server = WebAddresses::updateServer();
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    return server + QStringLiteral("/updates/tn3check.xml");
}

QString UpdateCheck::runningVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral(TEVANOR_VERSION) : version;
}

UpdateCheck::Result UpdateCheck::parse(const QByteArray& record)
{
    Result result;
    const std::optional<QVariant> root = PropertyList::fromBytes(record);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return result;
    const QVariant last = root->toMap().value(QStringLiteral("lastVersion"));
    if (last.typeId() != QMetaType::QString || last.toString().trimmed().isEmpty())
        return result;
    result.readable = true;
    result.lastVersion = last.toString().trimmed();
    return result;
}

bool UpdateCheck::isRunning() const
{
    return m_run && !m_run->hasEnded();
}

void UpdateCheck::start(int timeoutSeconds)
{
    if (isRunning())
        return;
    m_file = ScratchFolder::filePath(QStringLiteral("tn3check.xml"));
    QFile::remove(m_file);
    m_run = std::make_unique<ToolRun>();
    connect(m_run.get(), &ToolRun::outputEnded, this, &UpdateCheck::onEnded);
    ToolRun::Options options;
    options.libraryEnvironment = false;
    // curl ends itself at the limit; a failed fetch leaves no file (-f), a slow one no half file
    // that could be read as a record.
    m_run->startDirect(QStringLiteral("curl"),
                       {QStringLiteral("-fsSL"), QStringLiteral("--max-time"),
                        QString::number(qMax(1, timeoutSeconds)), QStringLiteral("-o"), m_file,
                        QStringLiteral("--"), recordUrl()},
                       options);
}

void UpdateCheck::onEnded()
{
    Result result;
    if (!m_run->failed()) {
        QFile file(m_file);
        if (file.open(QIODevice::ReadOnly))
            result = parse(file.read(1 << 20));
    }
    QFile::remove(m_file);
    emit finished(result);
}
