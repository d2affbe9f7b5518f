#include "workers/EncodingCommand.h"

#include "foundation/RecordFields.h"
#include "foundation/TextHelpers.h"

#include <QRegularExpression>

namespace {

QString quoted(const QString& path)
{
    return TextHelpers::shellQuote(path);
}

QString number(qint64 value)
{
    return QString::number(value);
}

const QStringList kBinary = {QStringLiteral("0"), QStringLiteral("1")};

QString audioOptions(RecordFields& e, bool pictureApart)
{
    const QString processAudio =
        e.choice(QStringLiteral("processAudio"), {"0", "1", "2"}, QStringLiteral("0"));
    if (processAudio == QLatin1String("2") || pictureApart)
        return QStringLiteral(" -nosound");
    // "pisteToEnc" is the track's title ("2-English (ac3)"): its leading number counts.
    const int aid = e.leadingNumber(QStringLiteral("pisteToEnc"), -127, 99) + 127;
    // A copied track cannot be stretched to the picture's clock: without "-mc 0 -noskip"
    // mencoder inserts empty frames to follow it (a tenth more picture than sound).
    if (processAudio == QLatin1String("1"))
        return QStringLiteral(" -aid %1 -oac copy -mc 0 -noskip").arg(aid);
    QString mode = e.choice(QStringLiteral("canaux"), {"0", "1", "2"});
    if (mode == QLatin1String("2"))
        mode = QStringLiteral("3");
    const QString bitrate = number(e.integer(QStringLiteral("debitAudio"), 8, 640));
    const QString type =
        e.choice(QStringLiteral("typeDebit"), kBinary, QStringLiteral("0")) == QLatin1String("1")
            ? QStringLiteral("abr")
            : QStringLiteral("cbr");
    const QString gain = number(e.integer(QStringLiteral("gain"), -100, 100, 0));
    // "-ac a52,": the default AC3 decoder of today's mencoder drops a DVD's sound after its
    // first damaged frame.
    return QStringLiteral(
               " -aid %1 -ac a52, -af volnorm=1 -oac mp3lame -lameopts br=%2:%3:vol=%4:mode=%5")
        .arg(number(aid), bitrate, type, gain, mode);
}

QString passSuffix(const QString& pass, bool lavc)
{
    if (pass == QLatin1String("first"))
        return lavc ? QStringLiteral(":vpass=1") : QStringLiteral(":pass=1");
    if (pass == QLatin1String("second"))
        return lavc ? QStringLiteral(":vpass=2") : QStringLiteral(":pass=2");
    return {};
}

QString videoOptions(RecordFields& e, const QString& pass, bool severalProcessors)
{
    const QString codec = e.choice(QStringLiteral("codecVideo"), {"0", "1", "2", "3"});
    const int quality = static_cast<int>(e.integer(QStringLiteral("QetV"), 0, 2));
    const QString bitrate = number(e.integer(QStringLiteral("debitVideo"), 1, 99999));
    if (codec == QLatin1String("1")) {
        static const char* const levels[] = {
            " -lavcopts %1vcodec=mpeg4:vbitrate=%2:keyint=75:vmax_b_frames=1:v4mv%3 -sws 0",
            " -lavcopts "
            "%1vcodec=mpeg4:vbitrate=%2:keyint=75:vmax_b_frames=2:v4mv:vqmin=2:vqmax=8:vhq%3 -sws "
            "0",
            " -lavcopts "
            "%1vcodec=mpeg4:vbitrate=%2:keyint=75:vmax_b_frames=4:v4mv:vqmin=2:vqmax=4:vhq%3"};
        const QString threads = severalProcessors ? QStringLiteral("threads=2:") : QString();
        return QStringLiteral(" -ovc lavc") +
               QString::fromLatin1(levels[quality]).arg(threads, bitrate, passSuffix(pass, true));
    }
    if (codec == QLatin1String("2")) {
        static const char* const levels[] = {
            " -xvidencopts bitrate=%1:max_key_interval=75:max_bframes=0:me_quality=2%2 -sws 0",
            " -xvidencopts bitrate=%1:max_key_interval=75:max_bframes=0:me_quality=4%2 -sws 0",
            " -xvidencopts bitrate=%1:max_key_interval=75:max_bframes=0:me_quality=6%2"};
        return QStringLiteral(" -ovc xvid") +
               QString::fromLatin1(levels[quality]).arg(bitrate, passSuffix(pass, false));
    }
    if (codec == QLatin1String("3")) {
        static const char* const levels[] = {
            " -x264encopts bitrate=%1:nocabac%2 -sws 0", " -x264encopts bitrate=%1:cabac%2 -sws 0",
            " -x264encopts bitrate=%1:cabac:deblock:frameref=3:subq=5%2"};
        return QStringLiteral(" -ovc x264") +
               QString::fromLatin1(levels[quality]).arg(bitrate, passSuffix(pass, false));
    }
    // DivX 3: never threaded.
    static const char* const levels[] = {
        " -lavcopts %1vcodec=msmpeg4:vbitrate=%2:keyint=75%3",
        " -lavcopts %1vcodec=msmpeg4:vbitrate=%2:keyint=75:vqmin=2:vqmax=8%3",
        " -lavcopts %1vcodec=msmpeg4:vbitrate=%2:keyint=75:vqmin=2:vqmax=4:vhq%3"};
    return QStringLiteral(" -ovc lavc") +
           QString::fromLatin1(levels[quality]).arg(QString(), bitrate, passSuffix(pass, true));
}

// Subtitles; "-nosub" where none are to be burnt, because today's mencoder burns the disc's
// first subtitle track when it is not told otherwise.
QString subtitleOptions(RecordFields& e, const EncodingCommandInput& input)
{
    const QString processSub =
        e.choice(QStringLiteral("processSub"), {"0", "1", "2"}, QStringLiteral("0"));
    if (processSub == QLatin1String("1")) {
        if (e.choice(QStringLiteral("whereSub"), kBinary, QStringLiteral("0")) ==
            QLatin1String("1"))
            return QStringLiteral(" -sub %1").arg(quoted(e.path(QStringLiteral("srtFile"))));
        const QString track = number(e.integer(QStringLiteral("srcNum"), 0, 31));
        const bool smooth =
            e.choice(QStringLiteral("lisser"), kBinary, QStringLiteral("0")) == QLatin1String("1");
        const bool forced = e.choice(QStringLiteral("forceOnly"), kBinary, QStringLiteral("0")) ==
                            QLatin1String("1");
        return QStringLiteral(" -sid %1 %2 -ifo %3 %4")
            .arg(track, smooth ? QStringLiteral("-spuaa 4") : QString(),
                 quoted(e.path(QStringLiteral("paletteSRC"))),
                 forced ? QStringLiteral("-forcedsubsonly") : QString());
    }
    if (processSub == QLatin1String("2") && input.pass != QLatin1String("first")) {
        return QStringLiteral(" -sid %1 -ifo %2 -vobsubout %3")
            .arg(number(e.integer(QStringLiteral("srcNum"), 0, 31)),
                 quoted(e.path(QStringLiteral("paletteSRC"))), quoted(input.vobsubBase));
    }
    return QStringLiteral(" -nosub");
}

// Does the sound survive the edit list's skip? No sound, or a DVD's AC3 or DTS track (ids 128 to
// 159); not its MPEG (0 to 7) or LPCM (160 to 167) tracks.
bool editListKeepsSound(RecordFields& e)
{
    if (e.choice(QStringLiteral("processAudio"), {"0", "1", "2"}, QStringLiteral("0")) ==
        QLatin1String("2"))
        return true;
    const int aid = e.leadingNumber(QStringLiteral("pisteToEnc"), -127, 99) + 127;
    return aid >= 128 && aid < 160;
}

// The range: the whole title, a length from its start, or a range of chapters.
QString rangeOptions(RecordFields& e, const EncodingCommandInput& input, bool disc,
                     EncodingCommand& result)
{
    qint64& dureeSec = result.dureeSec;
    static const QRegularExpression chapters(QStringLiteral("[0-9]{1,3}-[0-9]{1,3}"));
    const QString what =
        e.choice(QStringLiteral("whathToEncode"), {"0", "1", "2"}, QStringLiteral("0"));
    // A picture made alone starts with a seek to the title's start: without one,
    // the player decodes a first picture of half its data, one frame too many.
    const bool seeks = input.pictureApart && disc;
    const QString seek = seeks ? QStringLiteral(" -ss 0.010") : QString();
    if (what == QLatin1String("1")) {
        dureeSec = e.integer(QStringLiteral("timeToEnc"), 1, 999 * 3600);
        if (seeks)
            return seek + QStringLiteral(" -endpos ") +
                   ChapterRange::lengthBeforeEnd(dureeSec * 1000);
        return QStringLiteral(" -endpos ") +
               EncodingCommandBuilder::secondesToMencoderFormat(dureeSec);
    }
    if (what == QLatin1String("2")) {
        dureeSec = e.integer(QStringLiteral("timeToEnc"), 0, 999 * 3600);
        const QString asked = e.matching(QStringLiteral("chapterToEnc"), chapters);
        const int first = asked.section(QLatin1Char('-'), 0, 0).toInt();
        const int last = asked.section(QLatin1Char('-'), 1, 1).toInt();
        if (seeks) {
            // B-frames (DivX 4) and H.264 refer across pictures: the made-up first one cannot go
            // afterwards, the player is told to leave it out.
            const QString codec = e.choice(QStringLiteral("codecVideo"), {"0", "1", "2", "3"});
            const bool crossReferring = codec == QLatin1String("1") || codec == QLatin1String("3");
            const ChapterRange::Range range = ChapterRange::pictureRange(
                input.chapterMarks, first, last, crossReferring && !input.editListPath.isEmpty());
            if (range.options.isEmpty())
                return QStringLiteral(" -chapter ") + asked;
            dureeSec = (range.lengthMs + 500) / 1000;
            result.endsWithTitle = range.endsWithTitle;
            result.pictureStartsFrameLate = range.startsFrameLate;
            if (range.editList.isEmpty())
                return range.options;
            result.editList = range.editList;
            return range.options + ChapterRange::editListOptions(input.editListPath);
        }
        const ChapterRange::Range range = ChapterRange::range(input.chapterMarks, first, last);
        // Without the disc's marks, the range as the player takes it.
        if (range.options.isEmpty() || input.editListPath.isEmpty())
            return QStringLiteral(" -chapter ") + asked;
        dureeSec = (range.lengthMs + 500) / 1000;
        result.endsWithTitle = range.endsWithTitle;
        // Nor can it be bounded by a count of frames: mencoder counts the ones the edit list
        // then drops. Without its skips to keep the sound in step, two more of the chapter's last
        // frames are kept; the sound, which then runs on past the last picture, is cut there
        // once the film is made. A forced frame rate is reached by those very skips; a copied
        // track has them already.
        QString options = range.options;
        const bool copies = e.choice(QStringLiteral("processAudio"), {"0", "1", "2"},
                                     QStringLiteral("0")) == QLatin1String("1");
        if (range.endsWithTitle && !copies && !e.has(QStringLiteral("framerate")))
            options += QStringLiteral(" -noskip -mc 0");
        // After the edit list's skip, mencoder's MPEG and LPCM sound decoders give a tenth of a
        // second of sound and stop (or crash): such a track starts with the player's chapter.
        if (range.editList.isEmpty() || !editListKeepsSound(e))
            return options;
        result.editList = range.editList;
        return options + ChapterRange::editListOptions(input.editListPath);
    }
    return seek;
}

QString pictureOptions(RecordFields& e)
{
    static const QRegularExpression crop(
        QStringLiteral("crop=[0-9]{1,4}:[0-9]{1,4}:[0-9]{1,4}:[0-9]{1,4}"));
    static const QRegularExpression filters(
        QStringLiteral("(,hqdn3d)?(,unsharp=lc3x3:[0-9]{1,2}(\\.[0-9]{1,2})?)?"));
    const bool deinterlace =
        e.choice(QStringLiteral("deinterlace"), kBinary, QStringLiteral("0")) == QLatin1String("1");
    // The picture is made of square pixels: dsize tells the encoder so, which otherwise writes
    // into the stream the shape of the picture before it was cropped.
    const QString width = number(e.integer(QStringLiteral("largeur"), 16, 8192));
    const QString height = number(e.integer(QStringLiteral("hauteur"), 16, 8192));
    return QStringLiteral(" -vf %1%2,scale=%3:%4%5,dsize=%3:%4")
        .arg(deinterlace ? QStringLiteral("pp=md,") : QString(),
             e.matching(QStringLiteral("crop"), crop), width, height,
             e.matching(QStringLiteral("filters"), filters, true));
}

} // namespace

