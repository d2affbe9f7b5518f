#pragma once

// avimerge's command line, read alike by avimerge and by the stream copy it may hand over to.

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

struct MergeArguments
{
    std::string output;
    std::string audio;
    std::vector<std::string> inputs;
    // -e: every file but the last ends its sound with its picture. For files encoded apart, whose
    // sound may go on a little past their picture; not for pieces cut from one film, whose sound
    // at a cut is laid ahead of the picture it goes with.
    bool soundEndsWithPicture = false;

    // What makes the command impossible, in words; empty when nothing does. The output is
    // written under "<output>.part" first: that is no input (nor the added sound) either, by
    // name or as the same file.
    std::string problem() const
    {
        const std::string partial = output + ".part";
        struct stat written[2];
        const bool exists[2] = {::stat(output.c_str(), &written[0]) == 0,
                                ::stat(partial.c_str(), &written[1]) == 0};
        std::vector<std::string> read = inputs;
        if (!audio.empty())
            read.push_back(audio);
        for (const std::string& input : read) {
            struct stat file;
            bool same = input == output || input == partial;
            for (int i = 0; i < 2 && !same; ++i)
                same = exists[i] && ::stat(input.c_str(), &file) == 0 &&
                       file.st_dev == written[i].st_dev && file.st_ino == written[i].st_ino;
            if (same)
                return "the output " + output + " (or its " + partial + ") is also an input";
        }
        return {};
    }
};

// What avimerge says of a success, whichever of its two ways did the work.
inline void reportJoined(size_t files, const std::string& output)
{
    std::printf("avimerge: %zu files joined into %s\n", files, output.c_str());
}

inline void reportTrackAdded(const std::string& film, const std::string& sound,
                             const std::string& output)
{
    std::printf("avimerge: %s with the track of %s written to %s\n", film.c_str(), sound.c_str(),
                output.c_str());
}

inline int usage()
{
    std::fprintf(stderr, "usage: avimerge -o OUT [-e] -i IN1 IN2 ...\n"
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
        } else if (argument == "-e") {
            a.soundEndsWithPicture = true;
        } else if (argument == "-p" && i + 1 < argc) {
            a.audio = argv[++i];
        } else if (argument == "-i") {
            while (i + 1 < argc && argv[i + 1][0] != '-')
                a.inputs.emplace_back(argv[++i]);
        } else {
            return false;
        }
    }
    return !a.output.empty() && !a.inputs.empty() &&
           (a.audio.empty() || (a.inputs.size() == 1 && !a.soundEndsWithPicture));
}
