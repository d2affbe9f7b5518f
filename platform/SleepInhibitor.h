#pragma once

#include <QObject>
#include <QString>

// While a task runs, the machine does not fall asleep by itself in the middle of an encode: an
// idle-sleep inhibitor is held, from logind on the system bus ("sleep:idle", released by closing
// the descriptor it gives), or, where logind cannot be reached (a sandbox), from the desktop
// portal on the session bus. A sleep the user asks for is only delayed by the desktop's own
// policy, and the end-of-queue sleep comes when nothing runs, when nothing is held.
class SleepInhibitor : public QObject
{
    Q_OBJECT
public:
    explicit SleepInhibitor(QObject* parent = nullptr);
    ~SleepInhibitor() override;

    // Takes the inhibitor (once; the answer comes later) or lets it go.
    void setHeld(bool held);
    // Who holds it for us: "logind", "portal", or empty when nothing is held.
    QString holder() const { return m_holder; }

signals:
    void heldChanged(bool held);

private:
    void askLogind();
    void askPortal();
    void taken(const QString& holder);
    void release();

    bool m_wanted = false;
    bool m_asking = false; // an answer is on its way
    QString m_holder;
    int m_descriptor = -1; // logind's, closed to let go
    QString m_request;     // the portal's request object
    bool m_toldUnavailable = false;
};
