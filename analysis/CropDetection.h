#pragma once

#include "foundation/ToolRun.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// The black borders of a source, found by the player's crop detection at a place of the film,
// and the frames shown while browsing it.
//
// Places are times in the chosen title (the slider's percentage of its duration), not byte
// offsets into the whole folder: a title that is not the first, or a short one, is still read
// where the user points.
class CropDetection
{
public:
    struct Margins
    {
        int left = 0;
        int right = 0;
        int top = 0;
        int bottom = 0;
        bool operator==(const Margins& o) const
        {
            return left == o.left && right == o.right && top == o.top && bottom == o.bottom;
        }
    };

    // Where to detect: a thirtieth of the title at the slider's 0, else its percentage.
    static qint64 detectionSeconds(qint64 titleSeconds, int percent);
    // Where to show a frame: the slider's percentage of the title.
    static qint64 browsingSeconds(qint64 titleSeconds, int percent);
    // The player's arguments for the source of `record` ("path", "type", "angleSelected") read
    // from `seconds` on (from its start at 0), followed by `options`.
    static QStringList playerArguments(const QVariantMap& record, qint64 seconds,
                                       const QStringList& options);
    // "[CROP] Crop area: … (-vf crop=704:432:8:72)." -> left = right = 8, top = bottom = 72.
    // Nothing when there is no report, or when its margins would leave no picture of `source`
    // (or, the size unknown, exceed 700 by 400).
    static std::optional<Margins> parseReport(const QString& output, QSize source = {});
    // Runs the detection on the source of `record`, once more from the start when the player
    // gives no report there; all 0 when none is found. `firstOutput`, when not null, is what the
    // player already printed for the first place (a detection run beside the analysis).
    static Margins detect(const QVariantMap& record, int percent,
                          const QString& firstOutput = QString());
    // The player's arguments and options of the first detection on the source of `record`.
    static QStringList firstArguments(const QVariantMap& record, int percent);
    static ToolRun::Options playerOptions();
    static QStringList detectionOptions();
};
