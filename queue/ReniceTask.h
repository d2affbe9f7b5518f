#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QProcess;

// The one priority changer of the application. A priority is changed for a whole process group:
// an encode runs as a shell and the encoder it starts, and it is the encoder whose priority
// matters.
//
// Lowering a priority needs no rights; raising it needs the administrator's. They are asked for
// once, through polkit: our small helper "tevanor3-renice" started with pkexec stays alive for
// the session, reads "PRIORITY GROUP" lines on its standard input and renices each group that
// is one of this program's tasks, of this user, to one of the queue's three priorities. Giving the
// right up ends the helper; so does the end of the application. "Authenticated" is the state while
// the helper runs (or when the program itself runs as the administrator).
class ReniceTask : public QObject
{
    Q_OBJECT
public:
    static ReniceTask& instance();
    ~ReniceTask() override;

    bool isAuthenticated() const;
    bool authenticate();   // asks for the password when not yet authenticated
    void deauthenticate(); // gives the right up
    // Sets the nice value of the process group that `pid` leads (a runner's child always leads
    // its own group). False, with the reason in lastError(), when it could not be done.
    bool renicePID(const QString& pid, const QString& priority);
    QString lastError() const { return m_lastError; }

    // The menu entry of a nice value: 20 -> 0, 0 -> 1, -20 -> 2.
    static int menuEntryOf(int niceValue);
    static int niceValueOf(int menuEntry);

    // Whether this program runs with the administrator's rights (tests pretend it does not).
    void setPrivilegedCheck(std::function<bool()> check);
    // The pkexec to start the helper with (tests give one that asks nothing); empty: the system's.
    void setPkexecProgram(const QString& path);

signals:
    // A change that failed: the reason, already in words.
    void reniceFailed(const QString& reason);

private:
    ReniceTask() = default;
    bool privileged() const;
    bool helperRunning() const;
    bool askHelper(int nice, qint64 group);
    bool runRenice(int nice, qint64 group);
    bool fail(const QString& reason);

    QProcess* m_helper = nullptr;
    QString m_lastError;
    std::function<bool()> m_privileged;
    QString m_pkexec;
};
