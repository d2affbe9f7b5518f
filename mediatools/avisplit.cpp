// avisplit: cuts an AVI file into pieces of at most SIZE megabytes (1,048,576 bytes), each
// starting on a key frame and playable on its own, named BASE-0000.avi, BASE-0001.avi …
//
//   avisplit -i FILE -s SIZE -o BASE
//
// or in two at a time, keeping every stream:
//
//   avisplit -i FILE -t TIME [-u TIME2] -a FIRST -b SECOND
//
// A plain AVI is cut into pieces by its chunks, at the speed of a copy and without loading
// libavformat. Anything else goes to avisplit-remux, the stream copy through libavformat, which
// lies beside this program and also reports what is wrong with a command.
#include "AviChunks.h"
#include "Program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kProgram = "avisplit";

} // namespace

int main(int argc, char* argv[])
{
    std::string input;
    std::string base;
    long long sizeMb = 0;
    bool bySize = true;
    for (int i = 1; i < argc && bySize; ++i) {
        if (std::strcmp(argv[i], "-i") == 0 && i + 1 < argc) {
            input = argv[++i];
        } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            base = argv[++i];
        } else if (std::strcmp(argv[i], "-s") == 0 && i + 1 < argc) {
            char* end = nullptr;
            sizeMb = std::strtoll(argv[++i], &end, 10);
            bySize = *end == '\0' && sizeMb > 0;
        } else {
            bySize = false;
        }
    }
    if (bySize && !input.empty() && !base.empty() && sizeMb > 0) {
        installInterruptHandlers();
        std::string error;
        int pieces = 0;
        switch (splitByChunks(input, base, sizeMb * 1048576LL, pieces, error)) {
        case ChunkCopy::Done:
            std::printf("avisplit: %s cut into %d piece(s) of at most %lld MB\n", input.c_str(),
                        pieces, sizeMb);
            return 0;
        case ChunkCopy::Failed:
            return fail(kProgram, error);
        case ChunkCopy::NotSuitable:
            break;
        }
    }
    return runSibling(kProgram, "avisplit-remux", argv);
}
