#pragma once

#include <QString>
#include <optional>

// The progress of an encode read from one chunk of mencoder's output, as the encoder prints it:
//   Pos:  29.9s    750f (51%) 372.39fps Trem:   0min   7mb  A-V:0.055 [936:128]
// Only the chunk's first "Pos:" counts; a token cut by a read boundary is not seen.
struct MencoderProgress
{
    float position = 0; // seconds
    float percent = 0;  // of `dureeSec`, at most 100
    double fps = 0;     // 0 unless the chunk holds both "fps" and "%)"
};

std::optional<MencoderProgress> parseMencoderProgress(const QString& chunk, qint64 dureeSec);
