#pragma once

#include "analysis/EncodeRules.h"
#include "analysis/EncodeSettings.h"

#include <QObject>
#include <QStringList>

// The settings of the main window as a model: each edit applies the rules that keep the choices
// consistent (bitrate from the size, picture size from the bitrate and the aspect, audio,
// subtitle and range rules) and says what changed. The window binds its controls to it; the
// headless front end fills it from options.
class EncodeSettingsModel : public QObject
{
    Q_OBJECT
public:
    explicit EncodeSettingsModel(QObject* parent = nullptr);

    const EncodeSettings& settings() const { return m_s; }
    const SourceDescription& source() const { return m_source; }

    // After an analysis (or a reset, with an empty description): the whole title, the audio
    // controls refreshed, bitrate and size recomputed.
    void setSource(const SourceDescription& source);

    // Video
    void setVideoCodec(int index); // remembered in the settings store
    void setQuality(int index);
    void setPasses(int index);
    void setSizeCheck(bool on);
    void setTargetSize(int megabytes);
    void changeBitrate(int kbits); // typed by hand
    void setAspect(int index);
    void setWidth(int width);
    void setHeight(int height); // the free ratio only
    void setAdapt(bool on);
    void setCrop(int left, int right, int top, int bottom); // margins made even
    void validCrop(int left, int right, int top, int bottom);
    void cancelCrop();
    void activeMano(); // "dimensionManuelle"
    void activeAuto(); // "dimensionAudo"

    // Audio
    void setAudioProcess(EncodeSettings::Audio process);
    void setAudioTrack(int index);
    void setSecondTrack(bool on);
    void setSecondTrackIndex(int index);
    void setAudioBitrate(int kbits);

    // Subtitles
    void setSubtitleProcess(EncodeSettings::Subtitles process);
    void fromSourceSub();
    void fromSrtSub();
    void setSubtitleTrack(int index);

    // What to encode
    void chooseWhole();
    bool valideChapter(int first, int last);              // false (a beep) when last < first
    bool valideTime(int hours, int minutes, int seconds); // false (a beep) unless 0 < T < duration

    // What the window shows
    bool lowBitrateWarning() const { return EncodeRules::lowBitrate(m_s.videoDeb); }
    QStringList aspectMenu() const { return m_aspectMenu; }
    bool widthEditable() const { return m_widthEditable; }
    bool heightEditable() const { return m_widthEditable && m_s.ratioIndex == 3; }
    QStringList secondTrackMenu() const { return m_secondTrackMenu; }
    bool secondTrackMenuEnabled() const { return m_s.secondTrack; }
    bool audioSettingsEnabled() const { return m_s.audio == EncodeSettings::Audio::Encode; }
    bool perChapterEnabled() const { return audioSettingsEnabled() && m_source.isDvd(); }
    bool dvdSubtitleOptionsEnabled() const { return m_dvdSubOptions; }
    bool srtOptionsEnabled() const { return m_srtOptions; }
    QString rangeLength() const; // "hh:mm:ss" of what is to be encoded

signals:
    void settingsChanged();
    void beepRequested();
    // "TevanorControl46" with "TevanorControl47" formatted with the target size.
    void copyAudioAlertRequested(int targetMb);

private:
    void updateVideoBitrate();
    void calcDim(bool fromControl);
    void autoDimensionCalc();
    void adaptIfNeeded();
    void updateSecondPiste();
    bool realSubtitleTrack() const;

    EncodeSettings m_s;
    SourceDescription m_source;
    QStringList m_aspectMenu;
    QStringList m_secondTrackMenu;
    bool m_widthEditable = false;
    bool m_dvdSubOptions = false;
    bool m_srtOptions = false;
};