QString EncodingCommandBuilder::secondesToMencoderFormat(qint64 seconds)
{
    return TextHelpers::secondsToTimeText(seconds);
}

EncodingCommand EncodingCommandBuilder::build(const EncodingCommandInput& input)
{
    RecordFields e(input.encodage, QStringLiteral("encodage.plist"));
    RecordFields source(input.infoSource, QStringLiteral("infoSource.plist"));
    EncodingCommand result;
    const QString duree = source.text(QStringLiteral("duree"));
    result.dureeSec = duree.startsWith(QLatin1String("--")) || duree.isEmpty()
                          ? 0
                          : source.timeText(QStringLiteral("duree"));

    QString& c = result.command;
    c = quoted(input.mencoderPath);
    const bool disc = source.choice(QStringLiteral("type"), {"VIDEO_TS", "Fichier vob"}) ==
                      QLatin1String("VIDEO_TS");
    if (disc)
        c += QStringLiteral(" dvd://%1 -dvd-device")
                 .arg(source.integer(QStringLiteral("angleSelected"), 1, 99));
    c += QLatin1Char(' ') + quoted(source.path(QStringLiteral("path")));
    if (e.has(QStringLiteral("realAngle")))
        c += QStringLiteral(" -dvdangle ") + number(e.integer(QStringLiteral("realAngle"), 1, 9));
    c += audioOptions(e, input.pictureApart);
    c += videoOptions(e, input.pass, input.severalProcessors);

    // Both passes keep their statistics in the second pass's folder, and run there.
    if (input.pass == QLatin1String("first") || input.pass == QLatin1String("second")) {
        const QString base = input.uid.left(14);
        result.workingFolder =
            input.tasksFolder + QLatin1Char('/') +
            (input.pass == QLatin1String("first") ? base + QLatin1Char('2') : input.uid);
        c += QStringLiteral(" -passlogfile ") +
             quoted(result.workingFolder + QStringLiteral("/xvid-twopass.stats"));
    }
    if (e.has(QStringLiteral("framerate")))
        c += QStringLiteral(" -ofps ") + e.decimal(QStringLiteral("framerate"), 1, 240);
    // A picture made alone keeps every frame as it comes: without "-noskip" the player doubles
    // the first one. A forced frame rate is reached by those very skips and doubles.
    else if (input.pictureApart)
        c += QStringLiteral(" -noskip -mc 0");
    c += subtitleOptions(e, input);
    result.extractsSubtitles = c.contains(QLatin1String(" -vobsubout "));
    c += rangeOptions(e, input, disc, result);
    if (input.noOpenDmlIndex)
        c += QStringLiteral(" -noodml");
    c += pictureOptions(e);
    e.fourcc(QStringLiteral("fourcc"));

    const bool recap = e.choice(QStringLiteral("createRecapFile"), kBinary, QStringLiteral("0")) ==
                       QLatin1String("1");
    result.needCreateRecap = input.pass != QLatin1String("first") && recap;
    result.needCreateRecap2 = input.pass != QLatin1String("second") && recap;
    c += QStringLiteral(" -o ") + quoted(input.outputFile);

    if (!source.ok() || !e.ok()) {
        result.problem = source.ok() ? e.problem() : source.problem();
        result.command.clear();
    }
    return result;
}
