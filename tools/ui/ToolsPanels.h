#pragma once

#include "ui_AddTrackPanel.h"
#include "ui_CutPanel.h"
#include "ui_JoinAviPanel.h"
#include "ui_JoinVobPanel.h"
#include "ui_OgmPanel.h"
#include "ui_RepairPanel.h"
#include "ui_SoundPanel.h"
#include "ui_SubtitlesPanel.h"
#include "ui_ToolsWindow.h"
#include "ui_WorkshopPanel.h"

namespace Ui {

// Every form of the tools window under one name, each widget by its object name, for what looks
// at the window as a whole (tests, the bench) rather than at one panel. The window fills it from
// its panels; the panels themselves know only their own form.
class ToolsPanels : public ToolsWindow,
                    public CutPanel,
                    public JoinAviPanel,
                    public RepairPanel,
                    public JoinVobPanel,
                    public SoundPanel,
                    public AddTrackPanel,
                    public WorkshopPanel,
                    public OgmPanel,
                    public SubtitlesPanel
{
public:
    // The panels themselves, as the pages of one form were.
    QWidget* cutView = nullptr;
    QWidget* joinView = nullptr;
    QWidget* repairView = nullptr;
    QWidget* termView = nullptr;
    QWidget* audioView = nullptr;
    QWidget* addtrackView = nullptr;
    QWidget* aviEncodeView = nullptr;
    QWidget* ogmView = nullptr;
    QWidget* vlmView = nullptr;
};

} // namespace Ui
