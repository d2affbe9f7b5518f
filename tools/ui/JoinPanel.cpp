/*
 * Runs the list, the destination and the Create button for both kinds of join, with m_vob choosing
 * the model's list, the file filter and the start folder. The list widget only mirrors the model:
 * buttons and drops change the model, and its joinListChanged signal calls refresh.
 */
#include "tools/ui/JoinPanel.h"

#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "tools/ui/ToolsUi.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

JoinPanel::JoinPanel(bool vob, TheToolsControl& tools, ToolsPanelHost& host, QWidget* parent)
    : ToolsPanel(tools, host, parent), m_vob(vob)
{}

// To be called once, after the form's widgets exist; refresh and refreshFolders use the stored
// pointers and need it first.
void JoinPanel::bind(const Controls& controls)
{
    m_controls = controls;
    // Item views receive drops on their viewport, not on the outer widget.
    takeDropsOn(controls.list->viewport());
    connect(controls.add, &QPushButton::clicked, this, [this] {
        const QString start =
            Settings::string(m_vob ? SettingsKeys::addedToJoin2 : SettingsKeys::addedToJoin);
        m_host.choose(ToolsPanelHost::Ask::Files,
                      m_vob ? ToolsUi::fileFilter("ToolsWindow52", {QStringLiteral("vob")})
                            : ToolsUi::fileFilter("ToolsWindow51", {QStringLiteral("avi")}),
                      start, [this](const QStringList& files) {
                          if (!files.isEmpty())
                              m_tools.addToJoin(m_vob, files);
                      });
    });
    connect(controls.remove, &QPushButton::clicked, this, [this] {
        QListWidget* list = m_controls.list;
        // A row can stay current without being selected, so both are checked; -1 tells the model
        // that no row is chosen.
        m_tools.removeFromJoin(m_vob, list->currentItem() && list->currentItem()->isSelected()
                                          ? list->currentRow()
                                          : -1);
    });
    connect(controls.sort, &QPushButton::clicked, this, [this] { m_tools.sortJoin(m_vob); });
    connect(controls.destination, &QPushButton::clicked, this, [this] {
        m_host.choose(ToolsPanelHost::Ask::SaveFile, {}, m_tools.joinOutput(m_vob),
                      [this](const QStringList& files) {
                          if (!files.isEmpty())
                              m_tools.setJoinOutput(m_vob, files.first());
                          m_host.refreshFolders();
                      });
    });
    connect(controls.create, &QPushButton::clicked, this,
            [this] { m_host.afterCreate(createTask()); });
    connect(&m_tools, &TheToolsControl::joinListChanged, this, [this](bool changed) {
        // The signal carries which list changed, true for VOB, so the other panel does not redraw.
        if (changed == m_vob)
            refresh();
    });
}

void JoinPanel::dropFiles(const QStringList& paths)
{
    m_tools.addToJoin(m_vob, paths); // a beep for each file refused
}

void JoinPanel::refresh()
{
    QListWidget* list = m_controls.list;
    list->clear();
    for (const QString& path : m_tools.joinList(m_vob)) {
        auto* row = new QListWidgetItem(QFileInfo(path).fileName(), list);
        row->setToolTip(path);
    }
}

void JoinPanel::refreshFolders()
{
    m_controls.output->setText(m_tools.joinOutput(m_vob));
}
