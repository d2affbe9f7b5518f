/*
 * Holds the choices for one encode and keeps the bitrate and picture size consistent with them.
 * Setters clamp or check their input, store it in m_s and then emit settingsChanged; input that
 * fails a check goes through refuse, which records the reason and signals it. Changes that affect
 * the length or the sound's share run updateVideoBitrate, which ends in autoDimensionCalc, because
 * the automatic size depends on the bitrate. Changes to the shape of the picture enter through
 * calcDim and end in the same place. The arithmetic itself belongs to EncodeRules, which gets m_s
 * and the source description m_source as input.
 */
#include "analysis/EncodeSettingsModel.h"

#include "analysis/EncodeRules.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/RecordFields.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TextHelpers.h"

#include <QFileInfo>
#include <unistd.h>

namespace {

QString t(const char* key)
{
    return tr_key(QString::fromLatin1(key));
}

} // namespace

EncodeSettingsModel::EncodeSettingsModel(QObject* parent) : QObject(parent)
{
    m_s.videoCodec = Settings::videoCodec();
    m_s.qvPopup = Settings::qvPopup();
    m_s.passpopup = Settings::passpopup();
    m_aspectMenu = {QStringLiteral("4/3"), QStringLiteral("16/9"), QStringLiteral("2.35")};
    // Mode 2 is the manual size. Only then does the aspect menu get its fourth entry, index 3, the
    // free ratio; setAspect relies on the menu's length for its upper limit.
    m_widthEditable = Settings::integer(SettingsKeys::dimAuto) == 2;
    if (m_widthEditable)
        m_aspectMenu << tr_key(QStringLiteral("TevanorControl77"));
    // The preferences' size mode applies at once, to the window that is open.
    NotificationCenter& center = NotificationCenter::instance();
    center.observe(this, NotificationNames::dimensionManuelle,
                   [this](const Notification&) { activeMano(); });
    center.observe(this, NotificationNames::dimensionAudo,
                   [this](const Notification&) { activeAuto(); });
}

QStringList EncodeSettingsModel::audioBitrateMenu()
{
    return {QStringLiteral("64"),  QStringLiteral("96"),  QStringLiteral("112"),
            QStringLiteral("128"), QStringLiteral("160"), QStringLiteral("192"),
            QStringLiteral("224"), QStringLiteral("256"), QStringLiteral("320"),
            QStringLiteral("384"), QStringLiteral("448")};
}

QStringList EncodeSettingsModel::gainMenu()
{
    QStringList menu;
    // Starting at 0 makes an entry's position equal to its gain, and the last value matches the
    // upper limit in setGain.
    for (int gain = 0; gain <= 10; ++gain)
        menu << QString::number(gain);
    return menu;
}

QStringList EncodeSettingsModel::fourccMenu()
{
    return {QStringLiteral("DIVX"), QStringLiteral("DX50"), QStringLiteral("XVID"),
            QStringLiteral("DIV3"), QStringLiteral("FMP4"), QStringLiteral("H264")};
}

QStringList EncodeSettingsModel::framerateMenu()
{
    return {QStringLiteral("23.976"), QStringLiteral("24"), QStringLiteral("25"),
            QStringLiteral("29.97"), QStringLiteral("30")};
}

// Always returns false, so a caller can refuse and return in one statement. The reason is stored
// before the signals go out, so a slot that reads it already sees the new one. No setting is
// changed here.
bool EncodeSettingsModel::refuse(const QString& reason)
{
    m_refusal = reason;
    emit beepRequested();
    emit refused(reason);
    return false;
}

// Clears the last refusal without a signal. Setters call it before they emit settingsChanged, so a
// listener doesn't find a stale reason next to a valid value.
void EncodeSettingsModel::accept()
{
    m_refusal.clear();
}

