#pragma once

// What our media programs share whether or not they load libavformat.

#include <csignal>
#include <string>

// Set by SIGTERM and SIGINT: the programs stop at the next packet and leave nothing behind.
extern volatile std::sig_atomic_t g_interrupted;
void installInterruptHandlers();

// Reports a failure on standard error with the program's name.
int fail(const char* program, const std::string& message);

// Replaces this process with the program `name` that lies beside it (symbolic links followed),
// given the same arguments. Returns only when that cannot be done, with the failure reported.
int runSibling(const char* program, const char* name, char* argv[]);
