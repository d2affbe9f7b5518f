#include "analysis/MenuRules.h"

bool MenuRules::enabled(Command command, const State& state)
{
    switch (command) {
    case Command::ShowMain:
        // A window that is shown but behind the others can still be brought forward.
        return !state.mainVisible || !state.mainActive;
    case Command::ChangeDuration:
        return state.sourceLoaded;
    case Command::OpenSource:
    case Command::SaveAs:
        return state.mainVisible && !state.sheetAttached;
    case Command::OpenManual:
        return state.manualExists;
    case Command::CancelAnalysis:
        return state.analysisRunning;
    case Command::Preview:
        return state.sourceLoaded && !state.analysisRunning;
    case Command::Other:
        break;
    }
    return true;
}
