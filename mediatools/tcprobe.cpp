// tcprobe: describes one title of a DVD, in the report format the analysis reads.
//
//   tcprobe -i DISC [-T TITLE|all] [-x IFO]
//   tcprobe -i DISC [-T TITLE] [-c CHAPTER] -a TRACK -w SOUND [-s SECONDS] [-p MS] [-b]
//   tcprobe -i FILE.vob -a TRACK -w SOUND [-s SECONDS] [-p MS] [-b]
//
// DISC is a VIDEO_TS folder, a folder holding one, a DVD image (.iso) or a drive (/dev/sr0);
// without -T, title 1 is reported; with -T all, every title, each report starting with its
// "DVD title" line. With -x, the information file (IFO) of the title's title set is also copied
// to IFO: the players read a subtitle palette from such a file, which an image has no other
// way to give them.
// The lines the analysis relies on, each on its own line:
//   DVD title N/M: C chapter(s), A angle(s), title set S
//   title playback time: hh:mm:ss  (whole seconds, rounded down; then the exact seconds)
//   [Chapter NN] hh:mm:ss.mmm      (the start of each chapter)
//   packets: scrambled             (only for an encrypted title: its first packs are scrambled)
// With -w, one sound track (TRACK: the players' id of it, 128 for the first AC3 track, 0 for the
// first MPEG one) is written to SOUND as its raw frames, from the frame heard nearest the first
// picture of chapter CHAPTER (default 1) to the end of the title, or for SECONDS of picture; with
// -p, the picture that the sound goes with starts MS milliseconds after that first picture (a
// frame before it: minus a frame); with -b, from the frame heard at or before the picture rather
// than the nearest (for a sound to be decoded and cut to the sample). It prints, each on its own
// line:
//   sound start: -10.667 ms, 48000 Hz  (when the first frame is heard against the first
//                                       picture; its sampling rate)
//   sound: 40.0 s                  (now and then, how much is written)
//   sound written: 1875 frames, 60.000 s
// A VOB file (FILE.vob) is read the same way, from its start.
// Errors go to standard error with a non-zero exit status.
#include "mediatools/PackScrambling.h"
#include "mediatools/TitleSound.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

enum Status
{
    kOk = 0,
    kUsage = 2,
    kNoFolder = 3,
    kNoIfo = 4,
    kUnreadable = 5,
    kNoSuchTitle = 6,
    kNoCopy = 7,
    kNoSound = 8, // the track cannot be cut: what it is, or what the title is, says why
    kNoWrite = 9
};

// libdvdread's own messages ("Couldn't find device name." …) would mix with the report.
void quietLog(void*, dvd_logger_level_t, const char*, va_list)
{}

bool isDirectory(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isFile(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// An image or a drive: libdvdread reads the disc from it as it is.
bool isImageOrDrive(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode));
}

// The folder that holds VIDEO_TS, and the VIDEO_TS folder itself.
bool locateVideoTs(std::string folder, std::string& root, std::string& videoTs)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::string name = folder.substr(folder.find_last_of('/') + 1);
    if (strcasecmp(name.c_str(), "VIDEO_TS") == 0) {
        videoTs = folder;
        const std::size_t slash = folder.find_last_of('/');
        root = slash == std::string::npos ? "." : (slash == 0 ? "/" : folder.substr(0, slash));
        return true;
    }
    for (const char* candidate : {"VIDEO_TS", "video_ts"}) {
        if (isDirectory(folder + "/" + candidate)) {
            root = folder;
            videoTs = folder + "/" + candidate;
            return true;
        }
    }
    return false;
}

bool hasVideoTsIfo(const std::string& videoTs)
{
    return isFile(videoTs + "/VIDEO_TS.IFO") || isFile(videoTs + "/video_ts.ifo");
}

int bcd(uint8_t value)
{
    return (value >> 4) * 10 + (value & 0x0f);
}

bool isPal(const dvd_time_t& time)
{
    return (time.frame_u & 0xc0) == 0x40;
}

// Milliseconds of a BCD playback time. NTSC times count frames as a clock of 30 frames a
// second, which the picture plays at 30000/1001: an hour of such a time lasts 3.6 s longer.
long long milliseconds(const dvd_time_t& time)
{
    const long long seconds = bcd(time.hour) * 3600LL + bcd(time.minute) * 60 + bcd(time.second);
    const long long frames = bcd(time.frame_u & 0x3f);
    if (isPal(time))
        return seconds * 1000 + frames * 40;
    return ((seconds * 30 + frames) * 1001 + 15) / 30;
}

