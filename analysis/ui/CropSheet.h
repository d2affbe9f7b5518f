#pragma once

#include "analysis/CropEditor.h"

#include <QDialog>
#include <memory>
#include <optional>

namespace Ui {
class CropSheet;
}
class EncodeSettingsModel;

// The crop sheet: the source's picture at half size with the crop lines, the four margins (kept
// even, taken over by the settings as they are typed), the slider through the film, the
// automatic detection and its stop, the lines' colour and width.
class CropSheet : public QDialog
{
    Q_OBJECT
public:
    CropSheet(EncodeSettingsModel& model, const QByteArray& still, QWidget* parent);
    ~CropSheet() override;
    Ui::CropSheet& form() { return *m_form; }
    CropEditor& editor() { return m_editor; }

    void detect();
    void browse(int percent);

    // Closed while the player runs (Esc, the close button, OK or Cancel): the player is stopped
    // and the sheet closes once it has ended, never under the running detection.
    void done(int result) override;
    // The preview its play button started runs: its Stop stops it too.
    void setPlaying(bool playing);

signals:
    void previewRequested(int percent); // the play button
    void stopPlayingRequested();        // the Stop button while the preview plays
    void busyChanged(bool busy);        // detecting, or taking a still

private:
    void takeMargins();
    void showMargins();
    void setBusy(bool busy);

    EncodeSettingsModel& m_model;
    std::unique_ptr<Ui::CropSheet> m_form;
    CropEditor m_editor;
    QPixmap m_still;
    std::optional<int> m_closing; // the result a close asked for while busy
    bool m_playing = false;
};
