/*
 * Runs one program for a client and passes on its start, its output and its end. Both the end of
 * the output and an outside stop go through stopProcess().
 */
#include "foundation/TaskWrapper.h"

#include "foundation/TaskWrapperController.h"

TaskWrapper::TaskWrapper(TaskWrapperController* controller, const QStringList& arguments,
                         QObject* parent)
    : QObject(parent), m_controller(controller), m_arguments(arguments)
{}

TaskWrapper::~TaskWrapper()
{
    // This may still report processFinished(), so the controller must outlive a run that has not
    // ended.
    stopProcess();
}

void TaskWrapper::startProcess()
{
    // m_task is never reset, so a wrapper runs once.
    if (m_task || m_arguments.isEmpty())
        return;
    if (m_controller)
        m_controller->processStarted();
    m_task = new ToolRun(this);
    connect(m_task, &ToolRun::chunkArrived, this, &TaskWrapper::onChunk);
    connect(m_task, &ToolRun::outputEnded, this, &TaskWrapper::stopProcess);
    m_task->startDirect(m_arguments.first(), m_arguments.mid(1), ToolRun::Options{});
}

void TaskWrapper::onChunk(const QString& text)
{
    if (m_controller)
        m_controller->appendOutput(text);
}

void TaskWrapper::stopProcess()
{
    if (m_task)
        m_task->stop();
    // Cleared only after stop(), whose last chunks still need it.
    TaskWrapperController* controller = m_controller;
    m_controller = nullptr;
    if (controller && m_task)
        controller->processFinished();
}
