#pragma once

#include "tools/Workshop.h"
#include "tools/ui/ToolsPanel.h"

#include <memory>

namespace Ui {
class WorkshopPanel;
}
class QDialog;

// One film at a time (AVI, MPEG, QuickTime): what it holds, its FourCC changed in place, and the
// tasks of its sheets (rebuild, the video alone, the sound re-encoded or copied out, the whole
// film re-encoded).
class WorkshopPanel : public ToolsPanel
{
    Q_OBJECT
public:
    WorkshopPanel(TheToolsControl& tools, ToolsPanelHost& host, QWidget* parent = nullptr);
    ~WorkshopPanel() override;
    Ui::WorkshopPanel& form() { return *m_form; }
    ::Workshop& workshop() { return m_workshop; }

    // The details sheet of the file (a beep and nothing without one).
    QDialog* openDetails();
    // The sound's sheets: re-encode it, or copy a track out (a beep and an alert for a film
    // without sound).
    QDialog* openReencAudioSheet();
    QDialog* openExtractAudioSheet();
    // The re-encoding of the whole film.
    QDialog* openReencodeSheet();

    bool takesFoundFile(const QString& path) const override;

protected:
    void dropFile(const QString& path) override;

private:
    void refreshWorkshop();
    QDialog* openSoundSheet(bool extract);
    // A task asked from a sheet: the sheet closes, the result is told, and a queued task leaves
    // the panel ready for the next film.
    void afterSheetTask(QDialog* sheet, const TheToolsControl::Result& result);
    bool fileReady() const;

    std::unique_ptr<Ui::WorkshopPanel> m_form;
    // Last, so that it goes first, while the form that it may still report to is there.
    ::Workshop m_workshop;
};
