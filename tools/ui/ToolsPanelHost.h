#pragma once

#include "tools/TheToolsControl.h"

#include <QString>
#include <QStringList>
#include <functional>

class QMessageBox;
class QWidget;

// What the tools window lends its panels: one chooser of files, one alert, one way to tell a
// queued task, one finder. The panels know nothing else of the window.
class ToolsPanelHost
{
public:
    virtual ~ToolsPanelHost() = default;

    // How a file, several files, a folder or a new file are asked for (sheets; tests answer at
    // once). `done` gets the chosen paths, none when cancelled.
    enum class Ask
    {
        File,
        Files,
        Folder,
        SaveFile,     // the joined file
        SaveSubtitles // the converted subtitles
    };
    using Chooser = std::function<void(Ask kind, const QString& filter, const QString& start,
                                       std::function<void(const QStringList&)> done)>;
    virtual void choose(Ask kind, const QString& filter, const QString& start,
                        std::function<void(const QStringList&)> done) = 0;

    // A warning over the window (or over `over`, a sheet), the last one kept for the tests.
    virtual QMessageBox* alert(const QString& objectName, const QString& text,
                               const QString& informative, QWidget* over = nullptr) = 0;
    // A task asked of the tools model: a refusal is told, and every panel shows what the model
    // forgot of what the task took.
    virtual void afterCreate(const TheToolsControl::Result& result) = 0;
    // Every panel's files and folders shown anew, as the tools model holds them now.
    virtual void refreshFolders() = 0;
    // A finder button of a panel (1 to 5: which kinds of file it looks for).
    virtual void searchMedia(int button) = 0;
};
