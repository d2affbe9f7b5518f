#pragma once

#include <QString>

// What the desktop offers the queue: sounds, sleep and power, quitting, file icons, opening a
// file in another player. One instance for the application; tests put a recording one in place.
class DesktopServices
{
public:
    virtual ~DesktopServices() = default;

    static DesktopServices& instance();
    // Replaces the instance (not owned); nullptr restores the real desktop.
    static void setInstance(DesktopServices* services);

    virtual void beep();
    virtual void playSound(const QString& name); // {resources}/sounds/<name>.wav|.oga
    virtual void suspend();
    virtual void powerOff();
    virtual void quitApplication();
    // Gives the file the icon {resources}/icons/<iconName>.png where the desktop supports it.
    virtual void setFileIcon(const QString& path, const QString& iconName);
    virtual void openWithVlc(const QString& path);
};
