#pragma once

#include <cstdio>

// The SRT to MicroDVD converter, as functions so that the program, the tests and the fuzzer
// share them.

struct QuilletOptions
{
    long long reindexMs = 0; // the first subtitle is moved to this time; 0: no move
    float fps = 25.0f;
};

// Converts `in` into `out`, printing the count (or the syntax error) to `messages`.
// Returns 0 on success, 1 on a syntax error in the input.
int convertSrt(std::FILE* in, std::FILE* out, const QuilletOptions& options, std::FILE* messages);

// The whole program: banner, arguments, conversion. Returns the exit status.
int runQuillet(int argc, char* argv[], std::FILE* messages);
