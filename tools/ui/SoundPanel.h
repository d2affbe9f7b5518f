#pragma once

#include "tools/ui/ToolsPanel.h"

#include <memory>

namespace Ui {
class SoundPanel;
}

// A sound file converted to MP3 or AC3, its bitrate, rate and channels chosen.
class SoundPanel : public ToolsPanel
{
    Q_OBJECT
public:
    SoundPanel(TheToolsControl& tools, ToolsPanelHost& host, QWidget* parent = nullptr);
    ~SoundPanel() override;
    Ui::SoundPanel& form() { return *m_form; }

    bool takesFoundFile(const QString& path) const override;
    void refresh() override;
    void refreshFolders() override;

protected:
    void dropFile(const QString& path) override;

private:
    // MP3 stops at 320 kbit/s; AC3 goes further but has no rate below 32 kHz.
    void fillRates();

    std::unique_ptr<Ui::SoundPanel> m_form;
};
