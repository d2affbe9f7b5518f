#pragma once

// avimerge's command line, read alike by avimerge and by the stream copy it may hand over to.

#include <cstdio>
#include <string>
#include <vector>

struct MergeArguments
{
    std::string output;
    std::string audio;
    std::vector<std::string> inputs;

    // What makes the command impossible, in words; empty when nothing does.
    std::string problem() const
    {
        for (const std::string& input : inputs) {
            if (input == output)
                return "the output " + output + " is also an input";
        }
        return {};
    }
};

inline int usage()
{
    std::fprintf(stderr, "usage: avimerge -o OUT -i IN1 IN2 ...\n"
                         "       avimerge -i AVI -o OUT -p AUDIO\n");
    return 2;
}

// False when the command line is not one of the two forms.
inline bool readMergeArguments(int argc, char* argv[], MergeArguments& a)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-o" && i + 1 < argc) {
            a.output = argv[++i];
        } else if (argument == "-p" && i + 1 < argc) {
            a.audio = argv[++i];
        } else if (argument == "-i") {
            while (i + 1 < argc && argv[i + 1][0] != '-')
                a.inputs.emplace_back(argv[++i]);
        } else {
            return false;
        }
    }
    return !a.output.empty() && !a.inputs.empty() && (a.audio.empty() || a.inputs.size() == 1);
}
