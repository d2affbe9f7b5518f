#pragma once

#include "tools/SubtitleControl.h"
#include "tools/ui/ToolsPanel.h"

#include <memory>

namespace Ui {
class SubtitlesPanel;
}

// The subtitle editor (its versions, its launch, its download) and SRT files converted to the
// other subtitle formats.
class SubtitlesPanel : public ToolsPanel
{
    Q_OBJECT
public:
    SubtitlesPanel(TheToolsControl& tools, ToolsPanelHost& host, QWidget* parent = nullptr);
    ~SubtitlesPanel() override;
    Ui::SubtitlesPanel& form() { return *m_form; }
    SubtitleControl& subtitles() { return m_subtitles; }

    // The editor may have come or gone since the panel was last shown.
    void showing() override;

signals:
    // The subtitle editor's download: the application's one update window serves it.
    void updateDownloadRequested();

protected:
    void dropFile(const QString& path) override;

private:
    void refreshSubtitles();
    void onConvert();
    void onConversionFinished(bool succeeded);

    std::unique_ptr<Ui::SubtitlesPanel> m_form;
    // Last, so that it goes first, while the form that it may still report to is there.
    SubtitleControl m_subtitles;
};