// Resets the choices that belong to a particular source; codec, quality, target size and
// destination stay. The margins and the range must be reset before the calculations at the end,
// which read them.
void EncodeSettingsModel::setSource(const SourceDescription& source)
{
    m_source = source;
    m_s.what = EncodeSettings::What::Whole;
    m_s.left = m_s.right = m_s.top = m_s.bottom = 0;
    // Anything but "4:3", including a missing ratio, selects 16/9.
    m_s.ratioIndex =
        source.record.value(QStringLiteral("ratio")).toString() == QLatin1String("4:3") ? 0 : 1;
    m_s.firstChapter = 1;
    m_s.lastChapter = qMax(1, source.chapterCount);
    // A selected index outside the menu falls back to the first track, and an empty menu gives an
    // empty title. The track must be set before updateSecondPiste, which leaves it out of the
    // second menu.
    m_s.audioTrack = source.audioMenu.value(source.selectedAudio, source.audioMenu.value(0));
    m_s.secondTrack = false;
    updateSecondPiste();
    m_s.subtitles = EncodeSettings::Subtitles::None;
    m_s.subtitleTrack =
        source.subtitleMenu.value(source.selectedSubtitle, source.subtitleMenu.value(0));
    m_s.palette = source.palette;
    m_s.angleIndex = 0;
    m_s.angleTitle = QStringLiteral("1");
    m_s.optimizeForBipro = false;
    m_s.eachChapter = false;
    m_dvdSubOptions = m_srtOptions = false;
    // This first pass still uses the previous bitrate. updateVideoBitrate then computes the size
    // again if the new source gives another one, so listeners are notified twice.
    calcDim(false);
    updateVideoBitrate();
}

void EncodeSettingsModel::setVideoCodec(int index)
{
    // Clamped to the four codecs, 0 to 3. The choice is written to the settings only while
    // m_remembers is set, as in the other setters that test it.
    m_s.videoCodec = qBound(0, index, 3);
    if (m_remembers)
        Settings::setInteger(SettingsKeys::videoCodec, m_s.videoCodec);
    emit settingsChanged();
}

void EncodeSettingsModel::setQuality(int index)
{
    m_s.qvPopup = qBound(0, index, 2);
    if (m_remembers)
        Settings::setInteger(SettingsKeys::qvPopup, m_s.qvPopup);
    emit settingsChanged();
}

void EncodeSettingsModel::setPasses(int index)
{
    m_s.passpopup = qBound(0, index, 1);
    if (m_remembers)
        Settings::setInteger(SettingsKeys::passpopup, m_s.passpopup);
    emit settingsChanged();
}

// Switching the check off leaves the last computed bitrate in place as the starting value; it is
// then no longer recalculated from the target size.
void EncodeSettingsModel::setSizeCheck(bool on)
{
    m_s.sizeCheck = on;
    updateVideoBitrate();
}

void EncodeSettingsModel::setTargetSize(int megabytes)
{
    m_s.sizeMaxiFile = megabytes;
    updateVideoBitrate();
}

// Returns to the state without a source. Audio mode and crop adaptation are reset before
// setSource, because its recalculation reads both.
void EncodeSettingsModel::resetSource()
{
    m_s.audio = EncodeSettings::Audio::Encode;
    m_s.make2Chunks = false;
    m_s.createRecapFile = false;
    m_s.checkAdapt = false;
    m_s.checkFramerate = false;
    m_s.framerate = QStringLiteral("0");
    setSource({});
    emit settingsChanged();
}

void EncodeSettingsModel::setSourceDuration(const QString& duree)
{
    // The user's choices stay: only what the length changes is computed again.
    m_source.record.insert(QStringLiteral("duree"), duree);
    updateVideoBitrate();
    emit settingsChanged();
}

// Derives the video bitrate from the target size, then always refreshes the picture size. For 700
// MB, 5400 seconds and 128 kbit/s of sound: 8290 × 700 ÷ 5400 is about 1074, less 128 leaves 946
// kbit/s. Without the size check or a known duration, the present bitrate stays.
void EncodeSettingsModel::updateVideoBitrate()
{
    if (m_s.sizeCheck && m_source.durationKnown()) {
        m_s.videoDeb =
            EncodeRules::videoBitrate(m_s.sizeMaxiFile, EncodeRules::lengthToEncode(m_s, m_source),
                                      EncodeRules::audioAllowance(m_s, m_source));
        // With copied sound the alert goes out at every recalculation, not just when copying is
        // chosen, so any setter that ends up here can trigger it.
        if (m_s.audio == EncodeSettings::Audio::Copy) {
            emit beepRequested();
            emit copyAudioAlertRequested(m_s.sizeMaxiFile);
        }
    }
    autoDimensionCalc();
}

