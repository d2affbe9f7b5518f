#pragma once

#include "tools/TheToolsControl.h"
#include "tools/ui/CutPanel.h"
#include "tools/ui/SubtitlesPanel.h"
#include "tools/ui/ToolsPanelHost.h"
#include "tools/ui/WorkshopPanel.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <memory>

namespace Ui {
class ToolsPanels;
class ToolsWindow;
} // namespace Ui
class QDialog;
class QToolBar;
class FinderWindow;
class ToolsPanel;

// The tools window: ten tools behind a toolbar and a page of large buttons, each panel taking its
// files by dialog or drop and queuing its task through the tools model. Closing it brings the
// main window back.
class ToolsWindow : public QMainWindow, private ToolsPanelHost
{
    Q_OBJECT
public:
    explicit ToolsWindow(TheToolsControl& tools, QWidget* parent = nullptr);
    ~ToolsWindow() override;

    enum Panel
    {
        AllTools,
        Cut,
        JoinAvi,
        Repair,
        JoinVob,
        Sound,
        AddTrack,
        Workshop,
        Ogm,
        Subtitles
    };
    // Shows a panel; the same panel again changes nothing.
    void showPanel(int panel);
    int currentPanel() const;
    // Every panel's form under one name, for what looks at the window as a whole.
    Ui::ToolsPanels& panels() { return *m_panels; }
    QToolBar* mainToolbar() const { return m_toolBar; }
    TheToolsControl& tools() { return m_tools; }
    SubtitleControl& subtitles() { return m_subtitles->subtitles(); }
    ::Workshop& workshop() { return m_workshop->workshop(); }
    // The workshop's sheets (see WorkshopPanel).
    QDialog* openWorkshopDetails() { return m_workshop->openDetails(); }
    QDialog* openReencAudioSheet() { return m_workshop->openReencAudioSheet(); }
    QDialog* openExtractAudioSheet() { return m_workshop->openExtractAudioSheet(); }
    QDialog* openReencodeSheet() { return m_workshop->openReencodeSheet(); }

    using Ask = ToolsPanelHost::Ask;
    using Chooser = ToolsPanelHost::Chooser;
    void setChooser(Chooser chooser) { m_choose = std::move(chooser); }

    // What a drop on a panel does, callable as it is.
    void dropFiles(int panel, const QStringList& paths);
    // The cut point's action choice (see CutPanel).
    QDialog* cutPointAction(int item) { return m_cut->cutPointAction(item); }
    QMessageBox* lastAlert() const { return m_alert; }

    // The media file finder: made at its first search, hidden whenever the panel changes.
    FinderWindow* finderWindow();
    void searchMedia(int button) override;
    // A file opened from the finder goes to the panel shown when that panel takes its kind of
    // file (with the finder's sound); any other is refused with a beep.
    bool openFoundFile(const QString& path);

signals:
    // The subtitle editor's download: the application's one update window serves it.
    void updateDownloadRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolBar();
    void buildPanels();
    // The panel at a place of the stack; none for the page of all tools.
    ToolsPanel* panelAt(int panel) const;

    void choose(Ask kind, const QString& filter, const QString& start,
                std::function<void(const QStringList&)> done) override;
    QMessageBox* alert(const QString& objectName, const QString& text, const QString& informative,
                       QWidget* over = nullptr) override;
    void afterCreate(const TheToolsControl::Result& result) override;
    void refreshFolders() override;

    TheToolsControl& m_tools;
    std::unique_ptr<Ui::ToolsWindow> m_form;
    std::unique_ptr<Ui::ToolsPanels> m_panels;
    QList<ToolsPanel*> m_panelList; // in the stack's order, after the page of all tools
    CutPanel* m_cut = nullptr;
    WorkshopPanel* m_workshop = nullptr;
    SubtitlesPanel* m_subtitles = nullptr;
    QToolBar* m_toolBar = nullptr;
    QList<QSize> m_panelSizes;
    Chooser m_choose;
    QPointer<QMessageBox> m_alert;
    QPointer<FinderWindow> m_finder;
    bool m_sized = false;
    bool m_quitting = false;
};
