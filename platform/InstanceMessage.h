#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What travels to the running instance of the application over its local socket: a list of
// entries (files to open), or, after a marker no file name has, the tasks a terminal queued.
namespace InstanceMessage {

QString socketPath();

// Entries as UTF-8 ended by NUL, the list ended by an empty one: any name survives.
QByteArray encode(const QStringList& entries);
QStringList decode(const QByteArray& bytes);
bool complete(const QByteArray& bytes);

// The first entry of a message of queued tasks; the uids follow.
inline const char* tasksMarker()
{
    return "\x01tasks";
}

// Sends the entries to the running instance and waits for its "ok"; false when none answers.
bool send(const QStringList& entries, int timeoutMs = 3000);

} // namespace InstanceMessage
