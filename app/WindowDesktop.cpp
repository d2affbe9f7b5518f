/*
 * Beeps by passing the call on to QApplication's own beep.
 */
#include "app/WindowDesktop.h"

#include <QApplication>

void WindowDesktop::beep()
{
    QApplication::beep();
}
