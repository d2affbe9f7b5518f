#include "platform/DesktopServices.h"

#include "foundation/ResourceFolder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cstdio>

namespace {

DesktopServices* s_instance = nullptr;

void runDetached(const QString& program, const QStringList& arguments)
{
    if (!QStandardPaths::findExecutable(program).isEmpty())
        QProcess::startDetached(program, arguments);
}

} // namespace

DesktopServices& DesktopServices::instance()
{
    static DesktopServices desktop;
    return s_instance ? *s_instance : desktop;
}

void DesktopServices::setInstance(DesktopServices* services)
{
    s_instance = services;
}

void DesktopServices::beep()
{
    // The widgets layer beeps through the window system; without one, the terminal bell.
    std::fputc('\a', stderr);
}

void DesktopServices::playSound(const QString& name)
{
    for (const QString& suffix : {QStringLiteral(".wav"), QStringLiteral(".oga")}) {
        const QString file = ResourceFolder::filePath(QStringLiteral("sounds/") + name + suffix);
        if (QFileInfo::exists(file)) {
            runDetached(QStringLiteral("paplay"), {file});
            return;
        }
    }
    beep();
}

void DesktopServices::suspend()
{
    runDetached(QStringLiteral("systemctl"), {QStringLiteral("suspend")});
}

void DesktopServices::powerOff()
{
    runDetached(QStringLiteral("systemctl"), {QStringLiteral("poweroff")});
}

void DesktopServices::quitApplication()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->quit();
}

void DesktopServices::setFileIcon(const QString& path, const QString& iconName)
{
    const QString icon = ResourceFolder::filePath(QStringLiteral("icons/") + iconName + QStringLiteral(".png"));
    if (!QFileInfo::exists(icon))
        return;
    runDetached(QStringLiteral("gio"), {QStringLiteral("set"), path, QStringLiteral("metadata::custom-icon"),
                                        QUrl::fromLocalFile(icon).toString()});
}

void DesktopServices::openWithVlc(const QString& path)
{
    runDetached(QStringLiteral("vlc"), {path});
}
