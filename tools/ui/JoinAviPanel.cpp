/*
 * Hands the AVI form's widgets to JoinPanel, which runs the list, the destination and Create;
 * createTask adds the form's two options when Create is clicked.
 */
#include "tools/ui/JoinAviPanel.h"

#include "ui_JoinAviPanel.h"

JoinAviPanel::JoinAviPanel(TheToolsControl& tools, ToolsPanelHost& host, QWidget* parent)
    : JoinPanel(false, tools, host, parent), m_form(std::make_unique<Ui::JoinAviPanel>())
{
    Ui::JoinAviPanel& p = *m_form;
    p.setupUi(this);
    formReady();
    // The widgets must stand in the order of JoinPanel::Controls' fields.
    bind({p.joinList, p.addAvi, p.removeAvi, p.sortAvi, p.chooseAviDest, p.destinJoinPathField,
          p.createJoin});
    searchWith(p.spotlightBTN4, 4);
}

JoinAviPanel::~JoinAviPanel() = default;

bool JoinAviPanel::takesFoundFile(const QString& path) const
{
    return TheToolsControl::accepts(TheToolsControl::Panel::JoinAvi, path);
}

TheToolsControl::Result JoinAviPanel::createTask()
{
    return m_tools.createJoinTask(m_form->toolsToJoin_0->isChecked(),
                                  m_form->delCkeckAvi->isChecked());
}
