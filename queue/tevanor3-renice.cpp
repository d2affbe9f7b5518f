// Raises (or lowers) the priority of the queue's tasks for the user who started the queue: run
// as the administrator by pkexec for the session, it reads "PRIORITY GROUP" lines on its standard
// input and answers each with "ok", "failed" or "refused: why". It checks every request itself:
// see ReniceRules.
#include "queue/ReniceRules.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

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
    // pkexec replaced itself with this program: its parent is the application that asked.
    const long application = static_cast<long>(::getppid());
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string priority, group, extra;
        words >> priority >> group;
        if (words >> extra)
            priority.clear(); // more than a request: refused below
        const std::string why = ReniceRules::refusal(priority, group, callerUid, application,
                                                     ReniceRules::readProcesses());
        if (!why.empty()) {
            std::cout << "refused: " << why << std::endl;
            continue;
        }
        errno = 0;
        const bool done =
            ::setpriority(PRIO_PGRP, static_cast<id_t>(std::stol(group)), std::stoi(priority)) == 0;
        std::cout << (done ? "ok" : std::string("failed: ") + std::strerror(errno)) << std::endl;
    }
    return 0;
}
