/*
 * Runs ffmpeg and avifix on one file in the background and turns their text into the values the
 * window shows. inspect() resets m_file, then an ffmpeg run leads to onFfmpegRead(), which adds an
 * avifix run for an AVI before describe() builds the final record. details() and notAFilm() start
 * no program: they parse the outputs kept in that record again. Each run goes through run(), which
 * shares one output buffer and one m_run pointer, so runs must follow one another and never
 * overlap. changeFourcc() uses the same path twice, once to write and once to read back.
 */
#include "tools/Workshop.h"

#include "foundation/FileSignature.h"
#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/ToolRun.h"
#include "platform/DesktopServices.h"
#include "tools/MediaFacts.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

QString t(const char* key)
{
    return tr_key(QString::fromLatin1(key));
}

// Only what follows the last dot counts, in lower case: "Film.Part1.AVI" gives "avi", and a name
// without a dot gives an empty text.
QString extension(const QString& path)
{
    return QFileInfo(path).suffix().toLower();
}

// Two decimals, so 23.976 reads "23.98 fps".
QString rateText(double fps)
{
    return QStringLiteral("%1 fps").arg(fps, 0, 'f', 2);
}

// Width first, as the file stores it: a portrait MPEG shows its larger side first.
QString dimensionsText(const QSize& size, bool largerFirst)
{
    const int first = largerFirst ? qMax(size.width(), size.height()) : size.width();
    const int second = largerFirst ? qMin(size.width(), size.height()) : size.height();
    return QStringLiteral("%1 x %2").arg(first).arg(second);
}

QString kbpsText(int kbps)
{
    return QStringLiteral("%1 k/sec").arg(kbps);
}

// One and two channels have texts of their own; any other count is put into a general one.
QString channelsText(int channels)
{
    if (channels == 2)
        return t("TheToolsControl10");
    if (channels == 1)
        return t("TheToolsControl11");
    return t("TheToolsControl12").arg(channels);
}

