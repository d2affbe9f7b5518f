/*
 * Turns the argument list into typed fields in one pass from left to right, stopping at the first
 * argument it can't accept. The two helpers at the top convert and check a value, and report
 * through a shared `ok` flag that the loop turns into a message. Numeric choices that weren't
 * given stay unset, so code applying the options can tell "not asked for" from a chosen number.
 * Values are checked here only on their own, without knowledge of the source.
 */
#include "cli/EncodeOptions.h"

#include "analysis/EncodeSettingsModel.h"
#include "foundation/RecordFields.h"
#include "foundation/TextHelpers.h"

#include <climits>

namespace {

// Clears `ok` when the text isn't a whole number or lies outside min to max, both ends included,
// and never sets it back to true. The result holds a number even on failure ("2x" gives 0), so
// callers must go by `ok` and not by whether the optional is filled.
std::optional<int> asInt(const QString& text, bool& ok, int min = INT_MIN, int max = INT_MAX)
{
    bool read = false;
    const int value = text.toInt(&read);
    ok = ok && read && value >= min && value <= max;
    return value;
}

// Gives the position of the value in `names`, which callers use as the stored choice, so the order
// of a list matters: "xvid" as codec becomes 2. Only the value is lowered before the search, so
// the names must be written in lower case.
int index(const QString& value, const QStringList& names, bool& ok)
{
    const int found = names.indexOf(value.toLower());
    if (found < 0)
        ok = false;
    return found;
}

} // namespace

// Writes straight into the members, so after a false return the options before the bad one are
// already set. Start from a fresh object, because a source left from an earlier call would make
// the next one count as a second. When an option is repeated, the last value wins.
bool EncodeOptions::parse(const QStringList& arguments, QString& error)
{
    // Options that take the following argument as their value. An option handled below but missing
    // here would get an empty value, and its real value would then be read as the source.
    const QStringList valued{
        "-o",          "--output", "--title",    "--angle",        "--codec",
        "--quality",   "--passes", "--tasks",    "--size",         "--bitrate",
        "--width",     "--height", "--aspect",   "--crop",         "--sharpen",
        "--fps",       "--fourcc", "--audio",    "--audio-codec",  "--audio-bitrate",
        "--channels",  "--gain",   "--track",    "--second-track", "--subtitles",
        "--sub-track", "--srt",    "--chapters", "--length"};
    for (int i = 0; i < arguments.size(); ++i) {
        const QString option = arguments[i];
        if (!option.startsWith(QLatin1Char('-'))) {
            if (!source.isEmpty()) {
                error = QStringLiteral("only one source: %1 and %2").arg(source, option);
                return false;
            }
            source = option;
            continue;
        }
        QString value;
        if (valued.contains(option)) {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("%1 needs a value").arg(option);
                return false;
            }
            // Steps past the value so that the loop doesn't read it again. A leading dash makes no
            // difference here: in "--gain -3" the "-3" arrives as the value and is refused by the
            // range check.
            value = arguments[++i];
        }
        // Starts true for each option, since the helpers can only clear it and switches without a
        // value never touch it.
        bool ok = true;
        if (option == "-o" || option == "--output")
            output = value;
        else if (option == "--title")
            title = asInt(value, ok, 1, 99).value_or(0);
        else if (option == "--angle")
            angle = asInt(value, ok, 1, 9);
        else if (option == "--codec")
            codec = index(value, {"divx3", "divx4", "xvid", "h264"}, ok);
        else if (option == "--quality")
            quality = asInt(value, ok, 0, 2);
        else if (option == "--passes")
            passes = asInt(value, ok, 1, 2);
        else if (option == "--size")
            sizeMb = asInt(value, ok, 1, 1000000);
        else if (option == "--bitrate")
            bitrate = asInt(value, ok, 1, 99999);
        else if (option == "--width")
            width = asInt(value, ok, 16, 8192);
        else if (option == "--height")
            height = asInt(value, ok, 16, 8192);
        else if (option == "--aspect")
            aspect = value;
        else if (option == "--crop")
            crop = value;
        else if (option == "--adapt")
            adapt = true;
        else if (option == "--deinterlace")
            deinterlace = true;
        else if (option == "--denoise")
            denoise = true;
        else if (option == "--sharpen")
            sharpen = value.toDouble(&ok);
        else if (option == "--fps")
            fps = value, ok = RecordFields::frameRate(value).has_value();
        else if (option == "--fourcc")
            fourcc = value, ok = RecordFields::isFourcc(value);
        else if (option == "--audio")
            audio = value, index(value, {"encode", "copy", "none"}, ok);
        else if (option == "--audio-codec")
            audioCodec = value, index(value, {"mp3", "ac3"}, ok);
        else if (option == "--audio-bitrate")
            audioBitrate = asInt(value, ok),
            ok = ok && EncodeSettingsModel::audioBitrateMenu().contains(value);
        else if (option == "--channels")
            channels = asInt(value, ok, 0, 2);
        else if (option == "--abr")
            abr = true;
        else if (option == "--gain")
            gain = asInt(value, ok, 0, 10);
        else if (option == "--track")
            track = asInt(value, ok);
        else if (option == "--second-track")
            secondTrack = asInt(value, ok);
        else if (option == "--subtitles")
            subtitles = value, index(value, {"none", "burn", "extract"}, ok);
        else if (option == "--sub-track")
            subTrack = asInt(value, ok, 0, 31);
        else if (option == "--srt")
            srt = value;
        else if (option == "--chapters")
            chapters = value;
        else if (option == "--length")
            length = value.contains(QLatin1Char(':')) ? TextHelpers::timeTextToSeconds(value)
                                                      : value.toLongLong(&ok);
        else if (option == "--cut-in-two")
            cutInTwo = true;
        else if (option == "--tasks")
            tasks = asInt(value, ok, 1, 2);
        else if (option == "--two-halves")
            twoHalves = true;
        else if (option == "--recap")
            recap = true;
        else if (option == "--keep-source")
            keepSource = true;
        else if (option == "--per-chapter")
            perChapter = true;
        else if (option == "--run")
            run = true;
        else if (option == "--json")
            json = true;
        else {
            error = QStringLiteral("unknown option %1").arg(option);
            return false;
        }
        // One check serves all branches: "--title 120" leaves `ok` false because the limit is 99,
        // and the message names both the option and the value.
        if (!ok) {
            error = QStringLiteral("%1 does not take \"%2\"").arg(option, value);
            return false;
        }
    }
    // Also reached when the only source argument was an empty string.
    if (source.isEmpty()) {
        error = QStringLiteral("no source given");
        return false;
    }
    return true;
}
