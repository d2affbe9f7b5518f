// A stand-in for the media programs in worker tests. Installed under each program's name in a
// fake resource folder; what it does is chosen through the environment. For a program named
// "mencoder", FAKE_MENCODER_X is read before FAKE_X.
//
//   FAKE_OUTPUT=file      replay this file (recorded from the real program) on standard output
//   FAKE_TEXT=text        or print this text
//   FAKE_CHUNK=n          write n bytes at a time (default: all at once)
//   FAKE_DELAY_MS=n       pause between two writes
//   FAKE_SPLIT=token      cut the write in the middle of each occurrence of token
//   FAKE_TICKS=n          then print "tick 1" … "tick n", one every FAKE_TICK_MS (default 100)
//   FAKE_STDERR=text      write this to standard error before exiting
//   FAKE_CREATE=path      create this file (FAKE_CREATE_SIZE bytes, default 1024)
//   FAKE_COPY=path        the files created are copies of this one (a real film, say)
//   FAKE_CREATE_AFTER=opt create the file named by the argument that follows opt ("-o")
//   FAKE_CREATE_LAST=1    create the file named by the last argument
//   FAKE_CREATE_PIECES=n  create "{argument after -o}-0000.avi" … for n pieces
//   FAKE_CREATE_PAIR=1    create "{argument after -vobsubout}.idx" and ".sub"
//   FAKE_CREATE_FIRST=1   create the files above before the output, not after it (as an
//                         encoder writes its file as it goes)
//   FAKE_IGNORE_TERM=1    ignore the terminate signal
//   FAKE_TERM_FILE=path   on the terminate signal, create this file, then exit (as an encoder
//                         that closes its output would)
//   FAKE_ARGS_FILE=path   record the arguments (NUL-separated), LD_LIBRARY_PATH and the
//                         working folder there
//   FAKE_EXIT=n           exit status (default 0)
//   FAKE_WHEN_ARG=value   FAKE_TICKS, FAKE_EXIT, FAKE_STDERR and FAKE_CREATE apply only to a run
//                         with this argument
//   FAKE_STDIN_FILE=path  first copy the whole standard input into this file (a mail for sendmail)
#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string g_prefix;

// An empty value counts as not set, so that a test can clear a setting for one program.
const char* setting(const std::string& name)
{
    if (const char* own = std::getenv((g_prefix + name).c_str()))
        return *own ? own : nullptr;
    const char* common = std::getenv(("FAKE_" + name).c_str());
    return common && *common ? common : nullptr;
}

long number(const std::string& name, long fallback)
{
    const char* value = setting(name);
    return value ? std::strtol(value, nullptr, 10) : fallback;
}

void sleepMs(long ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// Cut points: every FAKE_CHUNK bytes, and in the middle of every occurrence of FAKE_SPLIT.
std::vector<size_t> cutPoints(const std::string& text)
{
    std::vector<size_t> cuts;
    const long chunk = number("CHUNK", 0);
    if (chunk > 0) {
        for (size_t at = static_cast<size_t>(chunk); at < text.size();
             at += static_cast<size_t>(chunk))
            cuts.push_back(at);
    }
    if (const char* token = setting("SPLIT")) {
        const std::string t(token);
        for (size_t at = text.find(t); !t.empty() && at != std::string::npos;
             at = text.find(t, at + 1))
            cuts.push_back(at + t.size() / 2);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

void replay(const std::string& text)
{
    const long delay = number("DELAY_MS", 0);
    size_t from = 0;
    for (size_t cut : cutPoints(text)) {
        writeAll(1, text.substr(from, cut - from));
        sleepMs(delay);
        from = cut;
    }
    writeAll(1, text.substr(from));
}

void createFile(const std::string& path)
{
    std::ofstream file(path, std::ios::binary);
    if (const char* copy = setting("COPY")) {
        std::ifstream from(copy, std::ios::binary);
        file << from.rdbuf();
        return;
    }
    file << std::string(static_cast<size_t>(number("CREATE_SIZE", 1024)), 'x');
}

void createFiles(int argc, char* argv[], bool thisRun)
{
    if (const char* path = setting("CREATE"); path && thisRun)
        createFile(path);
    if (const char* option = setting("CREATE_AFTER")) {
        for (int i = 1; i + 1 < argc; ++i) {
            if (std::string(argv[i]) == option)
                createFile(argv[i + 1]);
        }
    }
    if (const char* last = setting("CREATE_LAST"); last && std::string(last) == "1" && argc > 1)
        createFile(argv[argc - 1]);
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "-o") {
            for (long n = 0; n < number("CREATE_PIECES", 0); ++n) {
                char suffix[32];
                std::snprintf(suffix, sizeof suffix, "-%04ld.avi", n);
                createFile(std::string(argv[i + 1]) + suffix);
            }
        }
        if (std::string(argv[i]) == "-vobsubout" && setting("CREATE_PAIR")) {
            createFile(std::string(argv[i + 1]) + ".idx");
            createFile(std::string(argv[i + 1]) + ".sub");
        }
    }
}

const char* g_termFile = nullptr;

extern "C" void onTerminate(int)
{
    // Only async-signal-safe calls here.
    if (g_termFile) {
        const int fd = ::open(g_termFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    ::_exit(143);
}

} // namespace

int main(int argc, char* argv[])
{
    std::string name = argc > 0 ? argv[0] : "fake";
    name = name.substr(name.find_last_of('/') + 1);
    g_prefix = "FAKE_";
    for (char c : name)
        g_prefix +=
            std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::toupper(c)) : '_';
    g_prefix += '_';

    if (const char* ignore = setting("IGNORE_TERM"); ignore && std::string(ignore) == "1")
        std::signal(SIGTERM, SIG_IGN);
    if ((g_termFile = setting("TERM_FILE")))
        std::signal(SIGTERM, onTerminate);

    if (const char* argsFile = setting("ARGS_FILE")) {
        std::ofstream record(argsFile, std::ios::binary);
        for (int i = 1; i < argc; ++i)
            record << argv[i] << '\0';
        const char* libraries = std::getenv("LD_LIBRARY_PATH");
        record << "LD_LIBRARY_PATH=" << (libraries ? libraries : "") << '\0';
        char cwd[4096] = {};
        record << "PWD=" << (::getcwd(cwd, sizeof cwd) ? cwd : "") << '\0';
    }

    if (const char* stdinFile = setting("STDIN_FILE")) {
        std::ofstream record(stdinFile, std::ios::binary);
        record << std::cin.rdbuf();
    }

    // The settings of one run among others (a probe before the real work).
    bool thisRun = true;
    if (const char* when = setting("WHEN_ARG")) {
        thisRun = false;
        for (int i = 1; i < argc; ++i)
            thisRun = thisRun || std::string(argv[i]) == when;
    }

    const char* first = setting("CREATE_FIRST");
    const bool createsFirst = first && std::string(first) == "1";
    if (createsFirst)
        createFiles(argc, argv, thisRun);
    std::string text;
    if (const char* output = setting("OUTPUT")) {
        std::ifstream file(output, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } else if (const char* literal = setting("TEXT")) {
        text = literal;
    }
    replay(text);

    const long ticks = thisRun ? number("TICKS", 0) : 0;
    for (long i = 1; i <= ticks; ++i) {
        writeAll(1, "tick " + std::to_string(i) + "\n");
        sleepMs(number("TICK_MS", 100));
    }

    if (!createsFirst)
        createFiles(argc, argv, thisRun);
    if (!thisRun)
        return 0;
    if (const char* errors = setting("STDERR"))
        writeAll(2, errors);
    return static_cast<int>(number("EXIT", 0));
}
