// tcprobe: describes one title of a DVD, in the report format the analysis reads.
//
//   tcprobe -i DISC [-T TITLE|all] [-x IFO]
//   tcprobe -i DISC [-T TITLE] [-c CHAPTER] -a TRACK -w SOUND|-k [-s SECONDS] [-p MS] [-b]
//   tcprobe -i FILE.vob -a TRACK -w SOUND|-k [-s SECONDS] [-p MS] [-b]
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
// line (with -k, instead of writing anything, it finds the first frame only, to tell whether the
// track can be cut):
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
#include <dvdread/nav_read.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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

// Whether an output may be written at `path` by renaming a file into its place: nothing is
// there, or a file. Never a device, a pipe or a link, which the rename would replace.
bool takesAFile(const std::string& path)
{
    struct stat info
    {
    };
    return ::lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode);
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

// How NTSC playback times are written on this disc: as a clock of 30 frames a second, which the
// picture plays at 30000/1001 (an hour of such a time lasts 3.6 s longer), or as seconds of real
// time and frames. Authoring programs differ; the disc's own picture times tell (see
// learnNtscTimes).
bool g_ntscThirtyFrames = true;

// Milliseconds of a BCD playback time, an NTSC one read as `thirtyFrames` says.
long long milliseconds(const dvd_time_t& time, bool thirtyFrames = g_ntscThirtyFrames)
{
    const long long seconds = bcd(time.hour) * 3600LL + bcd(time.minute) * 60 + bcd(time.second);
    const long long frames = bcd(time.frame_u & 0x3f);
    if (isPal(time))
        return seconds * 1000 + frames * 40;
    if (thirtyFrames)
        return ((seconds * 30 + frames) * 1001 + 15) / 30;
    return seconds * 1000 + (frames * 1001 + 15) / 30;
}

