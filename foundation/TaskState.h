#pragma once

#include <QString>

// The state of a task. States are stored in "info.plist" as their display text and compared as
// text, so a record written in another language reads as Unknown.
enum class TaskState
{
    Waiting,
    Finished,
    Deactivated,
    InProgress, // shown while the worker runs, never stored
    Unknown
};

class TaskStates
{
public:
    static QString text(TaskState state); // the localised text; empty for Unknown
    static TaskState fromText(const QString& text);
    static QString colourImage(TaskState state); // "redStatus" …; empty for Unknown
};
