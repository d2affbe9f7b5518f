#pragma once

#include "platform/DesktopServices.h"

// The desktop of the windows: beeps through the window system.
class WindowDesktop : public DesktopServices
{
public:
    WindowDesktop() { DesktopServices::setInstance(this); }
    ~WindowDesktop() override { DesktopServices::setInstance(nullptr); }
    void beep() override;
};
