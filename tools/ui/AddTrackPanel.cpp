/*
 * Connects the form that adds a sound to an AVI with the tools model. Chosen and dropped files go
 * straight into the model, refreshFolders() reads them back for display, and the panel keeps no
 * copy of its own.
 */
#include "tools/ui/AddTrackPanel.h"

#include "foundation/SettingsKeys.h"
#include "tools/ui/ToolsUi.h"
#include "ui_AddTrackPanel.h"

AddTrackPanel::AddTrackPanel(TheToolsControl& tools, ToolsPanelHost& host, QWidget* parent)
    : ToolsPanel(tools, host, parent), m_form(std::make_unique<Ui::AddTrackPanel>())
{
    Ui::AddTrackPanel& p = *m_form;
    // Creates the widgets, so it must come before any use of the form's buttons below.
    p.setupUi(this);
    formReady();
    takeDropsOn(this);
    chooseFileWith(p.chooseMuxVideo, "ToolsWindow51", {QStringLiteral("avi")}, SettingsKeys::vMux,
                   [this](const QString& f) { m_tools.setMuxVideo(f); });
    chooseFileWith(p.chooseMuxAudio, "ToolsWindow53",
                   {QStringLiteral("ac3"), QStringLiteral("mp3")}, SettingsKeys::aMux,
                   [this](const QString& f) { m_tools.setMuxAudio(f); });
    chooseFolderWith(
        p.muxDestChoose, [this] { return m_tools.muxFolder(); },
        [this](const QString& f) { m_tools.setMuxFolder(f); });
    // The result goes to the host whether or not a task was queued.
    connect(p.createMux, &QPushButton::clicked, this,
            [this] { m_host.afterCreate(m_tools.createMuxTask()); });
}

// Defined here, where the form's class is complete, as the unique_ptr needs that to delete it.
AddTrackPanel::~AddTrackPanel() = default;

void AddTrackPanel::refreshFolders()
{
    ToolsUi::showFolder(m_form->muxDestField, m_tools.muxFolder());
    ToolsUi::showFileName(m_form->videoMuxField, m_tools.muxVideo());
    ToolsUi::showFileName(m_form->audioMuxField, m_tools.muxAudio());
}

void AddTrackPanel::dropFile(const QString& path)
{
    // The AVI goes to the video, a sound to the track to add (the tools model beeps at a file it
    // does not take).
    if (TheToolsControl::accepts(TheToolsControl::Panel::MuxVideo, path))
        m_tools.setMuxVideo(path);
    else
        m_tools.setMuxAudio(path);
}
