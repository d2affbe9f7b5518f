#pragma once

#include "tools/ui/ToolsPanel.h"

#include <memory>

namespace Ui {
class AddTrackPanel;
}

// A sound track (AC3, MP3) added to an AVI film, into a chosen folder.
class AddTrackPanel : public ToolsPanel
{
    Q_OBJECT
public:
    AddTrackPanel(TheToolsControl& tools, ToolsPanelHost& host, QWidget* parent = nullptr);
    ~AddTrackPanel() override;
    Ui::AddTrackPanel& form() { return *m_form; }

    void refreshFolders() override;

protected:
    void dropFile(const QString& path) override;

private:
    std::unique_ptr<Ui::AddTrackPanel> m_form;
};
