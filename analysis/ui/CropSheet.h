#pragma once

#include "analysis/CropEditor.h"

#include <QDialog>
#include <memory>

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

signals:
    void previewRequested(int percent); // the play button
    void busyChanged(bool busy);        // detecting, or taking a still

private:
    void takeMargins();
    void showMargins();
    void setBusy(bool busy);

    EncodeSettingsModel& m_model;
    std::unique_ptr<Ui::CropSheet> m_form;
    CropEditor m_editor;
    QPixmap m_still;
};
