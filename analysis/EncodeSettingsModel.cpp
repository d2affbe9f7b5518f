#include "analysis/EncodeSettingsModel.h"

#include "analysis/EncodeRules.h"
#include "foundation/Localizer.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TextHelpers.h"

EncodeSettingsModel::EncodeSettingsModel(QObject* parent) : QObject(parent)
{
    m_s.videoCodec = Settings::videoCodec();
    m_s.qvPopup = Settings::qvPopup();
    m_s.passpopup = Settings::passpopup();
    m_aspectMenu = {QStringLiteral("4/3"), QStringLiteral("16/9"), QStringLiteral("2.35")};
    m_widthEditable = Settings::integer(SettingsKeys::dimAuto) == 2;
    if (m_widthEditable)
        m_aspectMenu << tr_key(QStringLiteral("TevanorControl77"));
}

void EncodeSettingsModel::setSource(const SourceDescription& source)
{
    m_source = source;
    m_s.what = EncodeSettings::What::Whole;
    m_s.left = m_s.right = m_s.top = m_s.bottom = 0;
    m_s.ratioIndex =
        source.record.value(QStringLiteral("ratio")).toString() == QLatin1String("4:3") ? 0 : 1;
    m_s.firstChapter = 1;
    m_s.lastChapter = qMax(1, source.chapterCount);
    m_s.audioTrack = source.audioMenu.value(0);
    m_s.secondTrack = false;
    updateSecondPiste();
    m_s.subtitles = EncodeSettings::Subtitles::None;
    m_s.subtitleTrack = source.subtitleMenu.value(0);
    m_dvdSubOptions = m_srtOptions = false;
    calcDim(false);
    updateVideoBitrate();
}

void EncodeSettingsModel::setVideoCodec(int index)
{
    m_s.videoCodec = index;
    Settings::setInteger(SettingsKeys::videoCodec, index);
    emit settingsChanged();
}

void EncodeSettingsModel::setQuality(int index)
{
    m_s.qvPopup = index;
    Settings::setInteger(SettingsKeys::qvPopup, index);
    emit settingsChanged();
}

void EncodeSettingsModel::setPasses(int index)
{
    m_s.passpopup = index;
    Settings::setInteger(SettingsKeys::passpopup, index);
    emit settingsChanged();
}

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

void EncodeSettingsModel::updateVideoBitrate()
{
    if (m_s.sizeCheck && m_source.durationKnown()) {
        m_s.videoDeb =
            EncodeRules::videoBitrate(m_s.sizeMaxiFile, EncodeRules::lengthToEncode(m_s, m_source),
                                      EncodeRules::audioAllowance(m_s));
        if (m_s.audio == EncodeSettings::Audio::Copy) {
            emit beepRequested();
            emit copyAudioAlertRequested(m_s.sizeMaxiFile);
        }
    }
    autoDimensionCalc();
}

void EncodeSettingsModel::changeBitrate(int kbits)
{
    m_s.videoDeb = kbits;
    autoDimensionCalc();
}

void EncodeSettingsModel::setAspect(int index)
{
    m_s.ratioIndex = qBound(0, index, m_aspectMenu.size() - 1);
    calcDim(true);
}