// The presentation time (90 kHz) a VOBU's navigation pack gives for its start or its end.
std::optional<uint32_t> navigationTime(dvd_file_t* vobs, uint32_t sector, bool end)
{
    unsigned char pack[2048];
    // A navigation pack: its header, the system header, then the PCI packet (private stream 2,
    // sub-stream 0) whose data starts at 0x2d.
    if (DVDReadBlocks(vobs, int(sector), 1, pack) != 1 || pack[38] != 0 || pack[39] != 0 ||
        pack[40] != 1 || pack[41] != 0xBF || pack[44] != 0)
        return std::nullopt;
    pci_t pci;
    navRead_PCI(&pci, pack + 0x2d);
    const uint32_t startTime = pci.pci_gi.vobu_s_ptm, endTime = pci.pci_gi.vobu_e_ptm;
    return end ? endTime : startTime;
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
            TitleSound::Frame header;
            if (!bitrates.count(stream) && pointer > 0 && frame < end &&
                TitleSound::readFrame(TitleSound::Codec::Ac3, pack + frame, end - frame, header))
                bitrates[stream] = int(header.kbps);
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
// An output (a cut sound, a copied information file) written under a name of its own and put in
// place when it is whole: a write that fails leaves nothing, and never touches a file that was
// there. Every write is checked, so that a full disk is said. Without a path (a check) nothing is
// written.
class PartFile
{
public:
    explicit PartFile(const std::string& path) : m_path(path), m_part(path + ".part")
    {
        if (m_path.empty())
            return;
        if (!takesAFile(m_path)) {
            m_error = "not a regular file";
            return;
        }
        m_file = std::fopen(m_part.c_str(), "wb");
        if (!m_file)
            m_error = std::strerror(errno);
    }
    ~PartFile() { abandon(); }
    bool isOpen() const { return m_path.empty() || m_file; }
    bool write(const unsigned char* bytes, size_t size)
    {
        if (!m_file || std::fwrite(bytes, 1, size, m_file) == size)
            return true;
        m_error = std::strerror(errno);
        return false;
    }
    // Closes the file and gives it its name; false (and the reason) when it could not be.
    bool commit()
    {
        if (!m_file)
            return true;
        const bool closed = std::fclose(m_file) == 0;
        m_file = nullptr;
        if (closed && std::rename(m_part.c_str(), m_path.c_str()) == 0)
            return true;
        m_error = std::strerror(errno);
        std::remove(m_part.c_str());
        return false;
    }
    void abandon()
    {
        if (!m_file)
            return;
        std::fclose(m_file);
        m_file = nullptr;
        std::remove(m_part.c_str());
    }
    const std::string& error() const { return m_error; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::string m_part;
    FILE* m_file = nullptr;
    std::string m_error;
};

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
    PartFile out(to);
    return out.isOpen() && out.write(bytes.data(), size_t(read)) && out.commit();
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

struct SoundRequest
{
    int track = -1;
    std::string path; // empty: only find out whether the track can be cut
    double seconds = 0;
    int chapter = 1;
    double pictureShiftMs = 0;
    bool atOrBefore = false;
};

// A check reads no further than this without finding the track's first frame: a disc muxes
// every track within the first second or so of a chapter.
constexpr uint64_t kCheckBytes = 24u << 20;

// Reads the next bytes of the program stream into `buffer`: how many, 0 at its end, -1 (and
// why) when it cannot be read.
using StreamReader = std::function<long(unsigned char* buffer, size_t size, std::string& why)>;

// Cuts the track as `request` asks from what `read` gives, saying as it goes what it has done:
// the start once it is chosen, then every ten seconds of sound, then the whole.
int cutSound(const SoundRequest& request, const StreamReader& read)
{
    const bool check = request.path.empty();
    PartFile file(request.path);
    if (!file.isOpen()) {
        std::fprintf(stderr, "tcprobe: cannot write %s: %s\n", request.path.c_str(),
                     file.error().c_str());
        return kNoWrite;
    }
    TitleSound::Cutter cutter(
        request.track, check ? 0.001 : request.seconds,
        [&file](const unsigned char* bytes, size_t size) { return file.write(bytes, size); },
        request.pictureShiftMs, request.atOrBefore);
    bool startSaid = false;
    double said = 0;
    const auto report = [&] {
        if (cutter.started() && !startSaid) {
            std::printf("sound start: %+.3f ms, %u Hz\n", cutter.startOffsetMs(),
                        cutter.sampleRate());
            startSaid = true;
        }
        if (cutter.secondsWritten() >= said + 10) {
            said = cutter.secondsWritten();
            std::printf("sound: %.1f s\n", said);
        }
        std::fflush(stdout);
    };
    std::vector<unsigned char> buffer(size_t(64) * 2048);
    uint64_t fed = 0;
    std::string why;
    bool cut = true;
    while (!cutter.done() && !(check && !cutter.started() && fed > kCheckBytes)) {
        const long got = read(buffer.data(), buffer.size(), why);
        if (got < 0) {
            std::fprintf(stderr, "tcprobe: %s\n", why.c_str());
            return kUnreadable;
        }
        if (got == 0)
            break;
        fed += uint64_t(got);
        cut = cutter.feed(buffer.data(), size_t(got));
        report();
        if (!cut)
            break;
    }
    cut = cut && cutter.finish();
    report();
    if (!cut) {
        const bool unwritten = cutter.error() == "the sound could not be written";
        std::fprintf(stderr, "tcprobe: %s%s%s\n", cutter.error().c_str(), unwritten ? ": " : "",
                     unwritten ? file.error().c_str() : "");
        return unwritten ? kNoWrite : kNoSound;
    }
    if (!file.commit()) {
        std::fprintf(stderr, "tcprobe: cannot write %s: %s\n", request.path.c_str(),
                     file.error().c_str());
        return kNoWrite;
    }
    std::printf("sound written: %llu frames, %.3f s\n",
                static_cast<unsigned long long>(cutter.framesWritten()), cutter.secondsWritten());
    return kOk;
}

// The cells a title plays from the first cell of `chapter` on, in order, each once. Empty, with
// why, when the title cannot be read so.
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
            // Interleaved cells (an angle block, a branch of a seamless title) lie on the disc
            // in pieces among the other cells' pieces: read from their first sector to their
            // last, they would mix the other pictures' sound in.
            const cell_playback_t& cell = pgc->cell_playback[next];
            if (cell.block_type != 0 || cell.interleaved)
                return why = "the title plays interleaved cells (angles or branches)",
                       std::vector<cell_playback_t>{};
            cells.push_back(cell);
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
    size_t cell = 0;
    uint32_t at = cells.front().first_sector;
    return cutSound(request, [&](unsigned char* buffer, size_t size, std::string& error) -> long {
        while (cell < cells.size() && at > cells[cell].last_sector) {
            if (++cell < cells.size())
                at = cells[cell].first_sector;
        }
        if (cell == cells.size())
            return 0;
        const uint32_t count =
            std::min<uint32_t>(uint32_t(size / 2048), cells[cell].last_sector - at + 1);
        const ssize_t read = DVDReadBlocks(vobs, int(at), size_t(count), buffer);
        if (read <= 0) {
            error = "the disc cannot be read at sector " + std::to_string(at);
            return -1;
        }
        at += uint32_t(read);
        return long(read) * 2048;
    });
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
    return cutSound(request, [&](unsigned char* buffer, size_t size, std::string& error) -> long {
        const size_t read = std::fread(buffer, 1, size, in);
        if (read == 0 && std::ferror(in)) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            return -1;
        }
        return long(read);
    });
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

// Reads the longest NTSC cell of the disc's first title set that has one against its pictures'
// own times: whichever way of reading its playback time comes nearest them is the disc's way.
// Left as it is when nothing tells (a PAL disc, a cell too short to tell, an unreadable one).
void learnNtscTimes(dvd_reader_t* dvd, const ifo_handle_t& vmg)
{
    for (int t = 0; t < vmg.tt_srpt->nr_of_srpts; ++t) {
        const int titleSet = vmg.tt_srpt->title[t].title_set_nr;
        Ifo vts(ifoOpen(dvd, titleSet));
        if (!vts || !vts->vts_pgcit)
            continue;
        const cell_playback_t* longest = nullptr;
        long long longestMs = 0;
        for (int p = 0; p < vts->vts_pgcit->nr_of_pgci_srp; ++p) {
            const pgc_t* pgc = vts->vts_pgcit->pgci_srp[p].pgc;
            for (int c = 0; pgc && pgc->cell_playback && c < pgc->nr_of_cells; ++c) {
                const cell_playback_t& cell = pgc->cell_playback[c];
                const long long ms = milliseconds(cell.playback_time);
                if (!isPal(cell.playback_time) && ms > longestMs) {
                    longest = &cell;
                    longestMs = ms;
                }
            }
        }
        // The two ways differ by a thousandth: a minute tells them apart by two frames.
        if (!longest || longestMs < 60000)
            continue;
        dvd_file_t* vobs = DVDOpenFile(dvd, titleSet, DVD_READ_TITLE_VOBS);
        if (!vobs)
            return;
        const auto start = navigationTime(vobs, longest->first_sector, false);
        const auto end = navigationTime(vobs, longest->last_vobu_start_sector, true);
        DVDCloseFile(vobs);
        if (!start || !end)
            return;
        const double measured = double(uint32_t(*end - *start)) / 90.0;
        const double thirty = double(milliseconds(longest->playback_time, true));
        const double fromThirty = std::fabs(measured - thirty);
        const double fromReal =
            std::fabs(measured - double(milliseconds(longest->playback_time, false)));
        // Pictures' times that agree with neither (a cell whose times restart midway, a damaged
        // pack) tell nothing: the usual way stays.
        const bool tells = std::min(fromThirty, fromReal) <= thirty / 100;
        g_ntscThirtyFrames = !tells || fromThirty <= fromReal;
        return;
    }
}

int usage()
{
    std::fprintf(
        stderr,
        "usage: tcprobe -i DISC [-T TITLE|all] [-x IFO]\n"
        "       tcprobe -i DISC|FILE.vob [-T TITLE] [-c CHAPTER] -a TRACK -w SOUND|-k [-s "
        "SECONDS]\n"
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
    bool checkOnly = false;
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
        } else if (std::strcmp(argv[i], "-k") == 0) {
            checkOnly = true;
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
    const bool cuts = !sound.path.empty() || checkOnly;
    if (input.empty() || (allTitles && !ifoCopy.empty()) ||
        (cuts && (allTitles || !ifoCopy.empty() || sound.track < 0)) ||
        (!cuts && sound.track >= 0) || (checkOnly && !sound.path.empty()))
        return usage();
    if (cuts && TitleSound::codecOfPlayerId(sound.track) == TitleSound::Codec::None) {
        std::fprintf(stderr, "tcprobe: track %d is neither AC3, DTS nor MPEG audio\n", sound.track);
        return kNoSound;
    }
    if (cuts && isProgramStreamFile(input))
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
    if (cuts)
        return writeTitleSound(dvd, *vmg, int(titleNumber), sound);
    learnNtscTimes(dvd, *vmg);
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
