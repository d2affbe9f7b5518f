/*
 * Turns a queue item and its saved records into the texts of an information sheet. encode() fills
 * a map of named fields from the source and encoding records, while general() picks a label, an
 * icon and a description by task type and reads the records that type needs. usesEncodeSheet()
 * tells the two apart: the types it accepts have no branch in general(), which would give them no
 * label, icon or description. Nothing is kept between calls, so a sheet shows the item and its
 * records as they were when it was built.
 */
#include "queue/TaskDetails.h"

#include "foundation/Localizer.h"
#include "foundation/TaskStore.h"
#include "foundation/TextHelpers.h"
#include "queue/Tn3TaskView.h"

#include <QFileInfo>

namespace {

QString t(const char* key)
{
    return tr_key(QString::fromLatin1(key));
}

// Works on the text of the path alone, so the file need not exist any more: "films/a.avi" gives
// "a.avi", and a path ending in a slash gives an empty name.
QString name(const QString& path)
{
    return QFileInfo(path).fileName();
}

// The codes are compared as text. Xvid is the fallback, so a missing or unknown code is shown as
// Xvid too, not as an error.
QString codecName(const QString& code)
{
    return code == QLatin1String("0")   ? QStringLiteral("Divx 3")
           : code == QLatin1String("1") ? QStringLiteral("Divx 4")
           : code == QLatin1String("3") ? QStringLiteral("h264")
                                        : QStringLiteral("Xvid");
}

QString audioCodecName(const QString& code)
{
    return code == QLatin1String("1") ? t("Tn3TaskView36") : t("Tn3TaskView35");
}

// The text behind countKey takes the number of files, then each file name follows on its own line.
// The names are appended after arg() has run, so a percent sign in a name is left alone. An empty
// list gives just the count line with 0.
QString fileList(const QStringList& files, const char* countKey)
{
    QString text = tr_key(QString::fromLatin1(countKey)).arg(files.size()) + QLatin1Char('\n');
    for (const QString& file : files)
        text += name(file) + QLatin1Char('\n');
    return text;
}

// Which program a repair or a rebuild copied with, once it has started: mencoder keeps one sound
// track, a film with several goes through ffmpeg.
QString copyWay(const QVariantMap& repair)
{
    // Before the copy has started there is no copiedBy value, and the result is empty. Otherwise
    // it begins with a line break, so callers can append it straight to their description.
    const QString by = repair.value(QStringLiteral("copiedBy")).toString();
    if (by == QLatin1String("ffmpeg"))
        return QLatin1Char('\n') +
               t("Tn3TaskView66").arg(repair.value(QStringLiteral("soundTracks")).toString());
    if (by == QLatin1String("mencoder"))
        return QLatin1Char('\n') +
               t("Tn3TaskView67").arg(repair.value(QStringLiteral("soundTracks")).toString());
    return {};
}

} // namespace

// The match is exact. A new encoding type has to be added here and in the passInfo choice of
// encode(), where an unlisted type shows as "Pass 1/1".
bool TaskDetails::usesEncodeSheet(const QString& type)
{
    return type == QLatin1String("encodetask") || type == QLatin1String("encodetask2") ||
           type == QLatin1String("encodetask3");
}

// Takes the source's own duree, as stored, unless the task encodes a part with a usable length.
QString TaskDetails::encodedLength(const QVariantMap& e, const QVariantMap& source)
{
    const QString what = e.value(QStringLiteral("whathToEncode")).toString();
    const double length = e.value(QStringLiteral("timeToEnc")).toString().toDouble();
    if (what.isEmpty() || what == QLatin1String("0") || length <= 0)
        return source.value(QStringLiteral("duree")).toString();
    // The cast drops the fraction: a stored "90.7" is shown as 90 seconds.
    return TextHelpers::secondsToTimeText(static_cast<qint64>(length));
}

