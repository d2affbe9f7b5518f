/*
 * Turns SIGTERM and SIGINT into a flag to poll, reports failures as exit status 1, and hands the
 * process over to a neighbouring program.
 */
#include "Program.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

volatile std::sig_atomic_t g_interrupted = 0;

namespace {

void onInterrupt(int)
{
    g_interrupted = 1;
}

} // namespace

void installInterruptHandlers()
{
    // Zeroed flags leave SA_RESTART out, so a blocking call may return EINTR once the flag is set.
    struct sigaction action
    {
    };
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int fail(const char* program, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    return 1;
}

int runSibling(const char* program, const char* name, char* argv[])
{
    // A stop asked for before the hand-over: the other program would not know of it.
    if (g_interrupted)
        return fail(program, "interrupted");
    char self[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return fail(program, std::string("cannot find where it lies: ") + std::strerror(errno));
    std::string path(self, static_cast<size_t>(length));
    // Keeps the directory with its slash: "/usr/bin/a" and the name "b" give "/usr/bin/b".
    path = path.substr(0, path.rfind('/') + 1) + name;
    // execv discards stdio buffers, so pending output would be lost.
    std::fflush(stdout);
    ::execv(path.c_str(), argv);
    return fail(program, "cannot start " + path + ": " + std::strerror(errno));
}