// Sets the bitrate by hand. With the size check on and a known duration, the next
// updateVideoBitrate replaces it.
void EncodeSettingsModel::changeBitrate(int kbits)
{
    m_s.videoDeb = kbits;
    autoDimensionCalc();
}

void EncodeSettingsModel::setAspect(int index)
{
    // The upper limit follows the menu: 2 in the automatic modes, 3 when the free ratio is
    // offered.
    m_s.ratioIndex = qBound(0, index, m_aspectMenu.size() - 1);
    calcDim(true);
}

void EncodeSettingsModel::setWidth(int width)
{
    // In the automatic modes a typed width is ignored, since the size is derived from the bitrate
    // there.
    if (!m_widthEditable)
        return;
    m_s.largeur = width;
    calcDim(true);
}

void EncodeSettingsModel::setHeight(int height)
{
    if (heightEditable()) {
        m_s.hauteur = height;
        emit settingsChanged();
    }
}

// Makes the height follow the width and aspect, then lets the automatic mode replace both. In
// manual mode the last step computes nothing, so the values set here remain. Pass true only for a
// change made by the user: it also applies the crop reduction, which shrinks the stored width each
// time it runs.
void EncodeSettingsModel::calcDim(bool fromControl)
{
    m_s.hauteur = EncodeRules::heightForAspect(m_s.largeur, m_s.ratioIndex, m_s.hauteur);
    if (fromControl && m_s.checkAdapt)
        adaptIfNeeded();
    autoDimensionCalc();
}

void EncodeSettingsModel::autoDimensionCalc()
{
    // In manual mode (the preferences' choice, or the front end's given width) nothing is
    // computed.
    const int dimAuto = m_widthEditable ? 2 : Settings::integer(SettingsKeys::dimAuto);
    // No value means manual mode, and the current size is kept. Otherwise the crop reduction
    // starts from the fresh automatic size, so repeated calls don't shrink the picture further.
    if (const auto size = EncodeRules::automaticSize(dimAuto, m_s.videoDeb, m_source.frameRate(),
                                                     m_s.ratioIndex)) {
        m_s.largeur = size->width();
        m_s.hauteur = size->height();
        if (m_s.checkAdapt) {
            const QSize adapted = EncodeRules::cropAdapted(
                *size, m_s,
                EncodeRules::sourceSize(
                    m_source.record.value(QStringLiteral("dimensions")).toString()));
            m_s.largeur = adapted.width();
            m_s.hauteur = adapted.height();
        }
    }
    emit settingsChanged();
}

// Reduces the stored size for the crop, starting from the current width, so the effect
// accumulates. With a 720 pixel wide source and 80 pixels cropped at the sides, 640 becomes 568.9,
// rounded down to 560; a second call gives 497.8, so 496. validCrop turns the adaptation off for
// this reason.
void EncodeSettingsModel::adaptIfNeeded()
{
    if (!m_s.checkAdapt)
        return;
    m_s.hauteur = EncodeRules::heightForAspect(m_s.largeur, m_s.ratioIndex, m_s.hauteur);
    const QSize adapted = EncodeRules::cropAdapted(
        {m_s.largeur, m_s.hauteur}, m_s,
        EncodeRules::sourceSize(m_source.record.value(QStringLiteral("dimensions")).toString()));
    m_s.largeur = adapted.width();
    m_s.hauteur = adapted.height();
}

void EncodeSettingsModel::setAdapt(bool on)
{
    m_s.checkAdapt = on;
    calcDim(true);
}

// Stores the margins and then updates the size. In the automatic modes autoDimensionCalc replaces
// the result of adaptIfNeeded; in manual mode that result stands. Refused margins leave both the
// crop and the size as they were.
bool EncodeSettingsModel::setCrop(int left, int right, int top, int bottom)
{
    if (!markCrop(left, right, top, bottom))
        return false;
    adaptIfNeeded();
    autoDimensionCalc();
    return true;
}