std::string clockText(long long ms, bool withMilliseconds)
{
    char text[32];
    const long long s = ms / 1000;
    if (withMilliseconds)
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", s / 3600, s / 60 % 60,
                      s % 60, ms % 1000);
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

std::string language(uint16_t code)
{
    if (code == 0 || code == 0xffff)
        return "--";
    return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xff)};
}

const char* audioFormat(unsigned format)
{
    switch (format) {
    case 0:
        return "ac3";
    case 2:
        return "mp2";
    case 3:
        return "mp2ext";
    case 4:
        return "lpcm";
    case 6:
        return "dts";
    default:
        return "unknown";
    }
}

struct IfoCloser
{
    void operator()(ifo_handle_t* ifo) const { ifoClose(ifo); }
};
using Ifo = std::unique_ptr<ifo_handle_t, IfoCloser>;

// The AC3 bitrate (kbit/s) of each sound stream that carries one, by stream number from 0: the
// IFO does not say it, and a copied track's size depends on it. Read from the first frame that
// each stream's packets announce ("first access unit") in one pack of the title set.
void readAc3Bitrates(const unsigned char* pack, std::map<int, int>& bitrates)
{
    static const int kKbps[] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                192, 224, 256, 320, 384, 448, 512, 576, 640};
    constexpr size_t kPack = 2048;
    if (pack[0] != 0 || pack[1] != 0 || pack[2] != 1 || pack[3] != 0xBA || (pack[4] & 0xC0) != 0x40)
        return; // not an MPEG-2 pack
    size_t at = 14 + (pack[13] & 7);
    while (at + 9 < kPack && pack[at] == 0 && pack[at + 1] == 0 && pack[at + 2] == 1) {
        const size_t end = at + 6 + (size_t(pack[at + 4]) << 8 | pack[at + 5]);
        if (end > kPack)
            return;
        const size_t payload = at + 9 + pack[at + 8];
        // Private stream 1: a sub-stream number (0x80… for AC3), a frame count, and where the
        // first frame starts, counted from the last byte of that pointer.
        if (pack[at + 3] == 0xBD && payload + 4 < end && (pack[payload] & 0xF8) == 0x80) {
            const int stream = pack[payload] & 7;
            const size_t pointer = size_t(pack[payload + 2]) << 8 | pack[payload + 3];
            const size_t frame = payload + 3 + pointer;
            if (!bitrates.count(stream) && pointer > 0 && frame + 5 <= end && pack[frame] == 0x0B &&
                pack[frame + 1] == 0x77) {
                const int code = pack[frame + 4] & 0x3F;
                if ((pack[frame + 4] >> 6) != 3 && code < 38)
                    bitrates[stream] = kKbps[code >> 1];
            }
        }
        at = end;
    }
}

// What the title's first packs say: the bitrate of each AC3 track (a few megabytes hold a frame
// of every track), and whether they are scrambled (an encrypted disc, read without a decryption
// library, gives them so).
struct FirstPacks
{
    std::map<int, int> ac3Kbps;
    bool scrambled = false;
};

FirstPacks readFirstPacks(dvd_reader_t* dvd, int titleSet, uint32_t firstSector, int streams)
{
    FirstPacks packs;
    dvd_file_t* vobs = DVDOpenFile(dvd, titleSet, DVD_READ_TITLE_VOBS);
    if (!vobs)
        return packs;
    constexpr int kBlocks = 64;
    std::vector<unsigned char> blocks(size_t(kBlocks) * 2048);
    for (uint32_t at = firstSector;
         at < firstSector + 4096 && (at == firstSector || int(packs.ac3Kbps.size()) < streams);
         at += kBlocks) {
        const ssize_t read = DVDReadBlocks(vobs, int(at), kBlocks, blocks.data());
        if (read <= 0)
            break;
        for (ssize_t b = 0; b < read; ++b) {
            readAc3Bitrates(&blocks[size_t(b) * 2048], packs.ac3Kbps);
            if (at == firstSector && packIsScrambled(&blocks[size_t(b) * 2048], 2048))
                packs.scrambled = true;
        }
    }
    DVDCloseFile(vobs);
    return packs;
}

