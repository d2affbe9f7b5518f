#pragma once

#include "tools/TheToolsControl.h"
#include "tools/ui/ToolsPanelHost.h"

#include <QSize>
#include <QWidget>
#include <functional>

class QPushButton;

// One tool of the tools window: its form, the files it takes by dialog, drop or finder, and the
// task it queues through the tools model. What the panels share is the window's, through the
// host.
class ToolsPanel : public QWidget
{
    Q_OBJECT
public:
    ToolsPanel(TheToolsControl& tools, ToolsPanelHost& host, QWidget* parent = nullptr);

    // What the form asked before its lists were filled: the window keeps it as the panel's size.
    QSize formSize() const { return m_formSize; }

    // Files dropped on the panel, or handed to it by the window: by default the first one, when
    // it is a file, goes to dropFile, then the folders are shown anew.
    virtual void dropFiles(const QStringList& paths);
    // Whether a file opened from the finder is of the kind this panel takes.
    virtual bool takesFoundFile(const QString& path) const;
    // The panel comes to the front.
    virtual void showing() {}
    // The tools model's state shown anew: after a task is queued, it forgot what the task took.
    virtual void refresh() {}
    // The panel's chosen files and destination, as the tools model holds them now.
    virtual void refreshFolders() {}

protected:
    // The form is set up: its keys become texts, its size is taken before the lists fill it.
    void formReady();
    // The one file dropped: a panel that does not take it leaves it to this beep.
    virtual void dropFile(const QString& path);
    // Files dropped on `area` (the panel, or a list's viewport) come to dropFiles.
    void takeDropsOn(QWidget* area);
    // A button that asks for one file (starting where the setting says, when there is one), or
    // for a folder; either way the panels then show their files and folders anew.
    void chooseFileWith(QPushButton* button, const char* kindKey, const QStringList& extensions,
                        const QString& settingKey, std::function<void(const QString&)> take);
    void chooseFolderWith(QPushButton* button, std::function<QString()> current,
                          std::function<void(const QString&)> take);
    // A finder button: the host's finder looks for this panel's kinds of file.
    void searchWith(QPushButton* button, int finderButton);

    bool eventFilter(QObject* watched, QEvent* event) override;

    TheToolsControl& m_tools;
    ToolsPanelHost& m_host;

private:
    QSize m_formSize;
};
