#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <functional>

// Sleep and power-off asked of the desktop the way its own menu asks. A power-off goes to the
// session manager where one runs (it asks the programs holding unsaved work, and may ask the
// user); otherwise, and for a sleep, to logind with interactive authorisation, so that polkit may
// ask for a password and other programs' inhibitors are honoured. The answer comes later.
namespace PowerSession {

enum class Action
{
    Suspend,
    PowerOff
};

// Receives an empty text when the request was taken, or the localised reason it was not.
using Done = std::function<void(const QString& refusal)>;

void request(Action action, Done done);

// One way of asking: a D-Bus method and its arguments.
struct Route
{
    bool systemBus = false;
    QString service;
    QString path;
    QString interface;
    QString method;
    QVariantList arguments;
};

// The ways tried for an action, in order: the first whose service is there is asked, and its
// answer is the answer (a session manager that says no is not overruled by logind).
QList<Route> routes(Action action);

} // namespace PowerSession
