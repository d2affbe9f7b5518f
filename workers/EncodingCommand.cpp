#include "workers/EncodingCommand.h"

#include "foundation/TextHelpers.h"

namespace {

QString quoted(const QString& path)
{
    return TextHelpers::shellQuote(path);
}

QString value(const QVariantMap& record, const char* key)
{
    return record.value(QLatin1String(key)).toString();
}

QString audioOptions(const QVariantMap& e)
{
    const QString processAudio = value(e, "processAudio");
    if (processAudio == QLatin1String("2"))
        return QStringLiteral(" -nosound");
    // "pisteToEnc" is the track's title ("2-English (ac3)"): its leading number counts.
    const int aid = static_cast<int>(TextHelpers::leadingNumber(value(e, "pisteToEnc"))) + 127;
    if (processAudio == QLatin1String("1"))
        return QStringLiteral(" -aid %1 -oac copy").arg(aid);
    QString mode = value(e, "canaux");
    if (mode == QLatin1String("2"))
        mode = QStringLiteral("3");
    // "-ac a52,": the default AC3 decoder of today's mencoder drops a DVD's sound after its
    // first damaged frame.
    return QStringLiteral(
               " -aid %1 -ac a52, -af volnorm=1 -oac mp3lame -lameopts br=%2:%3:vol=%4:mode=%5")
        .arg(aid)
        .arg(value(e, "debitAudio"),
             value(e, "typeDebit") == QLatin1String("1") ? QStringLiteral("abr")
                                                         : QStringLiteral("cbr"),
             value(e, "gain"), mode);
}

QString passSuffix(const QString& pass, bool lavc)
{
    if (pass == QLatin1String("first"))
        return lavc ? QStringLiteral(":vpass=1") : QStringLiteral(":pass=1");
    if (pass == QLatin1String("second"))
        return lavc ? QStringLiteral(":vpass=2") : QStringLiteral(":pass=2");
    return {};
}

QString videoOptions(const QVariantMap& e, const QString& pass, bool severalProcessors)
{
    const QString codec = value(e, "codecVideo");
    const int quality = qBound(0, value(e, "QetV").toInt(), 2);
    const QString bitrate = value(e, "debitVideo");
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
    // DivX 3, and any unknown code: never threaded.
    static const char* const levels[] = {
        " -lavcopts %1vcodec=msmpeg4:vbitrate=%2:keyint=75%3",
        " -lavcopts %1vcodec=msmpeg4:vbitrate=%2:keyint=75:vqmin=2:vqmax=8%3",
        " -lavcopts %1vcodec=msmpeg4:vbitrate=%2:keyint=75:vqmin=2:vqmax=4:vhq%3"};
    return QStringLiteral(" -ovc lavc") +
           QString::fromLatin1(levels[quality]).arg(QString(), bitrate, passSuffix(pass, true));
}

// Subtitles; "-nosub" where none are to be burnt, because today's mencoder burns the disc's
// first subtitle track when it is not told otherwise.
QString subtitleOptions(const QVariantMap& e, const QString& pass)
{
    const QString processSub = value(e, "processSub");
    if (processSub == QLatin1String("1")) {
        if (value(e, "whereSub") == QLatin1String("1"))
            return QStringLiteral(" -sub %1").arg(quoted(value(e, "srtFile")));
        return QStringLiteral(" -sid %1 %2 -ifo %3 %4")
            .arg(value(e, "srcNum"),
                 value(e, "lisser") == QLatin1String("1") ? QStringLiteral("-spuaa 4") : QString(),
                 quoted(value(e, "paletteSRC")),
                 value(e, "forceOnly") == QLatin1String("1") ? QStringLiteral("-forcedsubsonly")
                                                             : QString());
    }
    if (processSub == QLatin1String("2") && pass != QLatin1String("first")) {
        return QStringLiteral(" -sid %1 -ifo %2 -vobsubout %3")
            .arg(value(e, "srcNum"), quoted(value(e, "paletteSRC")),
                 quoted(value(e, "destination")));
    }
    return QStringLiteral(" -nosub");
}

} // namespace

QString EncodingCommandBuilder::secondesToMencoderFormat(qint64 seconds)
{
    return TextHelpers::secondsToTimeText(seconds);
}

EncodingCommand EncodingCommandBuilder::build(const EncodingCommandInput& input)
{
    const QVariantMap& e = input.encodage;
    const QVariantMap& source = input.infoSource;
    EncodingCommand result;
    result.dureeSec = TextHelpers::timeTextToSeconds(value(source, "duree"));

    QString& c = result.command;
    c = quoted(input.mencoderPath);
    if (value(source, "type") == QLatin1String("VIDEO_TS"))
        c += QStringLiteral(" dvd://%1 -dvd-device").arg(value(source, "angleSelected"));
    c += QLatin1Char(' ') + quoted(value(source, "path"));
    if (e.contains(QStringLiteral("realAngle")))
        c += QStringLiteral(" -dvdangle ") + value(e, "realAngle");
    c += audioOptions(e);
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
    if (e.contains(QStringLiteral("framerate")))
        c += QStringLiteral(" -ofps ") + value(e, "framerate");
    c += subtitleOptions(e, input.pass);

    const QString what = value(e, "whathToEncode");
    if (what == QLatin1String("1")) {
        result.dureeSec = value(e, "timeToEnc").toLongLong();
        c += QStringLiteral(" -endpos ") + secondesToMencoderFormat(result.dureeSec);
    } else if (what == QLatin1String("2")) {
        result.dureeSec = value(e, "timeToEnc").toLongLong();
        c += QStringLiteral(" -chapter ") + value(e, "chapterToEnc");
    }
    if (input.noOpenDmlIndex)
        c += QStringLiteral(" -noodml");
    c += QStringLiteral(" -vf %1%2,scale=%3:%4%5")
             .arg(value(e, "deinterlace") == QLatin1String("1") ? QStringLiteral("pp=md,")
                                                                : QString(),
                  value(e, "crop"), value(e, "largeur"), value(e, "hauteur"), value(e, "filters"));

    const bool recap = value(e, "createRecapFile") == QLatin1String("1");
    result.needCreateRecap = input.pass != QLatin1String("first") && recap;
    result.needCreateRecap2 = input.pass != QLatin1String("second") && recap;

    if (input.pass == QLatin1String("second")) {
        result.pathFile = input.secondPassOutput;
    } else {
        // The file the encoder really writes: "{destination}.avi", else the first free
        // "{destination} n.avi" (a dot in the destination is part of the name, not an extension).
        const QString destination = value(e, "destination");
        result.pathFile = destination + QStringLiteral(".avi");
        for (int n = 2; input.fileExists && input.fileExists(result.pathFile); ++n)
            result.pathFile = QStringLiteral("%1 %2.avi").arg(destination).arg(n);
    }
    c += QStringLiteral(" -o ") + quoted(result.pathFile);
    return result;
}
