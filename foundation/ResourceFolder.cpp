/*
 * Picks the resource folder from three candidates, in order, and joins file names to it without
 * checking that they exist.
 */
#include "foundation/ResourceFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString ResourceFolder::path()
{
    const QString fromEnvironment = qEnvironmentVariable("TEVANOR_RESOURCES");
    if (!fromEnvironment.isEmpty())
        return QDir::cleanPath(fromEnvironment);
    // applicationDirPath() needs the application object; before one exists, the installed folder
    // is skipped.
    if (QCoreApplication::instance()) {
        const QString installed =
            QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tevanor3");
        if (QFileInfo(installed).isDir())
            return QDir::cleanPath(installed);
    }
    return QStringLiteral(TEVANOR_BUILD_RESOURCES);
}

QString ResourceFolder::filePath(const QString& name)
{
    return path() + QLatin1Char('/') + name;
}