TaskDetails::Encode TaskDetails::encode(const Tn3TaskView& item)
{
    const QString uid = item.myUid();
    const QVariantMap source = TaskStore::readRecord(uid, QStringLiteral("infoSource.plist"));
    const QVariantMap e = TaskStore::readRecord(uid, QStringLiteral("encodage.plist"));
    // A key missing from the record reads as an empty string, so each choice below that compares
    // codes then takes its last alternative.
    auto v = [&](const char* key) {
        return e.value(QString::fromLatin1(key)).toString();
    };
    Encode sheet;
    sheet.picture = TaskStore::taskFilePath(uid, QStringLiteral("screen.jpg"));
    sheet.priorityEnabled = item.state() == TaskState::InProgress;
    // The command stays available once the task has finished, while the priority is tied to a task
    // in progress.
    sheet.commandEnabled =
        item.state() == TaskState::InProgress || item.state() == TaskState::Finished;
    sheet.priority = item.priority();
    QMap<QString, QString>& f = sheet.fields;
    f["uidInfo"] = uid;
    f["timeInfo"] = encodedLength(e, source);
    // This is the type noted in the source's record, not the task type that passInfo tests further
    // down.
    f["typeInfo"] = source.value(QStringLiteral("type")).toString();
    f["statusInfo"] = item.stateText();
    f["deinterlaceInfo"] =
        v("deinterlace") == QLatin1String("0") ? t("Tn3TaskView13") : t("Tn3TaskView14");
    // One string holds the whole filter chain, so each filter is recognised by its name anywhere
    // in it, whatever the case: a chain with "unsharp" and "hqdn3d" switches both fields.
    const QString filters = v("filters");
    f["accentuationInfo"] = filters.contains(QLatin1String("unsharp"), Qt::CaseInsensitive)
                                ? t("Tn3TaskView14")
                                : t("Tn3TaskView13");
    f["reducBruitInfo"] = filters.contains(QLatin1String("hqdn3d"), Qt::CaseInsensitive)
                              ? t("Tn3TaskView14")
                              : t("Tn3TaskView13");
    f["vidCodecInfo"] = codecName(v("codecVideo"));
    f["qvInfo"] = v("QetV") == QLatin1String("2")   ? t("Tn3TaskView16")
                  : v("QetV") == QLatin1String("1") ? t("Tn3TaskView17")
                                                    : t("Tn3TaskView15");
    // A two-pass encode is queued as two task types: encodetask2 is the first pass and encodetask3
    // the second.
    f["passInfo"] = item.type() == QLatin1String("encodetask2")   ? QStringLiteral("Pass 1/2")
                    : item.type() == QLatin1String("encodetask3") ? QStringLiteral("Pass 2/2")
                                                                  : QStringLiteral("Pass 1/1");
    // Only the end of the value counts: "640:480:0:0" gives the first text, "640:352:0:64" the
    // second.
    f["cropInfo"] =
        v("crop").endsWith(QLatin1String(":0:0")) ? t("Tn3TaskView18") : t("Tn3TaskView19");
    f["dimInfo"] = QStringLiteral("%1x%2").arg(v("largeur"), v("hauteur"));
    f["debVInfo"] = v("debitVideo") + QStringLiteral(" k/s");
    f["audCodecInfo"] =
        v("codecAudio") == QLatin1String("1") ? QStringLiteral("AC3") : QStringLiteral("MP3");
    f["devAInfo"] = v("debitAudio") + QStringLiteral(" k/s");
    f["gainInfo"] = v("gain");
    f["channelInfo"] = v("canaux") == QLatin1String("1")   ? t("Tn3TaskView22")
                       : v("canaux") == QLatin1String("2") ? t("Tn3TaskView7")
                                                           : t("Tn3TaskView20");
    f["bivxInfo"] = v("bivx") == QLatin1String("YES") ? t("Tn3TaskView19") : t("Tn3TaskView18");
    // This must come after the audio fields are filled, because it overwrites them. With "1" the
    // codec, rate, gain and channels all show the same text, and bivxInfo goes back to the text it
    // has when bivx is not "YES".
    if (v("processAudio") == QLatin1String("1")) {
        for (const char* field : {"audCodecInfo", "devAInfo", "gainInfo", "channelInfo"})
            f[field] = t("Tn3TaskView23");
        f["bivxInfo"] = t("Tn3TaskView18");
    } else if (v("processAudio") == QLatin1String("2") && v("codecAudio") != QLatin1String("1")) {
        // Reached with processAudio "2" and a codec other than "1" (AC3). With "2" and AC3, the
        // values set above stay.
        for (const char* field :
             {"audCodecInfo", "devAInfo", "gainInfo", "channelInfo", "bivxInfo"})
            f[field] = QStringLiteral("--");
    }
    f["subInfo"] = v("processSub") == QLatin1String("1")   ? t("Tn3TaskView25")
                   : v("processSub") == QLatin1String("2") ? t("Tn3TaskView26")
                                                           : t("Tn3TaskView24");
    return sheet;
}