// The title set's information file, byte for byte, written under a temporary name first.
bool copyIfo(dvd_reader_t* dvd, int titleSet, const std::string& to)
{
    dvd_file_t* ifo = DVDOpenFile(dvd, titleSet, DVD_READ_INFO_FILE);
    if (!ifo)
        return false;
    const ssize_t blocks = DVDFileSize(ifo);
    std::vector<unsigned char> bytes(blocks > 0 ? size_t(blocks) * 2048 : 0);
    const ssize_t read = bytes.empty() ? 0 : DVDReadBytes(ifo, bytes.data(), bytes.size());
    DVDCloseFile(ifo);
    if (read <= 0)
        return false;
    const std::string part = to + ".part";
    FILE* out = std::fopen(part.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, size_t(read), out) == size_t(read);
    if (std::fclose(out) != 0 || !written || std::rename(part.c_str(), to.c_str()) != 0) {
        std::remove(part.c_str());
        return false;
    }
    return true;
}

void describeStreams(const vtsi_mat_t& mat, const std::map<int, int>& ac3Kbps)
{
    const video_attr_t& video = mat.vts_video_attr;
    const bool pal = video.video_format == 1;
    static const int widths[] = {720, 704, 352, 352};
    const int width = widths[video.picture_size & 3];
    int height = pal ? 576 : 480;
    if ((video.picture_size & 3) == 3)
        height /= 2;
    std::printf("video: %s %dx%d, aspect %s, %s fps, MPEG-%d\n", pal ? "PAL" : "NTSC", width,
                height, video.display_aspect_ratio == 3 ? "16:9" : "4:3", pal ? "25.000" : "29.970",
                video.mpeg_version == 0 ? 1 : 2);
    for (int i = 0; i < mat.nr_of_vts_audio_streams && i < 8; ++i) {
        const audio_attr_t& audio = mat.vts_audio_attr[i];
        std::printf("audio %d: language %s, format %s, %d channel(s), %d Hz", i + 1,
                    language(audio.lang_code).c_str(), audioFormat(audio.audio_format),
                    audio.channels + 1, audio.sample_frequency == 1 ? 96000 : 48000);
        const auto kbps = ac3Kbps.find(i);
        if (audio.audio_format == 0 && kbps != ac3Kbps.end())
            std::printf(", %d kbit/s", kbps->second);
        std::printf("\n");
    }
    for (int i = 0; i < mat.nr_of_vts_subp_streams && i < 32; ++i)
        std::printf("subtitle %d: language %s\n", i + 1,
                    language(mat.vts_subp_attr[i].lang_code).c_str());
}

// Start of each chapter: the playback times of the cells before the chapter's first cell.
void describeChapters(const ifo_handle_t& vts, const title_info_t& title)
{
    if (!vts.vts_ptt_srpt || !vts.vts_pgcit || title.vts_ttn == 0 ||
        title.vts_ttn > vts.vts_ptt_srpt->nr_of_srpts)
        return;
    const ttu_t& ttu = vts.vts_ptt_srpt->title[title.vts_ttn - 1];
    long long elapsed = 0; // time of the cells already counted, in the current program chain
    int chainCounted = -1;
    int cellsCounted = 0;
    for (int c = 0; c < ttu.nr_of_ptts; ++c) {
        const int pgcn = ttu.ptt[c].pgcn;
        const int pgn = ttu.ptt[c].pgn;
        if (pgcn < 1 || pgcn > vts.vts_pgcit->nr_of_pgci_srp)
            break;
        const pgc_t* pgc = vts.vts_pgcit->pgci_srp[pgcn - 1].pgc;
        if (!pgc || pgn < 1 || pgn > pgc->nr_of_programs || !pgc->program_map ||
            !pgc->cell_playback)
            break;
        if (pgcn != chainCounted) {
            // A chapter in a later program chain starts where the earlier chain ended.
            if (chainCounted > 0) {
                const pgc_t* previous = vts.vts_pgcit->pgci_srp[chainCounted - 1].pgc;
                for (; cellsCounted < previous->nr_of_cells; ++cellsCounted)
                    elapsed += milliseconds(previous->cell_playback[cellsCounted].playback_time);
            }
            chainCounted = pgcn;
            cellsCounted = 0;
        }
        const int firstCell = pgc->program_map[pgn - 1] - 1;
        for (; cellsCounted < firstCell && cellsCounted < pgc->nr_of_cells; ++cellsCounted)
            elapsed += milliseconds(pgc->cell_playback[cellsCounted].playback_time);
        std::printf("[Chapter %02d] %s\n", c + 1, clockText(elapsed, true).c_str());
    }
}

