#pragma once

#include "tools/ui/ToolsPanel.h"

#include <memory>

namespace Ui {
class CutPanel;
}
class QDialog;

// Cutting a film in two: at a time (the middle, a point picked in a preview, a typed time) or at
// a size, into a chosen folder.
class CutPanel : public ToolsPanel
{
    Q_OBJECT
public:
    CutPanel(TheToolsControl& tools, ToolsPanelHost& host, QWidget* parent = nullptr);
    ~CutPanel() override;
    Ui::CutPanel& form() { return *m_form; }

    // The cut point's action choice (1 middle, 2 preview sheet, 3 typed time).
    QDialog* cutPointAction(int item);

    bool takesFoundFile(const QString& path) const override;
    void refresh() override;
    void refreshFolders() override;

protected:
    void dropFile(const QString& path) override;

private:
    void fillSizePresets();
    void onPresetActivated(int item);
    QDialog* openPreviewSheet();
    QDialog* openTimeSheet();

    std::unique_ptr<Ui::CutPanel> m_form;
};
