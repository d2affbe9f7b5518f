#pragma once

#include <QObject>
#include <QString>

// The one priority changer of the application. Lowering a process's priority needs no rights;
// raising it needs the administrator's, obtained once through polkit (pkexec) and kept until
// given up. "Authenticated" is the state after a successful pkexec run (or when running as root).
class ReniceTask : public QObject
{
    Q_OBJECT
public:
    static ReniceTask& instance();

    bool isAuthenticated() const;
    bool authenticate();   // asks for the password when not yet authenticated
    void deauthenticate(); // gives the right up
    // Sets the nice value of a process: a plain renice where no rights are needed, pkexec renice
    // otherwise. False when it could not be done.
    bool renicePID(const QString& pid, const QString& priority);

    // The menu entry of a nice value: 20 -> 0, 0 -> 1, -20 -> 2.
    static int menuEntryOf(int niceValue);
    static int niceValueOf(int menuEntry);

private:
    ReniceTask() = default;
    bool m_authenticated = false;
};
