#pragma once

// Which commands of the main window's menus can be chosen, from the window's state.
class MenuRules
{
public:
    enum class Command
    {
        ShowMain,
        ChangeDuration,
        OpenSource,
        SaveAs,
        OpenManual,
        CancelAnalysis,
        Preview,
        Other
    };
    struct State
    {
        bool mainVisible = false;
        bool mainActive = false;
        bool sheetAttached = false;
        bool sourceLoaded = false;
        bool analysisRunning = false;
        bool manualExists = false;
    };
    static bool enabled(Command command, const State& state);
};
