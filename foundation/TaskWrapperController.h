#pragma once

#include <QString>

// The client of a TaskWrapper: processStarted once before the launch, appendOutput once per
// chunk in arrival order, processFinished once after the last chunk.
class TaskWrapperController
{
public:
    virtual ~TaskWrapperController() = default;
    virtual void processStarted() = 0;
    virtual void appendOutput(const QString& text) = 0;
    virtual void processFinished() = 0;
};
