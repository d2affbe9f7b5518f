#pragma once

#include "tools/ui/ToolsPanel.h"

class QLineEdit;
class QListWidget;

// What the two joining panels (AVI films, DVD VOB files) share: a list of files to add, remove
// and sort, the joined file's name, and Create.
class JoinPanel : public ToolsPanel
{
    Q_OBJECT
public:
    void dropFiles(const QStringList& paths) override;
    void refresh() override;
    void refreshFolders() override;

protected:
    struct Controls
    {
        QListWidget* list;
        QPushButton* add;
        QPushButton* remove;
        QPushButton* sort;
        QPushButton* destination;
        QLineEdit* output;
        QPushButton* create;
    };
    JoinPanel(bool vob, TheToolsControl& tools, ToolsPanelHost& host, QWidget* parent);
    void bind(const Controls& controls);
    // The task that Create asks for, with the panel's choices.
    virtual TheToolsControl::Result createTask() = 0;

private:
    const bool m_vob;
    Controls m_controls{};
};