// Checks and stores the margins without touching the picture size, which setCrop adds. A source of
// unknown size accepts any margins.
bool EncodeSettingsModel::markCrop(int left, int right, int top, int bottom)
{
    // Negative margins become 0 and odd ones go up by one, so 7 becomes 8. This comes before the
    // check, which must see the values that will be stored: on a 720 pixel width, 359 and 360 add
    // up to 719, but become 360 and 360 and are refused.
    left = EncodeRules::evenMargin(left);
    right = EncodeRules::evenMargin(right);
    top = EncodeRules::evenMargin(top);
    bottom = EncodeRules::evenMargin(bottom);
    // Margins that meet would leave the encoder nothing to encode: refused as they are typed.
    const QSize source =
        EncodeRules::sourceSize(m_source.record.value(QStringLiteral("dimensions")).toString());
    if (!EncodeRules::leavesAPicture(left, right, top, bottom, source))
        return refuse(t("EncodeSettingsModel8"));
    accept();
    m_s.left = left;
    m_s.right = right;
    m_s.top = top;
    m_s.bottom = bottom;
    emit settingsChanged();
    return true;
}

bool EncodeSettingsModel::validCrop(int left, int right, int top, int bottom)
{
    if (!setCrop(left, right, top, bottom))
        return false;
    // A manual width is reduced for the crop only once.
    if (Settings::integer(SettingsKeys::dimAuto) == 2 && (m_s.left != 0 || m_s.right != 0)) {
        m_s.checkAdapt = false;
        emit settingsChanged();
    }
    return true;
}

// The adaptation is switched off before calcDim so that an automatic size comes out unreduced. In
// manual mode the width stays as it is and the height follows the aspect.
void EncodeSettingsModel::cancelCrop()
{
    m_s.left = m_s.right = m_s.top = m_s.bottom = 0;
    m_s.checkAdapt = false;
    calcDim(false);
}

void EncodeSettingsModel::activeMano()
{
    m_widthEditable = true;
    // The length test keeps a repeated notification from adding the free ratio twice. The present
    // size is kept as the starting point for manual changes.
    if (m_aspectMenu.size() <= 3)
        m_aspectMenu << tr_key(QStringLiteral("TevanorControl77"));
    emit settingsChanged();
}

// The flag is cleared first, because autoDimensionCalc treats it as manual mode. When the free
// ratio leaves the menu, a selection on index 3 moves to 16/9, so the index stays within the menu.
void EncodeSettingsModel::activeAuto()
{
    m_widthEditable = false;
    if (m_aspectMenu.size() == 4) {
        m_aspectMenu.removeLast();
        if (m_s.ratioIndex == 3)
            m_s.ratioIndex = 1;
    }
    calcDim(false);
}

void EncodeSettingsModel::setAudioProcess(EncodeSettings::Audio process)
{
    m_s.audio = process;
    // A second track and one file per chapter need encoded sound, and the latter also a DVD
    // source, so choices that no longer apply are dropped before the bitrate is computed.
    if (process != EncodeSettings::Audio::Encode) {
        m_s.acodec = 0;
        m_s.secondTrack = false;
        m_s.eachChapter = false;
    } else if (!m_source.isDvd()) {
        m_s.eachChapter = false;
    }
    updateVideoBitrate();
}

void EncodeSettingsModel::setAudioTrack(int index)
{
    m_s.audioTrack = m_source.audioMenu.value(index);
    updateSecondPiste();
    // A copied track takes its own share of the target.
    if (m_s.audio == EncodeSettings::Audio::Copy && m_s.sizeCheck && m_source.durationKnown())
        m_s.videoDeb =
            EncodeRules::videoBitrate(m_s.sizeMaxiFile, EncodeRules::lengthToEncode(m_s, m_source),
                                      EncodeRules::audioAllowance(m_s, m_source));
    emit settingsChanged();
}

// A second track needs more than one track in the menu and encoded sound. The missing track is
// reported first when both conditions fail. On refusal the choice is switched off rather than left
// at its earlier value.
void EncodeSettingsModel::setSecondTrack(bool on)
{
    if (on && m_source.audioMenu.size() <= 1) {
        m_s.secondTrack = false;
        refuse(t("EncodeSettingsModel1"));
    } else if (on && m_s.audio != EncodeSettings::Audio::Encode) {
        m_s.secondTrack = false;
        refuse(t("EncodeSettingsModel13"));
    } else {
        accept();
        m_s.secondTrack = on;
    }
    updateVideoBitrate();
}

