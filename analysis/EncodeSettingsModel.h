#pragma once

#include "analysis/EncodeRules.h"
#include "analysis/EncodeSettings.h"

#include <QObject>
#include <QStringList>

// The settings of the main window as a model: each edit applies the rules that keep the choices
// consistent (bitrate from the size, picture size from the bitrate and the aspect, audio,
// subtitle and range rules) and says what changed. The window binds its controls to it; the
// headless front end makes the same edits from its options, so a rule lives here only.
//
// An edit that is refused beeps and leaves its reason in refusal(): the window shows it, the
// front end prints it. Values that end on a command line (frame rate, FourCC, margins, files)
// are checked here, as they are typed.
class EncodeSettingsModel : public QObject
{
    Q_OBJECT
public:
    explicit EncodeSettingsModel(QObject* parent = nullptr);

    // The items of the window's menus whose titles become record values.
    static QStringList audioBitrateMenu(); // kbit/s
    static QStringList gainMenu();         // by index: the value is the index
    static QStringList fourccMenu();
    static QStringList framerateMenu(); // the items of an editable box

    // The headless front end makes its choices without changing the ones the windows remember.
    void setRemembersChoices(bool on) { m_remembers = on; }

    const EncodeSettings& settings() const { return m_s; }
    const SourceDescription& source() const { return m_source; }

    // After an analysis (or a reset, with an empty description): the whole title, the audio
    // controls refreshed, bitrate and size recomputed.
    void setSource(const SourceDescription& source);
    // The source's duration typed by the user ("hh:mm:ss"): the bitrate follows, nothing else
    // is reset.
    void setSourceDuration(const QString& duree);
    // No source any more: besides what setSource() resets, the choices made for the source that
    // went (audio processing, cut in two, recap, adapted size, forced frame rate) go back to
    // their defaults.
    void resetSource();

    // Video
    // The reason of the last refused edit; empty after an edit that was accepted.
    QString refusal() const { return m_refusal; }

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
    // Margins made even; false (refused, nothing changed) when they leave no picture.
    bool setCrop(int left, int right, int top, int bottom);
    // The margins as the crop sheet shows them while they are edited: the picture size waits
    // for OK, so that a manual width is reduced once and a Cancel finds it as it was.
    bool markCrop(int left, int right, int top, int bottom);
    bool validCrop(int left, int right, int top, int bottom);
    void cancelCrop();
    void activeMano(); // "dimensionManuelle"
    void activeAuto(); // "dimensionAudo"
    void setDeinterlace(bool on);
    void setDenoise(bool on);
    void setSharpen(bool on, double strength = 1.5);
    bool setFramerate(bool on, const QString& rate = {}); // 1 to 240 frames per second
    bool setFourcc(bool on, const QString& code = {});    // four printable characters
    void setCutInTwo(bool on);
    void setRecap(bool on);
    void setKeepSource(bool on);
    bool setTwoHalves(bool on); // the whole title of a disc with chapters only
    void setAngle(int index);   // the camera angle menu
    // The film's path without its extension; refused when its folder cannot be written to.
    bool setDestination(const QString& path);

    // Audio
    void setAudioProcess(EncodeSettings::Audio process);
    void setAudioTrack(int index);
    void setSecondTrack(bool on);
    void setSecondTrackIndex(int index);
    void setAudioBitrate(int kbits);
    void setAudioCodec(int index); // MP3, AC3
    void setChannels(int index);
    void setBitrateMode(int index); // constant, average
    void setGain(int gain);
    void setEachChapter(bool on); // an audio job: one file per chapter, DVD only

    // Subtitles
    void setSubtitleProcess(EncodeSettings::Subtitles process);
    void fromSourceSub();
    void fromSrtSub();
    void setSubtitleTrack(int index);
    void setForceOnly(bool on);
    void setSmooth(bool on);
    bool setPalette(const QString& ifoFile); // an ".ifo" file
    bool setSrtFile(const QString& srtFile); // an ".srt" file, remembered for the next time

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
    bool twoHalvesOffered() const;
    // Tasks the queue runs at once: the setting, unless a run of the front end says otherwise.
    int simultaneousTasks() const;
    void setSimultaneousTasks(int count) { m_simultaneousTasks = count; }
    // The messages of the checks before a job; empty when it may be created.
    QString readyToEncode() const { return EncodeRules::readyToEncode(m_s, m_source); }

signals:
    void settingsChanged();
    void beepRequested();
    void refused(const QString& reason);
    // "TevanorControl46" with "TevanorControl47" formatted with the target size.
    void copyAudioAlertRequested(int targetMb);

private:
    bool refuse(const QString& reason);
    void accept();
    void updateVideoBitrate();
    void calcDim(bool fromControl);
    void autoDimensionCalc();
    void adaptIfNeeded();
    void updateSecondPiste();
    bool realSubtitleTrack() const;

    EncodeSettings m_s;
    int m_simultaneousTasks = 0; // 0: the setting says
    SourceDescription m_source;
    QStringList m_aspectMenu;
    QStringList m_secondTrackMenu;
    bool m_widthEditable = false;
    bool m_dvdSubOptions = false;
    bool m_srtOptions = false;
    QString m_refusal;
    bool m_remembers = true;
};