// ffmpeg's layout names: "mono", "stereo", "5.1(side)" …
QString channelsText(const QString& layout)
{
    // An exact name is tried first, then a pattern at the start of the text. "5.1(side)" captures
    // 5 and 1 and counts as 6 channels; "4 channels" counts as 4. A layout that fits neither, such
    // as "quad", is shown as ffmpeg wrote it.
    if (layout.isEmpty())
        return t("TheToolsControl9");
    if (layout == QLatin1String("stereo"))
        return channelsText(2);
    if (layout == QLatin1String("mono"))
        return channelsText(1);
    static const QRegularExpression surround(QStringLiteral("^(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch m = surround.match(layout);
    if (m.hasMatch())
        return channelsText(m.captured(1).toInt() + m.captured(2).toInt());
    static const QRegularExpression counted(QStringLiteral("^(\\d+) channels"));
    const QRegularExpressionMatch c = counted.match(layout);
    return c.hasMatch() ? channelsText(c.captured(1).toInt()) : layout;
}

// Keeps ffmpeg's order, so value(0) is the first stream of that type and an index into the sounds
// is a track's rank. With no match the list is empty, and value(0) then gives a default stream
// instead of failing.
QList<MediaFacts::FfmpegStream> streamsOf(const QString& output, const QString& type)
{
    QList<MediaFacts::FfmpegStream> found;
    for (const MediaFacts::FfmpegStream& stream : MediaFacts::ffmpegStreams(output)) {
        if (stream.type == type)
            found << stream;
    }
    return found;
}

} // namespace

Workshop::Workshop(QObject* parent) : QObject(parent)
{}

Workshop::~Workshop() = default;

// Goes by the extension alone, without opening the file. Whatever is neither "avi" nor "mov"
// counts as Other, so accepts() is what keeps foreign extensions out.
int Workshop::kindOf(const QString& path)
{
    const QString ext = extension(path);
    if (ext == QLatin1String("avi"))
        return Avi;
    if (ext == QLatin1String("mov"))
        return QuickTime;
    return Other;
}

bool Workshop::accepts(const QString& path)
{
    static const QStringList kinds{QStringLiteral("avi"), QStringLiteral("mpg"),
                                   QStringLiteral("mpeg"), QStringLiteral("mov")};
    return kinds.contains(extension(path));
}

Workshop::Actions Workshop::actionsFor(int kind)
{
    // Each flag starts false and is set by kind: an AVI gets all seven, QuickTime only the
    // rebuild, and Other the sound extraction, the re-encoding and the details.
    Actions a;
    a.fourcc = a.audioOnly = a.extractVideo = kind == Avi;
    a.rebuild = kind == Avi || kind == QuickTime;
    a.extractAudio = a.reencode = a.details = kind == Avi || kind == Other;
    return a;
}

// Builds a fresh record, so inspecting is false and refusal empty in the result, whatever the
// previous record held. Both outputs may be empty; the fields they would fill then show their
// "unknown" texts or keep their defaults.
Workshop::File Workshop::describe(const QString& path, const QString& ffmpegOutput,
                                  const QString& avifixOutput)
{
    File file;
    file.path = path;
    file.name = QFileInfo(path).fileName();
    file.kind = kindOf(path);
    file.ffmpegOutput = ffmpegOutput;
    file.avifixOutput = avifixOutput;
    // The limit is 180000 seconds. At or above it, or with no duration read, seconds stays -1,
    // which callers can tell from a real length.
    const MediaFacts::FfmpegInfo info = MediaFacts::parseFfmpeg(ffmpegOutput);
    // Fifty hours or more is not a film's length but a broken header.
    if (info.seconds && *info.seconds < 50 * 3600) {
        file.seconds = *info.seconds;
        file.duree = info.duration;
    } else {
        file.duree = t("TheToolsControl30");
    }
    const QFileInfo onDisk(path);
    // Bytes are divided by 1048576: a file of 734003200 bytes shows 700.00.
    file.sizeText = onDisk.exists()
                        ? t("TheToolsControl31").arg(double(onDisk.size()) / 1048576.0, 0, 'f', 2)
                        : t("TheToolsControl28");

    // An MPEG is described from ffmpeg's first picture stream, an AVI from avifix. QuickTime takes
    // neither branch, so its rate and dimensions keep the placeholders of File and its picture
    // size stays empty.
    if (file.kind == Other) {
        const auto video = streamsOf(ffmpegOutput, QStringLiteral("Video"));
        const MediaFacts::FfmpegStream first = video.value(0);
        file.rate = first.fps ? rateText(*first.fps) : t("TheToolsControl9");
        // The text puts the larger side first, but picture below keeps the stored order: 576 by
        // 720 reads "720 x 576" while picture stays 576 by 720.
        file.dim = first.size ? dimensionsText(*first.size, true) : t("TheToolsControl30");
        file.picture = first.size.value_or(QSize());
    } else if (file.kind == Avi) {
        const MediaFacts::AviInfo avi = MediaFacts::parseAvifix(avifixOutput);
        if (!avi.codec.isEmpty())
            file.fourcc = avi.codec;
        file.rate = avi.fps ? rateText(*avi.fps) : t("TheToolsControl9");
        if (avi.size)
            file.dim = dimensionsText(*avi.size, false);
        file.picture = avi.size.value_or(QSize());
    }
    return file;
}

// Works on the kept outputs only, so it can be called again at no cost in program runs. Fields
// start as "unknown" and are replaced only where an output gives a value.
Workshop::Details Workshop::details(const File& file)
{
    Details d;
    d.rate = file.rate;
    d.dim = file.dim;
    d.duree = file.duree;
    const QString unknown = t("TheToolsControl9");
    d.frameCount = unknown;
    d.videoBitrate = unknown;
    d.videoCodec = unknown;
    const auto video = streamsOf(file.ffmpegOutput, QStringLiteral("Video"));
    const auto sounds = streamsOf(file.ffmpegOutput, QStringLiteral("Audio"));
    // The picture's own rate where ffmpeg gives it, else the whole file's.
    if (const auto rate = video.value(0).bitrate ? video.value(0).bitrate
                                                 : MediaFacts::ffmpegFileBitrate(file.ffmpegOutput))
        d.videoBitrate = kbpsText(*rate);

    // Outside AVI there is no avifix output: the tracks come from ffmpeg alone, and the frame
    // count and each track's rate type stay unknown.
    if (file.kind != Avi) {
        const QString codec = video.value(0).codec;
        d.videoCodec = codec == QLatin1String("mpeg2video")   ? QStringLiteral("MPEG 2")
                       : codec == QLatin1String("mpeg1video") ? QStringLiteral("MPEG 1")
                       : codec.isEmpty()                      ? unknown
                                                              : codec;
        for (const MediaFacts::FfmpegStream& sound : sounds) {
            Track track;
            track.frequency =
                sound.frequency ? QStringLiteral("%1 Hz").arg(*sound.frequency) : unknown;
            track.channels = channelsText(sound.channels);
            track.codec = sound.codec.toUpper();
            track.bitrate = sound.bitrate ? kbpsText(*sound.bitrate) : unknown;
            track.rateType = unknown;
            d.tracks << track;
        }
        return d;
    }

    const MediaFacts::AviInfo avi = MediaFacts::parseAvifix(file.avifixOutput);
    if (avi.frames)
        d.frameCount = t("TheToolsControl13").arg(*avi.frames);
    static const QHash<QString, QString> codecNames{
        {QStringLiteral("XVID"), QStringLiteral("Xvid")},
        {QStringLiteral("DX50"), QStringLiteral("Divx 5")},
        {QStringLiteral("DIVX"), QStringLiteral("Divx 4")},
        {QStringLiteral("DIV3"), QStringLiteral("Divx 3")}};
    // The lookup ignores case, and a code missing from the table is shown as the file has it:
    // "xvid" becomes "Xvid", "FMP4" stays "FMP4".
    d.videoCodec = codecNames.value(file.fourcc.toUpper(), file.fourcc);
    // avifix decides how many tracks there are; ffmpeg's sounds only fill gaps. They are paired by
    // position, and each use checks the index because ffmpeg may list fewer.
    for (int i = 0; i < avi.tracks.size(); ++i) {
        const MediaFacts::AviTrack& a = avi.tracks.at(i);
        Track track;
        track.frequency = a.frequency ? QStringLiteral("%1 Hz").arg(*a.frequency) : unknown;
        track.channels = a.channels ? channelsText(*a.channels) : unknown;
        // A code of the table by its name; an extensible header (0xfffe) names no codec, and
        // ffmpeg, which reads the header whole, names it instead.
        track.codec = MediaFacts::formatName(a.format);
        if (track.codec.isEmpty())
            track.codec = a.format.isEmpty()  ? unknown
                          : i < sounds.size() ? sounds.at(i).codec.toUpper()
                                              : QStringLiteral("???");
        // A variable-rate MP3's header often holds 0 bytes per second: ffmpeg measures it.
        const auto measured = i < sounds.size() ? sounds.at(i).bitrate : std::optional<int>();
        // Zero counts as missing in both sources: a header of 0 with 128 measured by ffmpeg shows
        // "128 k/sec".
        track.bitrate = a.bitrate && *a.bitrate > 0 ? kbpsText(*a.bitrate)
                        : measured && *measured > 0 ? kbpsText(*measured)
                                                    : unknown;
        track.rateType = a.rateType.isEmpty() ? unknown : a.rateType;
        d.tracks << track;
    }
    return d;
}

// --- The file ---

QString Workshop::notAFilm(const File& file)
{
    // A refused file was never given to ffmpeg, so its output is empty and the stored reason has
    // to be returned first.
    if (!file.refusal.isEmpty())
        return file.refusal;
    for (const MediaFacts::FfmpegStream& stream : MediaFacts::ffmpegStreams(file.ffmpegOutput)) {
        if (stream.type == QLatin1String("Video"))
            return {};
    }
    // ffmpeg ends with what it made of the file: "Invalid data found when processing input".
    QString said;
    const QStringList lines = file.ffmpegOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Reads backwards to the last useful line. The "At least one output" line is passed over,
    // since it only tells that ffmpeg was given no output file. Of "film.avi: Invalid data found"
    // the part after the last ": " is kept; a line without that separator is kept whole.
    for (auto line = lines.crbegin(); line != lines.crend() && said.isEmpty(); ++line) {
        const QString text = line->trimmed();
        if (!text.startsWith(QLatin1String("At least one output")))
            said = text.section(QStringLiteral(": "), -1);
    }
    return tr_key(QStringLiteral("Workshop1")).arg(file.name, said);
}

void Workshop::inspect(const QString& path)
{
    // Deleting the run cuts its connections, so the callback of an abandoned inspection can't
    // write into the new record. The QPointer becomes null by itself, and deleting null does
    // nothing.
    delete m_run;
    m_file = File();
    m_file.path = QFileInfo(path).absoluteFilePath();
    m_file.name = QFileInfo(path).fileName();
    m_file.kind = kindOf(path);
    m_file.inspecting = true;
    emit fileChanged();
    // A file whose first bytes are no film's is not given to the programs, which may search all
    // of it before they give up.
    const QString wrong = FileSignature::refusal(
        m_file.path,
        {FileSignature::Kind::Avi, FileSignature::Kind::MpegProgram, FileSignature::Kind::MpegVideo,
         FileSignature::Kind::MpegTransport, FileSignature::Kind::QuickTime});
    if (!wrong.isEmpty()) {
        // Queued, so inspect() returns before the result is announced, as it does when a program
        // is run.
        QMetaObject::invokeMethod(
            this,
            [this, wrong] {
                m_file = describe(m_file.path, {}, {});
                // Has to follow describe(), whose new record carries an empty refusal.
                m_file.refusal = wrong;
                emit fileChanged();
                emit inspectionFinished();
            },
            Qt::QueuedConnection);
        return;
    }
    // ffmpeg writes its description of the file to the error channel, hence the merged output.
    // Called with no output file it ends with an error even for a good film, so the failure flag
    // is ignored.
    run(MediaPrograms::path(QStringLiteral("ffmpeg")),
        {QStringLiteral("-hide_banner"), QStringLiteral("-i"), m_file.path}, true,
        [this](const QString& output, bool) { onFfmpegRead(output); });
}

void Workshop::onFfmpegRead(const QString& ffmpegOutput)
{
    // Captures ffmpeg's text by value before the avifix run starts: the parameter refers to
    // m_output, which run() clears.
    const auto finish = [this, ffmpegOutput](const QString& avifixOutput) {
        m_file = describe(m_file.path, ffmpegOutput, avifixOutput);
        emit fileChanged();
        emit inspectionFinished();
    };
    if (m_file.kind != Avi) {
        finish({});
        return;
    }
    // Its standard output only: avifix says there what it found.
    run(MediaPrograms::path(QStringLiteral("avifix")), {QStringLiteral("-i"), m_file.path}, false,
        [finish](const QString& output, bool) { finish(output); });
}

void Workshop::forget()
{
    delete m_run;
    m_file = File();
    emit fileChanged();
}

// Starts a program and hands its whole output to `done` once it ends. It does not stop an earlier
// run, whose text would land in the same buffer: inspect() deletes that run first, changeFourcc()
// refuses while busy, and the follow-up runs start from within `done`.
void Workshop::run(const QString& program, const QStringList& arguments, bool mergeErrors,
                   std::function<void(const QString&, bool)> done)
{
    m_output.clear();
    ToolRun* run = new ToolRun(this);
    m_run = run;
    connect(run, &ToolRun::chunkArrived, this, [this](const QString& text) { m_output += text; });
    connect(run, &ToolRun::outputEnded, this, [this, run, done] {
        // Deferred, because the run is still emitting the signal that led here.
        run->deleteLater();
        if (run != m_run)
            return;
        // Cleared before `done`, which may start the next run and set m_run again; clearing it
        // afterwards would lose that run. It also makes isBusy() false by the time a final result
        // is announced.
        m_run = nullptr;
        const bool failed = run->failed();
        if (failed)
            m_failure = run->failureReason();
        done(m_output, failed);
    });
    ToolRun::Options options;
    options.mergeErrors = mergeErrors;
    options.encoding = ToolRun::Encoding::Utf8;
    run->startDirect(program, arguments, options);
}

// --- FourCC ---

QStringList Workshop::fourccCodes()
{
    // Suggestions, not a limit: changeFourcc() takes any code that passes isFourcc().
    return {QStringLiteral("XVID"), QStringLiteral("DIVX"), QStringLiteral("DX50"),
            QStringLiteral("DIV3"), QStringLiteral("FMP4"), QStringLiteral("MP4V")};
}

bool Workshop::isFourcc(const QString& code)
{
    static const QRegularExpression four(QStringLiteral("^[A-Za-z0-9]{4}$"));
    return four.match(code).hasMatch();
}

Workshop::Change Workshop::changeFourcc(const QString& code)
{
    // Tests run in this order and the first that applies is returned, so a busy workshop answers
    // Busy even for a bad code. Anything but Started means no program was run and no fourccChanged
    // will follow.
    if (!hasFile()) {
        DesktopServices::instance().beep();
        return Change::NoFile;
    }
    if (isBusy())
        return Change::Busy;
    if (m_file.kind != Avi)
        return Change::NotAvi;
    if (!isFourcc(code))
        return Change::BadCode;
    m_failure.clear();
    const QString avifix = MediaPrograms::path(QStringLiteral("avifix"));
    run(avifix, {QStringLiteral("-i"), m_file.path, QStringLiteral("-F"), code}, true,
        [this, avifix, code](const QString&, bool failed) {
            // The reason is already in m_failure, stored by run() before this callback.
            if (failed) {
                emit fourccChanged(false);
                return;
            }
            // What the file says now, not what was asked.
            run(avifix, {QStringLiteral("-i"), m_file.path}, false,
                [this, code](const QString& output, bool) {
                    const QString now = MediaFacts::parseAvifix(output).codec;
                    // details() parses this text again, so it must be the new one for the details
                    // to agree with the file.
                    m_file.avifixOutput = output;
                    if (!now.isEmpty())
                        m_file.fourcc = now;
                    // Case is ignored, so asking for "xvid" and reading back "XVID" counts as
                    // success.
                    const bool changed = now.compare(code, Qt::CaseInsensitive) == 0;
                    if (!changed)
                        m_failure =
                            t("Workshop1").arg(now.isEmpty() ? QStringLiteral("----") : now);
                    emit fileChanged();
                    emit fourccChanged(changed);
                });
        });
    return Change::Started;
}
