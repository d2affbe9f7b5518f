#pragma once

#include "tools/ui/ToolsPanel.h"

#include <memory>

namespace Ui {
class RepairPanel;
}

// A damaged AVI film whose index is rebuilt, into a chosen folder.
class RepairPanel : public ToolsPanel
{
    Q_OBJECT
public:
    RepairPanel(TheToolsControl& tools, ToolsPanelHost& host, QWidget* parent = nullptr);
    ~RepairPanel() override;
    Ui::RepairPanel& form() { return *m_form; }

    bool takesFoundFile(const QString& path) const override;
    void refreshFolders() override;

protected:
    void dropFile(const QString& path) override;

private:
    std::unique_ptr<Ui::RepairPanel> m_form;
};