void EncodeSettingsModel::setSecondTrackIndex(int index)
{
    // The index counts in the second menu, which omits the main track. With three tracks and the
    // first one chosen, index 1 here means the third track of the source.
    m_s.secondTrackTitle = m_secondTrackMenu.value(index);
    emit settingsChanged();
}

void EncodeSettingsModel::setAudioBitrate(int kbits)
{
    m_s.abitrate = kbits;
    updateVideoBitrate();
}

// Rebuilds the second menu after the source or the main track has changed. The earlier second
// choice survives if it is still offered; otherwise the first remaining track is taken, or an
// empty title if there is none.
void EncodeSettingsModel::updateSecondPiste()
{
    m_secondTrackMenu = EncodeRules::secondTrackMenu(m_source.audioMenu, m_s.audioTrack);
    if (!m_secondTrackMenu.contains(m_s.secondTrackTitle))
        m_s.secondTrackTitle = m_secondTrackMenu.value(0);
}

// The menu can hold an entry that stands for no track. It is recognised by its translated text, so
// the menu must have been filled with the same translation.
bool EncodeSettingsModel::realSubtitleTrack() const
{
    return !m_s.subtitleTrack.isEmpty() &&
           m_s.subtitleTrack != tr_key(QStringLiteral("TevanorControl48"));
}

void EncodeSettingsModel::setSubtitleTrack(int index)
{
    m_s.subtitleTrack = m_source.subtitleMenu.value(index);
    emit settingsChanged();
}

// Chooses the subtitle mode and which group of options is open. The earlier refusal is cleared at
// the start, so one raised further down remains readable afterwards. A mode that can't be used
// ends as None, and settingsChanged is emitted in every case so that a view can show the corrected
// choice.
void EncodeSettingsModel::setSubtitleProcess(EncodeSettings::Subtitles process)
{
    accept();
    if (!m_source.loaded() && process != EncodeSettings::Subtitles::None) {
        refuse(t("EncodeSettingsModel2"));
        process = EncodeSettings::Subtitles::None;
    }
    const bool dvdTrack = m_source.isDvd() && realSubtitleTrack();
    switch (process) {
    case EncodeSettings::Subtitles::None:
        m_dvdSubOptions = m_srtOptions = false;
        m_s.subtitlesFromSrt = false;
        break;
    case EncodeSettings::Subtitles::Burn:
        // Burning works from either origin: a real DVD track opens the disc options, and anything
        // else switches to an SRT file.
        m_dvdSubOptions = dvdTrack;
        m_srtOptions = !dvdTrack;
        m_s.subtitlesFromSrt = !dvdTrack;
        break;
    case EncodeSettings::Subtitles::Extract:
        // Extraction has no such alternative, because it needs a subtitle track on the disc.
        if (!dvdTrack) {
            refuse(t("EncodeSettingsModel3"));
            m_dvdSubOptions = m_srtOptions = false;
            process = EncodeSettings::Subtitles::None;
        } else {
            m_dvdSubOptions = true;
            m_srtOptions = false;
            m_s.subtitlesFromSrt = false;
        }
        break;
    }
    m_s.subtitles = process;
    emit settingsChanged();
}

void EncodeSettingsModel::fromSourceSub()
{
    // Without a DVD subtitle track the request is ignored, with no refusal.
    if (!(m_source.isDvd() && realSubtitleTrack()))
        return;
    m_s.subtitlesFromSrt = false;
    m_dvdSubOptions = true;
    m_srtOptions = false;
    emit settingsChanged();
}

void EncodeSettingsModel::fromSrtSub()
{
    // Extraction reads the disc's track, so an SRT file can't become the origin while it is
    // chosen.
    if (m_s.subtitles == EncodeSettings::Subtitles::Extract)
        return;
    m_s.subtitlesFromSrt = true;
    m_srtOptions = true;
    m_dvdSubOptions = false;
    emit settingsChanged();
}

void EncodeSettingsModel::chooseWhole()
{
    m_s.what = EncodeSettings::What::Whole;
    updateVideoBitrate();
}

