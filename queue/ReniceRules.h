#pragma once

#include <string>
#include <vector>

// What the root helper that raises an encoder's priority accepts. It runs as the administrator
// for the whole session and reads its requests from a pipe that any program of the same user
// could write to: each request is checked against the machine as it is, never trusted.
namespace ReniceRules {

struct Process
{
    long pid = 0;
    long parent = 0;
    long group = 0;
    long uid = -1;         // the real user, when the effective, saved and file-system ones agree
    long long started = 0; // clock ticks after boot: tells a process from a later one of its pid
};

// Every process of the machine, from /proc (or a folder laid out the same way).
std::vector<Process> readProcesses(const std::string& procFolder = "/proc");

// Why the request "PRIORITY GROUP" is refused; empty when it may be done. Accepted: one of the
// three priorities the queue offers (20, 0, -20), for a process group whose every member belongs
// to `callerUid` (the user pkexec ran the helper for) and descends from `applicationPid` (the
// program that started the helper: the queue, whose tasks each lead a group of their own). A
// process that joined a task's group from elsewhere makes the whole request refused.
std::string refusal(const std::string& priority, const std::string& group, long callerUid,
                    long applicationPid, const std::vector<Process>& processes);

// The members of a group, as they were read: the helper renices these processes one by one,
// never the group as the kernel sees it a moment later.
std::vector<long> members(long group, const std::vector<Process>& processes);

// One process as it is now; none when it has ended.
bool readProcess(long pid, Process& process, const std::string& procFolder = "/proc");

} // namespace ReniceRules
