#pragma once

#include "tools/ui/JoinPanel.h"

#include <memory>

namespace Ui {
class JoinVobPanel;
}

// A DVD's VOB files joined into one MPEG file, the parts deleted or kept.
class JoinVobPanel : public JoinPanel
{
    Q_OBJECT
public:
    JoinVobPanel(TheToolsControl& tools, ToolsPanelHost& host, QWidget* parent = nullptr);
    ~JoinVobPanel() override;
    Ui::JoinVobPanel& form() { return *m_form; }

protected:
    TheToolsControl::Result createTask() override;

private:
    std::unique_ptr<Ui::JoinVobPanel> m_form;
};
