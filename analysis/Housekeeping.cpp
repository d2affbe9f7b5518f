/*
 * Carries out small menu commands without keeping state of its own: paths come from the resource,
 * task and settings helpers, and the help bubble switch is read from the settings each time.
 * Removal builds its list of targets first, tries each one even after a failure, and locks the
 * settings when nothing stayed behind.
 */
#include "analysis/Housekeeping.h"

#include "analysis/EncodeSettings.h"
#include "foundation/ResourceFolder.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TaskStore.h"
#include "platform/DesktopServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString Housekeeping::manualFile()
{
    return ResourceFolder::filePath(QStringLiteral("manual/index.html"));
}

bool Housekeeping::manualExists()
{
    return QFileInfo(manualFile()).isFile();
}

bool Housekeeping::helpBubblesOn()
{
    return Settings::helpBubblesShown();
}

QString Housekeeping::helpBubblesMenuKey()
{
    return helpBubblesOn() ? QStringLiteral("TevanorControl83")
                           : QStringLiteral("TevanorControl84");
}

bool Housekeeping::toggleHelpBubbles()
{
    const bool on = !helpBubblesOn();
    Settings::setString(SettingsKeys::helpBubbles, on ? QStringLiteral("1") : QStringLiteral("0"));
    return on;
}

QString Housekeeping::subtitleEditor()
{
    return DesktopServices::application(QStringLiteral("velmora"));
}

bool Housekeeping::canOpenInSubtitleEditor(const SourceDescription& source)
{
    return source.isDvd() && !subtitleEditor().isEmpty();
}

QStringList Housekeeping::uninstallTargets()
{
    QStringList targets;
    if (Settings::storageInCustomFolder())
        targets << TaskStore::tasksFolder() << TaskStore::recapsFolder();
    targets << TaskStore::supportFolder() << Settings::domainFilePath();
    return targets;
}

Housekeeping::Uninstall Housekeeping::uninstall(bool taskRunning, QStringList* failed)
{
    if (taskRunning)
        return Uninstall::RefusedTaskRunning;
    QStringList stayed;
    for (const QString& target : uninstallTargets()) {
        const QFileInfo info(target);
        // exists() follows links, so a link whose target is gone is found through isSymLink() and
        // still removed.
        if (!info.exists() && !info.isSymLink())
            continue;
        // A link to a folder is removed as a link, so the folder it points to keeps its contents.
        const bool removed = info.isDir() && !info.isSymLink() ? QDir(target).removeRecursively()
                                                               : QFile::remove(target);
        if (!removed)
            stayed << target;
    }
    if (failed)
        *failed = stayed;
    if (!stayed.isEmpty())
        return Uninstall::Failed;
    // Stops later writes from creating the preferences file again; after a failure the settings
    // stay writable.
    Settings::setWritable(false);
    return Uninstall::Done;
}
