/*
 * Decides whether a disc's video is scrambled, by a route that depends on the kind of source. An
 * image or drive is judged by what tcprobe prints; for a folder ffmpeg is asked first, then the
 * opening packs of each title set's first VOB are read directly. The first positive sign ends the
 * search, and a file or run that yields none counts as not encrypted.
 */
#include "analysis/EncryptionCheck.h"

#include "analysis/DiscSource.h"
#include "foundation/MediaPrograms.h"
#include "foundation/ToolRun.h"
#include "mediatools/PackScrambling.h"

#include <QDir>
#include <QFile>

namespace {

constexpr int kPackSize = 2048;
constexpr int kDiscProbeTimeoutMs = 60000; // a drive may have to spin up first

// An image or a drive has no VOB files to read: tcprobe reads the first packs of each title
// through libdvdread and says when they are scrambled.
bool discSaysScrambled(const QString& disc)
{
    ToolRun::Options options;
    options.libraryEnvironment = false;
    options.encoding = ToolRun::Encoding::Ascii;
    const ToolRun::Result result = ToolRun::runAndWait(
        MediaPrograms::tcprobe(),
        {QStringLiteral("-i"), disc, QStringLiteral("-T"), QStringLiteral("all")}, options,
        kDiscProbeTimeoutMs);
    // Just this text counts, so a run that fails without printing it gives the same answer as an
    // unscrambled disc.
    return result.output.contains("packets: scrambled");
}

} // namespace

bool EncryptionCheck::hasScrambledPackets(const QString& vob, int packs)
{
    QFile file(vob);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (int i = 0; i < packs; ++i) {
        // With packs of 2048 bytes, the default 64 cover at most 128 KiB of a VOB; a short read,
        // at the end of the file or on an error, stops the scan.
        const QByteArray pack = file.read(kPackSize);
        if (pack.size() < kPackSize)
            break;
        if (packIsScrambled(reinterpret_cast<const unsigned char*>(pack.constData()),
                            int(pack.size())))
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
    if (DiscSource::isImageOrDrive(videoTs))
        return discSaysScrambled(videoTs);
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
