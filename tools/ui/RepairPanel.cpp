/*
 * Connects the repair form to the tools model, which holds the chosen AVI file and the destination
 * folder. Choosing or dropping a file calls the model's setter, and refreshFolders() reads both
 * values back into the fields. The create button passes on the state of fixForPlatine and gives
 * the outcome to the host.
 */
#include "tools/ui/RepairPanel.h"

#include "foundation/SettingsKeys.h"
#include "tools/ui/ToolsUi.h"
#include "ui_RepairPanel.h"

RepairPanel::RepairPanel(TheToolsControl& tools, ToolsPanelHost& host, QWidget* parent)
    : ToolsPanel(tools, host, parent), m_form(std::make_unique<Ui::RepairPanel>())
{
    Ui::RepairPanel& p = *m_form;
    p.setupUi(this);
    formReady();
    takeDropsOn(this);
    chooseFileWith(p.chooseRepairFile, "ToolsWindow51", {QStringLiteral("avi")},
                   SettingsKeys::repairFile,
                   [this](const QString& f) { m_tools.setRepairFile(f); });
    chooseFolderWith(
        p.repairDestChoose, [this] { return m_tools.repairFolder(); },
        [this](const QString& f) { m_tools.setRepairFolder(f); });
    connect(p.createRepair, &QPushButton::clicked, this, [this] {
        m_host.afterCreate(m_tools.createRepairTask(m_form->fixForPlatine->isChecked()));
    });
    searchWith(p.spotlightBTN3, 3);
}

// Defined here, where Ui::RepairPanel is a complete type: the unique_ptr could not delete it from
// the header's forward declaration.
RepairPanel::~RepairPanel() = default;

void RepairPanel::refreshFolders()
{
    ToolsUi::showFolder(m_form->repairDestField, m_tools.repairFolder());
    ToolsUi::showFileName(m_form->repairFileField, m_tools.repairFile());
}

void RepairPanel::dropFile(const QString& path)
{
    m_tools.setRepairFile(path); // the tools model beeps at a file it does not take
}

bool RepairPanel::takesFoundFile(const QString& path) const
{
    return TheToolsControl::accepts(TheToolsControl::Panel::Repair, path);
}