// One title's report: its line in the menu, then what its title set says of it.
void describeTitle(dvd_reader_t* dvd, const ifo_handle_t& vmg, int titleNumber)
{
    const title_info_t& title = vmg.tt_srpt->title[titleNumber - 1];
    std::printf("DVD title %d/%d: %d chapter(s), %d angle(s), title set %d\n", titleNumber,
                int(vmg.tt_srpt->nr_of_srpts), title.nr_of_ptts, title.nr_of_angles,
                title.title_set_nr);

    Ifo vts(ifoOpen(dvd, title.title_set_nr));
    if (!vts || !vts->vts_ptt_srpt || !vts->vts_pgcit || title.vts_ttn < 1 ||
        title.vts_ttn > vts->vts_ptt_srpt->nr_of_srpts) {
        // A damaged disc: what the menu says is all there is.
        std::fprintf(stderr, "tcprobe: the title set %d of title %d is unreadable\n",
                     title.title_set_nr, titleNumber);
        std::fflush(stdout);
        return;
    }
    const ttu_t& ttu = vts->vts_ptt_srpt->title[title.vts_ttn - 1];
    const int pgcn = ttu.nr_of_ptts > 0 ? ttu.ptt[0].pgcn : 0;
    if (pgcn >= 1 && pgcn <= vts->vts_pgcit->nr_of_pgci_srp &&
        vts->vts_pgcit->pgci_srp[pgcn - 1].pgc) {
        const long long ms = milliseconds(vts->vts_pgcit->pgci_srp[pgcn - 1].pgc->playback_time);
        std::printf("title playback time: %s  %lld.%03lld s\n", clockText(ms, false).c_str(),
                    ms / 1000, ms % 1000);
    }
    if (vts->vtsi_mat) {
        FirstPacks packs;
        const pgc_t* first = pgcn >= 1 && pgcn <= vts->vts_pgcit->nr_of_pgci_srp
                                 ? vts->vts_pgcit->pgci_srp[pgcn - 1].pgc
                                 : nullptr;
        if (first && first->cell_playback && first->nr_of_cells > 0)
            packs = readFirstPacks(dvd, title.title_set_nr, first->cell_playback[0].first_sector,
                                   vts->vtsi_mat->nr_of_vts_audio_streams);
        describeStreams(*vts->vtsi_mat, packs.ac3Kbps);
        if (packs.scrambled)
            std::printf("packets: scrambled\n");
    }
    describeChapters(*vts, title);
}

