#pragma once

#include <QString>

// Is a disc encrypted? Today's ffmpeg never says "Encrypted multiplex not handled", so besides
// asking it, the first packs of the title VOBs are read: an encrypted disc marks its PES packets
// as scrambled.
class EncryptionCheck
{
public:
    // `videoTs` is the VIDEO_TS folder, or an image or drive (read through tcprobe).
    static bool isEncrypted(const QString& videoTs);
    // The PES scrambling bits of the first `packs` packs of one VOB file.
    static bool hasScrambledPackets(const QString& vob, int packs = 64);
    static bool ffmpegSaysEncrypted(const QString& vob);
};
