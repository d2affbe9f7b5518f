#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

// The black borders of a source, found by the player's crop detection at a place of the film,
// and the frames shown while browsing it.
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

    // The size of a file or folder in kilobytes.
    static qint64 giveSize(const QString& path);
    // Where to read: one thirtieth of the source at the slider's 0, else its percentage; bytes,
    // bounded to what the player takes.
    static qint64 detectionOffset(qint64 sizeKb, int percent);
    static qint64 browsingOffset(qint64 sizeKb, int percent);
    // "[CROP] Crop area: … (-vf crop=704:432:8:72)." -> left = right = 8, top = bottom = 72;
    // all 0 when there is no report or its offsets are implausible.
    static Margins parseReport(const QString& output);
    // Runs the detection on the source of `record` ("path", "type", "angleSelected").
    static Margins detect(const QVariantMap& record, int percent);
};