// Takes a range counted from 1 with both ends included; first and last may be equal. A source
// without chapters refuses every range, since last would have to be at least 1 and at most 0.
bool EncodeSettingsModel::valideChapter(int first, int last)
{
    if (last < first || first < 1 || last > m_source.chapterCount)
        return refuse(t("EncodeSettingsModel4").arg(QString::number(m_source.chapterCount)));
    accept();
    // Encoding in two halves is allowed only for the whole source, so choosing a range cancels it.
    // valideTime does the same.
    m_s.optimizeForBipro = false;
    m_s.what = EncodeSettings::What::Chapters;
    m_s.firstChapter = first;
    m_s.lastChapter = last;
    updateVideoBitrate();
    return true;
}

// Converts the typed time to seconds and requires it to be shorter than a known duration. For a
// 5400 second source, 0:45:10 gives 2710 and is accepted, while 1:30:00 gives 5400 and is refused
// because it isn't shorter.
bool EncodeSettingsModel::valideTime(int hours, int minutes, int seconds)
{
    const qint64 length = qint64(hours) * 3600 + minutes * 60 + seconds;
    if (!m_source.durationKnown() || !EncodeRules::validTime(length, m_source.durationSeconds()))
        return refuse(t("EncodeSettingsModel5")
                          .arg(m_source.record.value(QStringLiteral("duree")).toString()));
    accept();
    m_s.optimizeForBipro = false;
    m_s.what = EncodeSettings::What::Time;
    m_s.timeSeconds = length;
    updateVideoBitrate();
    return true;
}

// Uses the same length as the bitrate calculation, so the displayed time and the computed bitrate
// refer to the same part of the source.
QString EncodeSettingsModel::rangeLength() const
{
    return TextHelpers::secondsToTimeText(EncodeRules::lengthToEncode(m_s, m_source));
}

void EncodeSettingsModel::setDeinterlace(bool on)
{
    m_s.deinterlace = on;
    emit settingsChanged();
}

void EncodeSettingsModel::setDenoise(bool on)
{
    m_s.reducBruit = on;
    emit settingsChanged();
}

void EncodeSettingsModel::setSharpen(bool on, double strength)
{
    m_s.unsharp = on;
    // The strength is limited to 0 to 9.9 and stored even when sharpening is off.
    m_s.unsharpValue = qBound(0.0, strength, 9.9);
    emit settingsChanged();
}

// The rate is checked and stored only when the option is switched on. Switching it off ignores the
// text and keeps the last stored rate. setFourcc treats its code in the same way.
bool EncodeSettingsModel::setFramerate(bool on, const QString& rate)
{
    if (on && !RecordFields::frameRate(rate))
        return refuse(t("EncodeSettingsModel6").arg(rate));
    accept();
    m_s.checkFramerate = on;
    if (on)
        m_s.framerate = rate.trimmed();
    emit settingsChanged();
    return true;
}

bool EncodeSettingsModel::setFourcc(bool on, const QString& code)
{
    if (on && !RecordFields::isFourcc(code))
        return refuse(t("EncodeSettingsModel7").arg(code));
    accept();
    m_s.changeFourcc = on;
    if (on)
        m_s.fourccCode = code;
    emit settingsChanged();
    return true;
}

void EncodeSettingsModel::setCutInTwo(bool on)
{
    m_s.make2Chunks = on;
    emit settingsChanged();
}

void EncodeSettingsModel::setRecap(bool on)
{
    m_s.createRecapFile = on;
    emit settingsChanged();
}

void EncodeSettingsModel::setKeepSource(bool on)
{
    m_s.reinitButton = on;
    emit settingsChanged();
}

// A positive m_simultaneousTasks takes precedence over the preferences. There the stored value 1
// means two tasks, and any other value means one.
int EncodeSettingsModel::simultaneousTasks() const
{
    if (m_simultaneousTasks > 0)
        return m_simultaneousTasks;
    return Settings::integer(SettingsKeys::maxLaunchedTasks) == 1 ? 2 : 1;
}

bool EncodeSettingsModel::twoHalvesOffered() const
{
    // The halves exist to run at once: only when the queue runs two tasks together.
    return m_source.isDvd() && m_source.chapterCount > 1 && simultaneousTasks() == 2;
}

bool EncodeSettingsModel::setTwoHalves(bool on)
{
    // On refusal the option is switched off and announced before the refusal goes out, so a view
    // that has already ticked the box can go back.
    if (on && (!twoHalvesOffered() || m_s.what != EncodeSettings::What::Whole)) {
        m_s.optimizeForBipro = false;
        emit settingsChanged();
        return refuse(t("EncodeSettingsModel10"));
    }
    accept();
    m_s.optimizeForBipro = on;
    emit settingsChanged();
    return true;
}

