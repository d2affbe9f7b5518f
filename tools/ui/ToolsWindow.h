#pragma once

#include "tools/SubtitleControl.h"
#include "tools/TheToolsControl.h"
#include "tools/Workshop.h"
#include "tools/ui/ToolsPanelHost.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <memory>

namespace Ui {
class ToolsPanels;
}
class QDialog;
class QLabel;
class QListWidget;

class QToolBar;
class QSlider;
class FinderWindow;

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
    Ui::ToolsPanels& panels() { return *m_panels; }
    QToolBar* mainToolbar() const { return m_toolBar; }
    TheToolsControl& tools() { return m_tools; }
    SubtitleControl& subtitles() { return m_subtitles; }
    ::Workshop& workshop() { return m_workshop; }
    // The details sheet of the workshop's file (a beep and nothing without one).
    QDialog* openWorkshopDetails();
    // The sheets of the workshop's sound: re-encode it, or copy a track out (a beep and an alert
    // for a film without sound).
    QDialog* openReencAudioSheet();
    QDialog* openExtractAudioSheet();
    // The re-encoding of the whole film: bitrate from a size or typed, codec, passes, picture
    // size, bands, deinterlacing, burnt SRT, and the sound.
    QDialog* openReencodeSheet();

    using Ask = ToolsPanelHost::Ask;
    using Chooser = ToolsPanelHost::Chooser;
    void setChooser(Chooser chooser) { m_choose = std::move(chooser); }

    // What a drop on a panel does, callable as it is.
    void dropFiles(int panel, const QStringList& paths);
    // The cut point's action choice (1 middle, 2 preview sheet, 3 typed time).
    QDialog* cutPointAction(int item);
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
    void bindPanels();
    void bindCut();
    void bindJoin(bool vob);
    void bindOthers();
    void bindSubtitles();
    void bindWorkshop();
    void refreshWorkshop();
    QDialog* workshopSoundSheet(bool extract);
    // A task queued from a workshop sheet: the sheet closes, the result is told.
    void afterWorkshopTask(QDialog* sheet, const TheToolsControl::Result& result);
    void refreshSubtitles();
    void convertSubtitles();
    void refreshCut();
    void refreshSound();
    void refreshJoin(bool vob);
    void refreshFolders() override;
    void choose(Ask kind, const QString& filter, const QString& start,
                std::function<void(const QStringList&)> done) override;
    void afterCreate(const TheToolsControl::Result& result) override;
    QMessageBox* alert(const QString& objectName, const QString& text, const QString& informative,
                       QWidget* over = nullptr) override;
    QDialog* openPreviewSheet();
    QDialog* openTimeSheet();
    static void showFileIcon(QLabel* view, const QString& path);

    TheToolsControl& m_tools;
    SubtitleControl m_subtitles;
    ::Workshop m_workshop;
    std::unique_ptr<Ui::ToolsPanels> m_panels;
    QToolBar* m_toolBar = nullptr;
    QList<QSize> m_panelSizes;
    Chooser m_choose;
    QPointer<QMessageBox> m_alert;
    QPointer<FinderWindow> m_finder;
    bool m_sized = false;
    bool m_quitting = false;
};
