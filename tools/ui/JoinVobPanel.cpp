/*
 * Gives the VOB form's widgets to JoinPanel, which does the shared work, and passes the delete
 * option to the model when Create is clicked.
 */
#include "tools/ui/JoinVobPanel.h"

#include "ui_JoinVobPanel.h"

JoinVobPanel::JoinVobPanel(TheToolsControl& tools, ToolsPanelHost& host, QWidget* parent)
    : JoinPanel(true, tools, host, parent), m_form(std::make_unique<Ui::JoinVobPanel>())
{
    Ui::JoinVobPanel& p = *m_form;
    p.setupUi(this);
    formReady();
    // Same order as the fields of Controls.
    bind({p.vobList, p.addVob, p.removeVob, p.sortVob, p.chooseVobDest, p.destinJoinPathField2,
          p.createJoinVob});
}

JoinVobPanel::~JoinVobPanel() = default;

TheToolsControl::Result JoinVobPanel::createTask()
{
    return m_tools.createJoinVobTask(m_form->delCkeckVob->isChecked());
}