void EncodeSettingsModel::setAngle(int index)
{
    // Negative indices become 0. The title counts from 1, so index 2 gives "3".
    m_s.angleIndex = qMax(0, index);
    m_s.angleTitle = QString::number(m_s.angleIndex + 1);
    emit settingsChanged();
}

// Accepts a path whose folder exists and can be written to, and stores it as an absolute path. The
// folder is tested for existence first, so a missing folder and a write-protected one get
// different messages.
bool EncodeSettingsModel::setDestination(const QString& path)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (path.isEmpty() || !folder.isDir())
        return refuse(t("EncodeSettingsModel9").arg(folder.filePath()));
    if (::access(QFile::encodeName(folder.filePath()).constData(), W_OK) != 0)
        return refuse(t("EncodeSettingsModel14").arg(folder.filePath()));
    accept();
    // Only an "avi" ending is removed, in any case, and only the last suffix:
    // "/films/Night.part1.avi" becomes "/films/Night.part1", while "/films/Night.mkv" stays whole.
    m_s.destination = file.suffix().compare(QLatin1String("avi"), Qt::CaseInsensitive) == 0
                          ? file.absolutePath() + QLatin1Char('/') + file.completeBaseName()
                          : file.absoluteFilePath();
    if (m_remembers)
        Settings::setString(SettingsKeys::destinationEncodage, m_s.destination);
    emit settingsChanged();
    return true;
}

void EncodeSettingsModel::setAudioCodec(int index)
{
    // Outside encoding the codec stays at the 0 that setAudioProcess gave it.
    if (m_s.audio != EncodeSettings::Audio::Encode)
        return;
    m_s.acodec = qBound(0, index, 1);
    emit settingsChanged();
}

void EncodeSettingsModel::setChannels(int index)
{
    m_s.acanaux = qBound(0, index, 2);
    emit settingsChanged();
}

void EncodeSettingsModel::setBitrateMode(int index)
{
    m_s.adebit = qBound(0, index, 1);
    emit settingsChanged();
}

void EncodeSettingsModel::setGain(int gain)
{
    m_s.again = qBound(0, gain, 10);
    emit settingsChanged();
}

void EncodeSettingsModel::setEachChapter(bool on)
{
    if (on && !perChapterEnabled()) {
        m_s.eachChapter = false;
        refuse(t("EncodeSettingsModel11"));
    } else {
        accept();
        m_s.eachChapter = on;
    }
    // Emitted after a refusal too, so that a view shows the option as off again.
    emit settingsChanged();
}

void EncodeSettingsModel::setForceOnly(bool on)
{
    m_s.forceOnly = on;
    emit settingsChanged();
}

void EncodeSettingsModel::setSmooth(bool on)
{
    m_s.lisser = on;
    emit settingsChanged();
}

// The file must exist and its name must end in "ifo", in any case. The absolute path is stored, so
// a later change of the working directory doesn't affect it.
bool EncodeSettingsModel::setPalette(const QString& ifoFile)
{
    if (!ifoFile.endsWith(QLatin1String("ifo"), Qt::CaseInsensitive) ||
        !QFileInfo(ifoFile).isFile())
        return refuse(t("EncodeSettingsModel12").arg(ifoFile));
    accept();
    m_s.palette = QFileInfo(ifoFile).absoluteFilePath();
    emit settingsChanged();
    return true;
}

// Applies the same checks as setPalette, for "srt", and also remembers the file in the settings.
// It doesn't select SRT as the origin of the subtitles; fromSrtSub and setSubtitleProcess do that.
bool EncodeSettingsModel::setSrtFile(const QString& srtFile)
{
    if (!srtFile.endsWith(QLatin1String("srt"), Qt::CaseInsensitive) ||
        !QFileInfo(srtFile).isFile())
        return refuse(t("EncodeSettingsModel15").arg(srtFile));
    accept();
    m_s.srtFile = QFileInfo(srtFile).absoluteFilePath();
    if (m_remembers)
        Settings::setString(SettingsKeys::srtFile, m_s.srtFile);
    emit settingsChanged();
    return true;
}
