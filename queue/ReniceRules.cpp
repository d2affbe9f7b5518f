/*
 * Decides from a snapshot of the process table whether a renice request may be done. The snapshot
 * is read out of /proc; a request's priority, group, owner and ancestry are then checked against
 * it in that order. The check and the list of members read nothing themselves, so they agree only
 * when both are given the same snapshot. A single process can also be read afresh, to compare it
 * with its record there.
 */
#include "queue/ReniceRules.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <fstream>
#include <sstream>

namespace ReniceRules {

namespace {

bool allDigits(const std::string& text)
{
    // Nine digits at most fit even a 32-bit long, so std::stol cannot throw on a text that passes.
    // Signs and spaces fail: "-1" is refused.
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// /proc/<pid>/stat: the name in parentheses may hold spaces and parentheses; the fields after
// the last ')' are the state, the parent and the process group.
bool readStat(const std::string& folder, Process& process)
{
    std::ifstream stat(folder + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return false;
    // "42 (a) b) S 7 42" cut at its last ')' leaves " S 7 42": state S, parent 7, group 42.
    // Cutting at the first would shift the fields.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(text.substr(close + 1));
    std::string state, skipped;
    if (!(fields >> state >> process.parent >> process.group))
        return false;
    // Fields 6 to 21, then the start time (field 22).
    for (int field = 6; field <= 21; ++field)
        fields >> skipped;
    // A line that ends too early has already put the stream in its failed state, so it is refused
    // here.
    return static_cast<bool>(fields >> process.started);
}

// /proc/<pid>/status: "Uid:" then the real, effective, saved and file-system users.
bool readUid(const std::string& folder, Process& process)
{
    std::ifstream status(folder + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Uid:", 0) == 0) {
            // Users 1000 1000 1000 1000 give 1000; 1000 0 0 0 give -1.
            std::istringstream fields(line.substr(4));
            long real = -1, effective = -1, saved = -1, files = -1;
            if (!(fields >> real >> effective >> saved >> files))
                return false;
            // A process that changed users (a set-user-id program) is nobody's to renice.
            process.uid = real == effective && real == saved && real == files ? real : -1;
            return true;
        }
    }
    return false;
}

const Process* find(const std::vector<Process>& processes, long pid)
{
    for (const Process& process : processes) {
        if (process.pid == pid)
            return &process;
    }
    return nullptr;
}

// Climbs the parent links inside the snapshot. If 30 has parent 20 and 20 has parent 10, the
// ancestor 10 is found at the second step. A parent that is not in the snapshot, or reaching pid
// 1, gives false.
bool descendsFrom(const std::vector<Process>& processes, long pid, long ancestor)
{
    // A chain of tasks is short; a loop in a damaged listing must not hold the helper.
    for (int depth = 0; depth < 16 && pid > 1; ++depth) {
        const Process* process = find(processes, pid);
        if (!process)
            return false;
        if (process->parent == ancestor)
            return true;
        pid = process->parent;
    }
    return false;
}

} // namespace

bool readProcess(long pid, Process& process, const std::string& procFolder)
{
    // On failure the record may be half filled, so only the return value tells whether it can be
    // used.
    process = Process{};
    process.pid = pid;
    const std::string path = procFolder + "/" + std::to_string(pid);
    return readStat(path, process) && readUid(path, process);
}

std::vector<Process> readProcesses(const std::string& procFolder)
{
    std::vector<Process> processes;
    DIR* folder = ::opendir(procFolder.c_str());
    if (!folder)
        return processes;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (!allDigits(name))
            continue;
        Process process;
        process.pid = std::stol(name);
        const std::string path = procFolder + "/" + name;
        // A process that ended while it was read is left out.
        if (readStat(path, process) && readUid(path, process))
            processes.push_back(process);
    }
    ::closedir(folder);
    return processes;
}

std::string refusal(const std::string& priority, const std::string& group, long callerUid,
                    long applicationPid, const std::vector<Process>& processes)
{
    // Compared as text, so another spelling of the same number, such as "+0" or "020", is refused.
    if (priority != "20" && priority != "0" && priority != "-20")
        return "not a priority the queue offers";
    if (!allDigits(group))
        return "not a process group";
    const long id = std::stol(group);
    if (id <= 1)
        return "not a process group";
    // Must come before the owners are compared: a process of mixed users is stored with -1, which
    // an unknown caller of -1 would match.
    if (callerUid < 0)
        return "the calling user is unknown";
    bool any = false;
    for (const Process& process : processes) {
        if (process.group != id)
            continue;
        any = true;
        if (process.uid != callerUid)
            return "the group holds another user's process";
    }
    if (!any)
        return "no such process group";
    // The leader's pid is the group's number. A group can outlive its leader, and is then refused.
    if (!find(processes, id))
        return "not one of the queue's tasks";
    for (const Process& process : processes) {
        if (process.group == id && !descendsFrom(processes, process.pid, applicationPid))
            return "not one of the queue's tasks";
    }
    return {};
}

// Checks nothing: refusal() has to accept the group first, on the same list.
std::vector<long> members(long group, const std::vector<Process>& processes)
{
    std::vector<long> pids;
    for (const Process& process : processes) {
        if (process.group == group)
            pids.push_back(process.pid);
    }
    return pids;
}

} // namespace ReniceRules
