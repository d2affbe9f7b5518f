#pragma once

#include <QDialog>

class CropOverlay;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class ReencodeCrop;

// The crop window of the re-encode sheet: the film's picture at the slider's second with the four
// crop lines, the margins typed or detected, the preview, and whether the target size follows the
// crop. Apply keeps the margins; Cancel puts them back to 0.
class ReencodeCropWindow : public QDialog
{
    Q_OBJECT
public:
    ReencodeCropWindow(ReencodeCrop& crop, QWidget* parent);
    ~ReencodeCropWindow() override;

    bool adaptSize() const;
    QSpinBox* field(const char* name) const;
    CropOverlay* overlay() const { return m_overlay; }
    QSlider* slider() const { return m_slider; }

    void browse(int second);
    void detect();

signals:
    void previewRequested();

private:
    void takeMargins();
    void showMargins();
    void setBusy(bool busy);

    ReencodeCrop& m_crop;
    CropOverlay* m_overlay = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_detect = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_play = nullptr;
    QCheckBox* m_adapt = nullptr;
    QPushButton* m_apply = nullptr;
};
