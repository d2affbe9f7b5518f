#pragma once

#include "tools/TheToolsControl.h"
#include "tools/Workshop.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class ReencodeCrop;
class ToolsPanelHost;

// The re-encoding of the workshop's whole film: bitrate from a size or typed, codec, passes,
// picture size, black bands or a crop, deinterlacing, burnt SRT, and the sound. Closed, it is
// gone; while open, the window waits for it.
class ReencodeSheet : public QDialog
{
    Q_OBJECT
public:
    ReencodeSheet(const ::Workshop::File& file, TheToolsControl& tools, ToolsPanelHost& host,
                  QWidget* parent);

signals:
    // The task asked of the tools model, queued or refused with a reason (a bare beep keeps the
    // sheet open and says nothing).
    void taskAsked(const TheToolsControl::Result& result);

private:
    void addBitrateRows(QFormLayout* form);
    void addPictureRows(QFormLayout* form);
    void addSubtitleRows(QFormLayout* form);
    void addSoundRows(QFormLayout* form);
    // The bitrate follows the size, and the sound's choices the way it is kept.
    void refresh();
    int soundKbps() const;
    void showSubtitles(const QString& file);
    void onSubtitlesClicked(bool ticked);
    void showCrop();
    // Crop and black bands exclude each other: the user is told that the crop wins.
    void cropOrBands(QWidget* over);
    TheToolsControl::Reencode choices() const;
    // From the crop window, the size adapted to the crop when it is to be.
    void preview(bool adapted);
    void onCrop();
    void onConfirm();

    TheToolsControl& m_tools;
    ToolsPanelHost& m_host;
    const ::Workshop::File m_file;
    const int m_tracks;
    ReencodeCrop* m_crop = nullptr;
    QCheckBox* m_bySize = nullptr;
    QSpinBox* m_size = nullptr;
    QSpinBox* m_bitrate = nullptr;
    QLabel* m_lowRate = nullptr;
    QComboBox* m_codec = nullptr;
    QComboBox* m_passes = nullptr;
    QSpinBox* m_width = nullptr;
    QSpinBox* m_height = nullptr;
    QPushButton* m_keepRatio = nullptr;
    QSpinBox* m_bands = nullptr;
    QLabel* m_cropSummary = nullptr;
    QPushButton* m_cropButton = nullptr;
    QPushButton* m_previewButton = nullptr;
    QCheckBox* m_deinterlace = nullptr;
    QCheckBox* m_srtCheck = nullptr;
    QLabel* m_srtPath = nullptr;
    QSpinBox* m_subPos = nullptr;
    QComboBox* m_encSub = nullptr;
    QComboBox* m_audio = nullptr;
    QComboBox* m_track = nullptr;
    QComboBox* m_audioRate = nullptr;
    QComboBox* m_channels = nullptr;
    QComboBox* m_gain = nullptr;
};