void EncodeSettingsModel::setWidth(int width)
{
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

void EncodeSettingsModel::calcDim(bool fromControl)
{
    m_s.hauteur = EncodeRules::heightForAspect(m_s.largeur, m_s.ratioIndex, m_s.hauteur);
    if (fromControl && m_s.checkAdapt)
        adaptIfNeeded();
    autoDimensionCalc();
}

void EncodeSettingsModel::autoDimensionCalc()
{
    const int dimAuto = Settings::integer(SettingsKeys::dimAuto);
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

void EncodeSettingsModel::setCrop(int left, int right, int top, int bottom)
{
    m_s.left = EncodeRules::evenMargin(left);
    m_s.right = EncodeRules::evenMargin(right);
    m_s.top = EncodeRules::evenMargin(top);
    m_s.bottom = EncodeRules::evenMargin(bottom);
    adaptIfNeeded();
    autoDimensionCalc();
}

void EncodeSettingsModel::validCrop(int left, int right, int top, int bottom)
{
    setCrop(left, right, top, bottom);
    // A manual width is reduced for the crop only once.
    if (Settings::integer(SettingsKeys::dimAuto) == 2 && (m_s.left != 0 || m_s.right != 0)) {
        m_s.checkAdapt = false;
        emit settingsChanged();
    }
}

void EncodeSettingsModel::cancelCrop()
{
    m_s.left = m_s.right = m_s.top = m_s.bottom = 0;
    m_s.checkAdapt = false;
    calcDim(false);
}

void EncodeSettingsModel::activeMano()
{
    m_widthEditable = true;
    if (m_aspectMenu.size() <= 3)
        m_aspectMenu << tr_key(QStringLiteral("TevanorControl77"));
    emit settingsChanged();
}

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
    emit settingsChanged();
}

void EncodeSettingsModel::setSecondTrack(bool on)
{
    if (on && m_source.audioMenu.size() <= 1) {
        m_s.secondTrack = false;
        emit beepRequested();
    } else {
        m_s.secondTrack = on;
    }
    updateVideoBitrate();
}

void EncodeSettingsModel::setSecondTrackIndex(int index)
{
    m_s.secondTrackTitle = m_secondTrackMenu.value(index);
    emit settingsChanged();
}

void EncodeSettingsModel::setAudioBitrate(int kbits)
{
    m_s.abitrate = kbits;
    updateVideoBitrate();
}

void EncodeSettingsModel::updateSecondPiste()
{
    m_secondTrackMenu = EncodeRules::secondTrackMenu(m_source.audioMenu, m_s.audioTrack);
    if (!m_secondTrackMenu.contains(m_s.secondTrackTitle))
        m_s.secondTrackTitle = m_secondTrackMenu.value(0);
}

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

void EncodeSettingsModel::setSubtitleProcess(EncodeSettings::Subtitles process)
{
    if (!m_source.loaded()) {
        emit beepRequested();
        process = EncodeSettings::Subtitles::None;
    }
    const bool dvdTrack = m_source.isDvd() && realSubtitleTrack();
    switch (process) {
    case EncodeSettings::Subtitles::None:
        m_dvdSubOptions = m_srtOptions = false;
        m_s.subtitlesFromSrt = false;
        break;
    case EncodeSettings::Subtitles::Burn:
        m_dvdSubOptions = dvdTrack;
        m_srtOptions = !dvdTrack;
        m_s.subtitlesFromSrt = !dvdTrack;
        break;
    case EncodeSettings::Subtitles::Extract:
        if (!dvdTrack) {
            emit beepRequested();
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
    if (!(m_source.isDvd() && realSubtitleTrack()))
        return;
    m_s.subtitlesFromSrt = false;
    m_dvdSubOptions = true;
    m_srtOptions = false;
    emit settingsChanged();
}

void EncodeSettingsModel::fromSrtSub()
{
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

bool EncodeSettingsModel::valideChapter(int first, int last)
{
    if (last < first || first < 1 || last > m_source.chapterCount) {
        emit beepRequested();
        return false;
    }
    m_s.what = EncodeSettings::What::Chapters;
    m_s.firstChapter = first;
    m_s.lastChapter = last;
    updateVideoBitrate();
    return true;
}

bool EncodeSettingsModel::valideTime(int hours, int minutes, int seconds)
{
    const qint64 t = qint64(hours) * 3600 + minutes * 60 + seconds;
    if (!m_source.durationKnown() || !EncodeRules::validTime(t, m_source.durationSeconds())) {
        emit beepRequested();
        return false;
    }
    m_s.what = EncodeSettings::What::Time;
    m_s.timeSeconds = t;
    updateVideoBitrate();
    return true;
}

QString EncodeSettingsModel::rangeLength() const
{
    return TextHelpers::secondsToTimeText(EncodeRules::lengthToEncode(m_s, m_source));
}