// The type tests are exact except the last, which takes any type containing "AVIWTasks". A type
// that matches none gets just its uid and state.
TaskDetails::General TaskDetails::general(const Tn3TaskView& item)
{
    General sheet;
    sheet.uid = item.myUid();
    sheet.state = item.stateText();
    const QString type = item.type();
    // Captures the sheet by reference and reads its uid at each call, so sheet.uid has to be set
    // before the first use.
    auto record = [&](const char* file) {
        return TaskStore::readRecord(sheet.uid, QString::fromLatin1(file));
    };
    if (type == QLatin1String("cuttask") || type == QLatin1String("cuttask2")) {
        const QVariantMap cut = record("cutProcess.plist");
        sheet.label = t("Tn3TaskView41");
        sheet.icon = QStringLiteral("cut");
        sheet.description =
            tr_key(type == QLatin1String("cuttask") ? QStringLiteral("Tn3TaskView42")
                                                    : QStringLiteral("Tn3TaskView43"))
                .arg(cut.value(QStringLiteral("marquage")).toString(),
                     name(cut.value(QStringLiteral("fileToSplit")).toString()));
    } else if (type == QLatin1String("jointask") || type == QLatin1String("jointask2")) {
        sheet.label = t("Tn3TaskView46");
        sheet.icon = QStringLiteral("ferAVI");
        sheet.description = fileList(
            record("joinProcess.plist").value(QStringLiteral("filesToJoin")).toStringList(),
            type == QLatin1String("jointask") ? "Tn3TaskView47" : "Tn3TaskView48");
    } else if (type == QLatin1String("jointaskvob")) {
        sheet.label = t("Tn3TaskView51");
        sheet.icon = QStringLiteral("ferVOB");
        sheet.description = fileList(
            record("joinProcess.plist").value(QStringLiteral("filesToJoin")).toStringList(),
            "Tn3TaskView52");
    } else if (type == QLatin1String("repairtask")) {
        sheet.label = t("Tn3TaskView49");
        sheet.icon = QStringLiteral("repair");
        sheet.description = t("Tn3TaskView50")
                                .arg(name(record("repairProcess.plist")
                                              .value(QStringLiteral("fileToRepair"))
                                              .toString())) +
                            copyWay(record("repairProcess.plist"));
    } else if (type == QLatin1String("audioonlytask")) {
        const QVariantMap e = record("encodage.plist");
        sheet.label = t("Tn3TaskView53");
        sheet.icon = QStringLiteral("audio");
        // Track 0 is a valid number, so the flag is needed to tell it from unreadable text, which
        // toInt() also turns into 0. "0" names track 0; "-1" or an empty value gives the text
        // without a number.
        bool isNumber = false;
        const int track = e.value(QStringLiteral("pisteToEnc")).toString().toInt(&isNumber);
        // The worker's own reading of the channels: "2" is mono, anything else stereo.
        const bool mono = e.value(QStringLiteral("canaux")).toString() == QLatin1String("2");
        sheet.description =
            QStringList{isNumber && track >= 0 ? t("Tn3TaskView54").arg(track) : t("Tn3TaskView55"),
                        audioCodecName(e.value(QStringLiteral("codecAudio")).toString()),
                        mono ? t("Tn3TaskView37") : t("Tn3TaskView38"),
                        t("Tn3TaskView57").arg(e.value(QStringLiteral("debitAudio")).toString())}
                .join(QLatin1Char('\n'));
    } else if (type == QLatin1String("soundtask")) {
        const QVariantMap sound = record("soundProcess.plist");
        const auto v = [&](const char* key) {
            return sound.value(QString::fromLatin1(key)).toString();
        };
        sheet.label = t("Tn3TaskView33");
        sheet.icon = QStringLiteral("audio");
        // Here audioCanal "1" selects the text that audioonlytask uses for mono, where canaux "2"
        // does. The two records code channels differently, so the tests can't be shared.
        sheet.description =
            QStringList{
                t("Tn3TaskView34").arg(name(v("fileToEnc"))), audioCodecName(v("audioCodec")),
                v("audioCanal") == QLatin1String("1") ? t("Tn3TaskView37") : t("Tn3TaskView38"),
                t("Tn3TaskView39").arg(v("audioFreq")), t("Tn3TaskView40").arg(v("audioDebit"))}
                .join(QLatin1Char('\n'));
    } else if (type == QLatin1String("demuxogmtask")) {
        sheet.label = t("Tn3TaskView44");
        sheet.icon = QStringLiteral("ogm");
        sheet.description =
            t("Tn3TaskView45")
                .arg(
                    name(record("demuxProcess.plist").value(QStringLiteral("toDemux")).toString()));
    } else if (type == QLatin1String("reencAviMpgFiles")) {
        const QVariantMap e = record("encodage.plist");
        const auto v = [&](const char* key) {
            return e.value(QString::fromLatin1(key)).toString();
        };
        sheet.label = t("Tn3TaskView27");
        sheet.icon = QStringLiteral("divxxvid");
        // Built from the inside out: file, codec, size and rate fill one text, which then fills
        // the outer one with the black bands answer. A size stored as "640:352" becomes "640x352";
        // replace() changes the temporary string, not the record. arg() with several values fills
        // them in a single pass, so a "%2" inside a file name is not taken for a place marker.
        sheet.description =
            t("Tn3TaskView32")
                .arg(t("Tn3TaskView31")
                         .arg(t("Tn3TaskView28").arg(name(v("fileToEnc"))),
                              codecName(v("codecVideo")),
                              t("Tn3TaskView29")
                                  .arg(v("dimensions").replace(QLatin1Char(':'), QLatin1Char('x'))),
                              t("Tn3TaskView30").arg(v("debitVideo"))),
                     v("bandesNoires").isEmpty() ? t("Tn3TaskView18") : t("Tn3TaskView19"));
    } else if (type == QLatin1String("addtracktask")) {
        const QVariantMap m = record("muxage.plist");
        sheet.label = t("Tn3TaskView58");
        sheet.icon = QStringLiteral("addsound");
        sheet.description = t("Tn3TaskView59")
                                .arg(name(m.value(QStringLiteral("avipath")).toString()),
                                     name(m.value(QStringLiteral("audiopath")).toString()));
    } else if (type == QLatin1String("subouttask")) {
        sheet.label = t("Tn3TaskView60");
        sheet.icon = QStringLiteral("Tevanor");
        sheet.description =
            t("Tn3TaskView61")
                .arg(record("subProcess.plist").value(QStringLiteral("srcNum")).toString());
    } else if (type.contains(QLatin1String("AVIWTasks"))) {
        // Label and icon are shared by the whole family. The exact tests below add the
        // description, so another type containing "AVIWTasks" keeps these two without one.
        sheet.label = QStringLiteral("ZOR Ovezovoz");
        sheet.icon = QStringLiteral("divxxvid");
        const QString file =
            name(record("repairProcess.plist").value(QStringLiteral("fileToRepair")).toString());
        if (type == QLatin1String("AVIWTasks1")) {
            sheet.description =
                t("Tn3TaskView62").arg(file) + copyWay(record("repairProcess.plist"));
        } else if (type == QLatin1String("AVIWTasks2")) {
            sheet.description = t("Tn3TaskView63").arg(file);
        } else if (type == QLatin1String("AVIWTasks3")) {
            // The third step describes itself from its own record, rencodeProcess.plist, and not
            // from the repair record read above.
            const QVariantMap r = record("rencodeProcess.plist");
            const auto v = [&](const char* key) {
                return r.value(QString::fromLatin1(key)).toString();
            };
            const QString channels = v("canauxAudio") == QLatin1String("1")   ? t("Tn3TaskView22")
                                     : v("canauxAudio") == QLatin1String("2") ? t("Tn3TaskView21")
                                                                              : t("Tn3TaskView20");
            sheet.description =
                t("Tn3TaskView65")
                    .arg(t("Tn3TaskView64").arg(name(v("fileToReencode")), v("numPiste")), channels,
                         v("gainAudio"), v("debitAudio"));
        }
    }
    return sheet;
}
