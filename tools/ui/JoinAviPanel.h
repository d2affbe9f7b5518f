#pragma once

#include "tools/ui/JoinPanel.h"

#include <memory>

namespace Ui {
class JoinAviPanel;
}

// AVI films joined into one: rebuilt (from any source) or quickly (pieces of one encode), the
// parts deleted or kept.
class JoinAviPanel : public JoinPanel
{
    Q_OBJECT
public:
    JoinAviPanel(TheToolsControl& tools, ToolsPanelHost& host, QWidget* parent = nullptr);
    ~JoinAviPanel() override;
    Ui::JoinAviPanel& form() { return *m_form; }

    bool takesFoundFile(const QString& path) const override;

protected:
    TheToolsControl::Result createTask() override;

private:
    std::unique_ptr<Ui::JoinAviPanel> m_form;
};
