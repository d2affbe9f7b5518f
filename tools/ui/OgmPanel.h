#pragma once

#include "tools/ui/ToolsPanel.h"

#include <memory>

namespace Ui {
class OgmPanel;
}

// An OGM film split into its video, sound and subtitles, into a chosen folder.
class OgmPanel : public ToolsPanel
{
    Q_OBJECT
public:
    OgmPanel(TheToolsControl& tools, ToolsPanelHost& host, QWidget* parent = nullptr);
    ~OgmPanel() override;
    Ui::OgmPanel& form() { return *m_form; }

    void refreshFolders() override;

protected:
    void dropFile(const QString& path) override;

private:
    void onCreate();

    std::unique_ptr<Ui::OgmPanel> m_form;
};
