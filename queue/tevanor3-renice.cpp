// Raises (or lowers) the priority of the queue's tasks for the user who started the queue: run
// as the administrator by pkexec for the session, it reads "PRIORITY GROUP" lines on its standard
// input and answers each with "ok", "failed: why" or "refused: why"; "quit" ends it. It checks
// every request itself (see ReniceRules), and lives no longer than the application that started
// it: once that is gone, its pid could name another program.
#include "queue/ReniceRules.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Longer than any request: a writer that sends more is not the application.
constexpr std::size_t kLongestLine = 64;

// One line of at most kLongestLine characters; false at the end of the input or on a longer one.
bool readRequest(std::string& line)
{
    line.clear();
    for (int c = std::cin.get(); c != EOF; c = std::cin.get()) {
        if (c == '\n')
            return true;
        if (line.size() == kLongestLine)
            return false;
        line.push_back(static_cast<char>(c));
    }
    return false;
}

std::string renice(const std::vector<long>& pids, int priority)
{
    for (const long pid : pids) {
        // A process that ended since it was read is no failure.
        if (::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), priority) != 0 && errno != ESRCH)
            return std::string("failed: ") + std::strerror(errno);
    }
    return "ok";
}

} // namespace

int main()
{
    const char* caller = std::getenv("PKEXEC_UID");
    if (!caller || !*caller) {
        std::cerr << "tevanor3-renice: to be started by pkexec" << std::endl;
        return 2;
    }
    char* end = nullptr;
    const long callerUid = std::strtol(caller, &end, 10);
    if (*end != '\0' || callerUid < 0) {
        std::cerr << "tevanor3-renice: PKEXEC_UID is not a user" << std::endl;
        return 2;
    }
    // pkexec replaced itself with this program: its parent is the application that asked. The
    // helper ends with it.
    const long application = static_cast<long>(::getppid());
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ReniceRules::Process asker;
    if (::getppid() != application || !ReniceRules::readProcess(application, asker) ||
        asker.uid != callerUid)
        return 2;
    std::cout << "ready" << std::endl;
    std::string line;
    while (readRequest(line)) {
        if (line == "quit")
            return 0;
        ReniceRules::Process now;
        if (::getppid() != application || !ReniceRules::readProcess(application, now) ||
            now.started != asker.started)
            return 1;
        std::istringstream words(line);
        std::string priority, group, extra;
        words >> priority >> group;
        if (words >> extra)
            priority.clear(); // more than a request: refused below
        const std::vector<ReniceRules::Process> processes = ReniceRules::readProcesses();
        const std::string why =
            ReniceRules::refusal(priority, group, callerUid, application, processes);
        if (!why.empty()) {
            std::cout << "refused: " << why << std::endl;
            continue;
        }
        std::cout << renice(ReniceRules::members(std::stol(group), processes), std::stoi(priority))
                  << std::endl;
    }
    return 0;
}
