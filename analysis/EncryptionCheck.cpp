#include "analysis/EncryptionCheck.h"

#include "foundation/MediaPrograms.h"
#include "foundation/ToolRun.h"

#include <QDir>
#include <QFile>

namespace {

constexpr int kPackSize = 2048;

// Within one 2048-byte pack: after the pack header, the PES packets; video (E0-EF), MPEG audio
// (C0-DF) and private stream 1 (BD) carry the two scrambling bits in their sixth byte.
bool packIsScrambled(const QByteArray& pack)
{
    const auto* p = reinterpret_cast<const unsigned char*>(pack.constData());
    const int size = static_cast<int>(pack.size());
    if (size < 14 || p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0xBA)
        return false;
    int at = 14 + (p[13] & 0x07); // MPEG-2 pack header and its stuffing
    while (at + 7 < size) {
        if (p[at] != 0 || p[at + 1] != 0 || p[at + 2] != 1)
            return false;
        const unsigned char stream = p[at + 3];
        const int length = (p[at + 4] << 8) | p[at + 5];
        const bool media = (stream >= 0xC0 && stream <= 0xEF) || stream == 0xBD;
        if (media && (p[at + 6] & 0xC0) == 0x80 && (p[at + 6] & 0x30) != 0)
            return true;
        at += 6 + length;
    }
    return false;
}

} // namespace

bool EncryptionCheck::hasScrambledPackets(const QString& vob, int packs)
{
    QFile file(vob);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (int i = 0; i < packs; ++i) {
        const QByteArray pack = file.read(kPackSize);
        if (pack.size() < kPackSize)
            break;
        if (packIsScrambled(pack))
            return true;
    }
    return false;
}

bool EncryptionCheck::ffmpegSaysEncrypted(const QString& vob)
{
    if (!QFile::exists(vob))
        return false;
    ToolRun::Options options;
    options.libraryEnvironment = false;
    options.encoding = ToolRun::Encoding::Ascii;
    const ToolRun::Result result =
        ToolRun::runAndWait(MediaPrograms::ffmpeg(), {QStringLiteral("-i"), vob}, options, 30000);
    return result.output.contains("Encrypted multiplex not handled");
}

bool EncryptionCheck::isEncrypted(const QString& videoTs)
{
    if (ffmpegSaysEncrypted(videoTs + QStringLiteral("/VIDEO_TS.VOB")))
        return true;
    const QDir folder(videoTs);
    for (const QString& vob : folder.entryList(
             {QStringLiteral("VTS_*_1.VOB"), QStringLiteral("vts_*_1.vob")}, QDir::Files)) {
        if (hasScrambledPackets(folder.filePath(vob)))
            return true;
    }
    return false;
}
