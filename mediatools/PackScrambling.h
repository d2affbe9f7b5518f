#pragma once

// Whether a DVD's 2048-byte pack carries scrambled (CSS) media: after the pack header, the PES
// packets of video (E0-EF), MPEG audio (C0-DF) and private stream 1 (BD) carry the two
// scrambling bits in their sixth byte. Shared by the analysis (VOB files) and tcprobe (images
// and drives, read through libdvdread), which links no Qt.
inline bool packIsScrambled(const unsigned char* p, int size)
{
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
