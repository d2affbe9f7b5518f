// avimerge: joins AVI files, or adds an audio track to one, by stream copy.
//
//   avimerge -o OUT -i IN1 IN2 …      joins files of the same video format; every audio track is
//                                    kept and the timestamps run on across the joins
//   avimerge -o OUT -e -i IN1 IN2 …   the same, each file but the last ending its sound with its
//                                    picture (files encoded apart, such as a film's two halves)
//   avimerge -i AVI -o OUT -p AUDIO   adds an MP3, AC3 or WAV file as a further audio track,
//                                    starting at time 0
//
// Plain AVIs of the same streams are joined by their chunks, and a track is added as the sound
// file's frames laid among the film's chunks: at the speed of a copy and without loading
// libavformat (most of the time of a small join). Anything else goes to avimerge-remux, the
// stream copy through libavformat, which lies beside this program.
#include "AviChunks.h"
#include "MergeArguments.h"
#include "Program.h"

namespace {

const char* const kProgram = "avimerge";

} // namespace

int main(int argc, char* argv[])
{
    MergeArguments a;
    if (!readMergeArguments(argc, argv, a))
        return usage();
    if (const std::string problem = a.problem(); !problem.empty())
        return fail(kProgram, problem);
    installInterruptHandlers();
    std::string error;
    const ChunkCopy copy = a.audio.empty()
                               ? joinByChunks(a.output, a.inputs, a.soundEndsWithPicture, error)
                               : addTrackByChunks(a.output, a.inputs.front(), a.audio, error);
    switch (copy) {
    case ChunkCopy::Done:
        if (a.audio.empty())
            reportJoined(a.inputs.size(), a.output);
        else
            reportTrackAdded(a.inputs.front(), a.audio, a.output);
        return 0;
    case ChunkCopy::Failed:
        return fail(kProgram, error);
    case ChunkCopy::NotSuitable:
        break;
    }
    return runSibling(kProgram, "avimerge-remux", argv);
}
