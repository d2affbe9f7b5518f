#pragma once

#include "foundation/ToolRun.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class TaskWrapperController;

// The small runner of analysis runs: one program, arguments passed as they are (no shell),
// standard error mixed into standard output, the support libraries in the environment, output
// decoded as UTF-8.
class TaskWrapper : public QObject
{
    Q_OBJECT
public:
    // arguments[0] is the program path.
    TaskWrapper(TaskWrapperController* controller, const QStringList& arguments,
                QObject* parent = nullptr);
    ~TaskWrapper() override; // stops first

    void startProcess();
    // Terminates, drains the pipe into appendOutput, then reports processFinished once; a later
    // call reports nothing.
    void stopProcess();

    ToolRun* task() const { return m_task; }
    const QStringList& arguments() const { return m_arguments; }

private:
    void onChunk(const QString& text);

    ToolRun* m_task = nullptr;
    TaskWrapperController* m_controller;
    QStringList m_arguments;
};
