/*
 * Reads the processor count from Qt and the processor's name from /proc/cpuinfo, afresh at each
 * call.
 */
#include "platform/ProcessorInfo.h"

#include <QFile>
#include <QThread>

int ProcessorInfo::processorCount()
{
    // Never below 1, even if Qt cannot tell the count, so callers may divide by it.
    return qMax(1, QThread::idealThreadCount());
}

bool ProcessorInfo::hasSeveralProcessors()
{
    return processorCount() > 1;
}

QString ProcessorInfo::description()
{
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    if (!cpuinfo.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // /proc files report a size of 0: read line by line rather than by size.
    while (!cpuinfo.atEnd()) {
        const QString line = QString::fromUtf8(cpuinfo.readLine());
        if (line.startsWith(QLatin1String("model name"))) {
            // The name follows the colon, after padding that trimmed() removes.
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            return colon < 0 ? QString() : line.mid(colon + 1).trimmed();
        }
    }
    return {};
}