// Where the sound goes, written as it is cut; every write checked, so that a full disk is said.
class SoundFile
{
public:
    explicit SoundFile(const std::string& path)
        : m_path(path), m_file(std::fopen(path.c_str(), "wb"))
    {
        if (!m_file)
            m_error = std::strerror(errno);
    }
    ~SoundFile()
    {
        if (m_file)
            std::fclose(m_file);
    }
    bool isOpen() const { return m_file != nullptr; }
    bool write(const unsigned char* bytes, size_t size)
    {
        if (std::fwrite(bytes, 1, size, m_file) == size)
            return true;
        m_error = std::strerror(errno);
        return false;
    }
    bool close()
    {
        const bool ok = std::fclose(m_file) == 0;
        if (!ok)
            m_error = std::strerror(errno);
        m_file = nullptr;
        return ok;
    }
    const std::string& error() const { return m_error; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    FILE* m_file;
    std::string m_error;
};

// Says what the cutter has done so far: the start once it is chosen, then every ten seconds of
// sound.
class SoundReport
{
public:
    explicit SoundReport(const TitleSound::Cutter& cutter) : m_cutter(cutter) {}
    void update()
    {
        if (m_cutter.started() && !m_startSaid) {
            std::printf("sound start: %+.3f ms, %u Hz\n", m_cutter.startOffsetMs(),
                        m_cutter.sampleRate());
            m_startSaid = true;
        }
        if (m_cutter.secondsWritten() >= m_said + 10) {
            m_said = m_cutter.secondsWritten();
            std::printf("sound: %.1f s\n", m_said);
        }
        std::fflush(stdout);
    }
    int end(SoundFile& file, bool cut)
    {
        update();
        if (!file.close() && cut) {
            std::fprintf(stderr, "tcprobe: cannot write %s: %s\n", file.path().c_str(),
                         file.error().c_str());
            return kNoWrite;
        }
        if (!cut) {
            std::remove(file.path().c_str());
            const bool unwritten = m_cutter.error() == "the sound could not be written";
            std::fprintf(stderr, "tcprobe: %s%s%s\n", m_cutter.error().c_str(),
                         unwritten ? ": " : "", unwritten ? file.error().c_str() : "");
            return unwritten ? kNoWrite : kNoSound;
        }
        std::printf("sound written: %llu frames, %.3f s\n",
                    static_cast<unsigned long long>(m_cutter.framesWritten()),
                    m_cutter.secondsWritten());
        return kOk;
    }

private:
    const TitleSound::Cutter& m_cutter;
    bool m_startSaid = false;
    double m_said = 0;
};

struct SoundRequest
{
    int track = -1;
    std::string path;
    double seconds = 0;
    int chapter = 1;
    double pictureShiftMs = 0;
    bool atOrBefore = false;
};

// The cells a title plays from the first cell of `chapter` on, in order, each once. Empty, with
// why, when the title cannot be read so or plays cells of several angles.
std::vector<cell_playback_t> cellsFrom(const ifo_handle_t& vts, const title_info_t& title,
                                       int chapter, std::string& why)
{
    std::vector<cell_playback_t> cells;
    if (!vts.vts_ptt_srpt || !vts.vts_pgcit || title.vts_ttn < 1 ||
        title.vts_ttn > vts.vts_ptt_srpt->nr_of_srpts)
        return why = "the title's chapters cannot be read", cells;
    const ttu_t& ttu = vts.vts_ptt_srpt->title[title.vts_ttn - 1];
    if (chapter < 1 || chapter > ttu.nr_of_ptts)
        return why = "the title has no chapter " + std::to_string(chapter), cells;
    int chain = -1, next = 0; // the program chain being walked, and its next cell
    for (int c = chapter - 1; c < ttu.nr_of_ptts; ++c) {
        const int pgcn = ttu.ptt[c].pgcn;
        if (pgcn < 1 || pgcn > vts.vts_pgcit->nr_of_pgci_srp)
            break;
        const pgc_t* pgc = vts.vts_pgcit->pgci_srp[pgcn - 1].pgc;
        const int pgn = ttu.ptt[c].pgn;
        if (!pgc || !pgc->program_map || !pgc->cell_playback || pgn < 1 ||
            pgn > pgc->nr_of_programs)
            break;
        if (pgcn != chain) {
            chain = pgcn;
            next = pgc->program_map[pgn - 1] - 1;
        }
        const int end = pgn < pgc->nr_of_programs ? pgc->program_map[pgn] - 1 : pgc->nr_of_cells;
        for (; next < end && next < pgc->nr_of_cells; ++next) {
            // The cells of an angle block are interleaved with the other angles' on the disc:
            // read one after the other, they would mix the angles.
            if (pgc->cell_playback[next].block_type != 0)
                return why = "the title's picture has several angles",
                       std::vector<cell_playback_t>{};
            cells.push_back(pgc->cell_playback[next]);
        }
    }
    if (cells.empty())
        why = "the title plays no cell";
    return cells;
}

int writeTitleSound(dvd_reader_t* dvd, const ifo_handle_t& vmg, int titleNumber,
                    const SoundRequest& request)
{
    const title_info_t& title = vmg.tt_srpt->title[titleNumber - 1];
    Ifo vts(ifoOpen(dvd, title.title_set_nr));
    std::string why = "the title set cannot be read";
    const std::vector<cell_playback_t> cells =
        vts ? cellsFrom(*vts, title, request.chapter, why) : std::vector<cell_playback_t>{};
    if (cells.empty()) {
        std::fprintf(stderr, "tcprobe: title %d: %s\n", titleNumber, why.c_str());
        return kNoSound;
    }
    dvd_file_t* vobs = DVDOpenFile(dvd, title.title_set_nr, DVD_READ_TITLE_VOBS);
    if (!vobs) {
        std::fprintf(stderr, "tcprobe: the title's video files cannot be opened\n");
        return kUnreadable;
    }
    std::unique_ptr<dvd_file_t, void (*)(dvd_file_t*)> closer(vobs, DVDCloseFile);
    SoundFile file(request.path);
    if (!file.isOpen()) {
        std::fprintf(stderr, "tcprobe: cannot write %s: %s\n", request.path.c_str(),
                     file.error().c_str());
        return kNoWrite;
    }
    TitleSound::Cutter cutter(
        request.track, request.seconds,
        [&file](const unsigned char* bytes, size_t size) { return file.write(bytes, size); },
        request.pictureShiftMs, request.atOrBefore);
    SoundReport report(cutter);
    constexpr int kBlocks = 64;
    std::vector<unsigned char> blocks(size_t(kBlocks) * 2048);
    for (const cell_playback_t& cell : cells) {
        for (uint32_t at = cell.first_sector; at <= cell.last_sector && !cutter.done();) {
            const int count = int(std::min<uint32_t>(kBlocks, cell.last_sector - at + 1));
            const ssize_t read = DVDReadBlocks(vobs, int(at), size_t(count), blocks.data());
            if (read <= 0) {
                std::fprintf(stderr, "tcprobe: the disc cannot be read at sector %u\n", at);
                return kUnreadable;
            }
            if (!cutter.feed(blocks.data(), size_t(read) * 2048))
                return report.end(file, false);
            report.update();
            at += uint32_t(read);
        }
        if (cutter.done())
            break;
    }
    return report.end(file, cutter.finish());
}

// A VOB file: its program stream as it is, from its start.
int writeFileSound(const std::string& path, const SoundRequest& request)
{
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        std::fprintf(stderr, "tcprobe: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        return kUnreadable;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> closer(in, std::fclose);
    SoundFile file(request.path);
    if (!file.isOpen()) {
        std::fprintf(stderr, "tcprobe: cannot write %s: %s\n", request.path.c_str(),
                     file.error().c_str());
        return kNoWrite;
    }
    TitleSound::Cutter cutter(
        request.track, request.seconds,
        [&file](const unsigned char* bytes, size_t size) { return file.write(bytes, size); },
        request.pictureShiftMs, request.atOrBefore);
    SoundReport report(cutter);
    std::vector<unsigned char> buffer(1 << 17);
    while (!cutter.done()) {
        const size_t read = std::fread(buffer.data(), 1, buffer.size(), in);
        if (read == 0)
            break;
        if (!cutter.feed(buffer.data(), read))
            return report.end(file, false);
        report.update();
    }
    if (std::ferror(in)) {
        std::fprintf(stderr, "tcprobe: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        return kUnreadable;
    }
    return report.end(file, cutter.finish());
}

bool isProgramStreamFile(const std::string& path)
{
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return false;
    unsigned char start[4] = {};
    const bool read = std::fread(start, 1, 4, in) == 4;
    std::fclose(in);
    return read && start[0] == 0 && start[1] == 0 && start[2] == 1 && start[3] == 0xBA;
}

int usage()
{
    std::fprintf(
        stderr,
        "usage: tcprobe -i DISC [-T TITLE|all] [-x IFO]\n"
        "       tcprobe -i DISC|FILE.vob [-T TITLE] [-c CHAPTER] -a TRACK -w SOUND [-s SECONDS]\n"
        "               [-p MS] [-b]\n"
        "       DISC: a VIDEO_TS folder, a folder holding one, a DVD image or a drive;\n"
        "       TITLE from 1 (default 1), or all: every title, one report after the other;\n"
        "       IFO: where to copy the information file of the title's title set;\n"
        "       TRACK: the players' id of a sound track (128: the first AC3 track, 0: the\n"
        "       first MPEG track), written to SOUND from the first picture of CHAPTER on\n");
    return kUsage;
}

} // namespace

int main(int argc, char* argv[])
{
    std::string input;
    std::string ifoCopy;
    long titleNumber = 1;
    bool allTitles = false;
    SoundRequest sound;
    const auto number = [](const char* text, double& value) {
        char* end = nullptr;
        value = std::strtod(text, &end);
        return *end == '\0' && end != text;
    };
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-i") == 0 && i + 1 < argc) {
            input = argv[++i];
        } else if (std::strcmp(argv[i], "-T") == 0 && i + 1 < argc &&
                   std::strcmp(argv[i + 1], "all") == 0) {
            allTitles = true;
            ++i;
        } else if (std::strcmp(argv[i], "-x") == 0 && i + 1 < argc) {
            ifoCopy = argv[++i];
        } else if (std::strcmp(argv[i], "-w") == 0 && i + 1 < argc) {
            sound.path = argv[++i];
        } else if (std::strcmp(argv[i], "-a") == 0 && i + 1 < argc) {
            double track = 0;
            if (!number(argv[++i], track) || track < 0 || track > 255 || track != int(track))
                return usage();
            sound.track = int(track);
        } else if (std::strcmp(argv[i], "-c") == 0 && i + 1 < argc) {
            double chapter = 0;
            if (!number(argv[++i], chapter) || chapter < 1 || chapter > 999 ||
                chapter != int(chapter))
                return usage();
            sound.chapter = int(chapter);
        } else if (std::strcmp(argv[i], "-b") == 0) {
            sound.atOrBefore = true;
        } else if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc) {
            if (!number(argv[++i], sound.pictureShiftMs) ||
                !(std::fabs(sound.pictureShiftMs) <= 10000))
                return usage();
        } else if (std::strcmp(argv[i], "-s") == 0 && i + 1 < argc) {
            if (!number(argv[++i], sound.seconds) || !(sound.seconds >= 0) || sound.seconds > 1e6)
                return usage();
        } else if (std::strcmp(argv[i], "-T") == 0 && i + 1 < argc) {
            char* end = nullptr;
            titleNumber = std::strtol(argv[++i], &end, 10);
            if (*end != '\0')
                return usage();
        } else {
            return usage();
        }
    }
    if (input.empty() || (allTitles && !ifoCopy.empty()) ||
        (!sound.path.empty() && (allTitles || !ifoCopy.empty() || sound.track < 0)) ||
        (sound.path.empty() && sound.track >= 0))
        return usage();
    if (!sound.path.empty() &&
        TitleSound::codecOfPlayerId(sound.track) == TitleSound::Codec::None) {
        std::fprintf(stderr, "tcprobe: track %d is neither AC3, DTS nor MPEG audio\n", sound.track);
        return kNoSound;
    }
    if (!sound.path.empty() && isProgramStreamFile(input))
        return writeFileSound(input, sound);

    std::string root, videoTs;
    if (isImageOrDrive(input)) {
        root = videoTs = input;
    } else if (!isDirectory(input)) {
        std::fprintf(stderr, "tcprobe: no such folder, image or drive: %s\n", input.c_str());
        return kNoFolder;
    } else if (!locateVideoTs(input, root, videoTs) || !hasVideoTsIfo(videoTs)) {
        std::fprintf(stderr, "tcprobe: no VIDEO_TS.IFO in %s\n", input.c_str());
        return kNoIfo;
    }
    static const dvd_logger_cb logger = {quietLog};
    dvd_reader_t* dvd = DVDOpen2(nullptr, &logger, root.c_str());
    if (!dvd) {
        std::fprintf(stderr, "tcprobe: cannot open the DVD in %s\n", input.c_str());
        return kUnreadable;
    }
    std::unique_ptr<dvd_reader_t, void (*)(dvd_reader_t*)> closer(dvd, DVDClose);
    Ifo vmg(ifoOpen(dvd, 0));
    if (!vmg || !vmg->tt_srpt) {
        std::fprintf(stderr, "tcprobe: unreadable VIDEO_TS.IFO in %s\n", input.c_str());
        return kUnreadable;
    }
    const int titles = vmg->tt_srpt->nr_of_srpts;
    if (!allTitles && (titleNumber < 1 || titleNumber > titles)) {
        std::fprintf(stderr, "tcprobe: no title %ld on this disc (titles 1 to %d)\n", titleNumber,
                     titles);
        return kNoSuchTitle;
    }
    if (!sound.path.empty())
        return writeTitleSound(dvd, *vmg, int(titleNumber), sound);
    std::printf("tcprobe (Tevanor 3) - DVD probe of %s\n", videoTs.c_str());
    if (!allTitles)
        describeTitle(dvd, *vmg, int(titleNumber));
    if (!ifoCopy.empty() &&
        !copyIfo(dvd, vmg->tt_srpt->title[titleNumber - 1].title_set_nr, ifoCopy)) {
        std::fprintf(stderr, "tcprobe: cannot copy the information file to %s\n", ifoCopy.c_str());
        return kNoCopy;
    }
    // Every title in one run: the disc is opened once, not once per title.
    for (int number = 1; allTitles && number <= titles; ++number)
        describeTitle(dvd, *vmg, number);
    return kOk;
}
