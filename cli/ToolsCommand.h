#pragma once

#include <QStringList>
#include <functional>

class TheToolsControl;
class Workshop;

// `tevanor3-cli tools …`: the tools window's panels from a terminal, on the same model, with the
// same checks. Each queues one task and, with --run, runs the queue.
class ToolsCommand
{
public:
    using QueueRunner = std::function<int(const QStringList& jobs)>;
    explicit ToolsCommand(QueueRunner run) : m_run(std::move(run)) {}

    int run(const QStringList& arguments);
    static const char* usage();

private:
    int cut(TheToolsControl& tools, const QStringList& files);
    int join(TheToolsControl& tools, const QStringList& files, bool vob);
    int repair(TheToolsControl& tools, const QStringList& files);
    int sound(TheToolsControl& tools, const QStringList& files);
    int addTrack(TheToolsControl& tools, const QStringList& files);
    int ogm(TheToolsControl& tools, const QStringList& files);
    int inspect(const QStringList& files);
    int fourcc(const QStringList& files, const QString& code);
    int reencode(TheToolsControl& tools, const QStringList& files);
    int inspectForTask(TheToolsControl& tools, Workshop& workshop, const QString& file);
    // The file inspected as the panel does, and refused when it is no film: 0, or the exit status.
    int inspectFilm(Workshop& workshop, const QString& file);
    int workshopTask(TheToolsControl& tools, const QString& tool, const QStringList& files);

    QueueRunner m_run;
    QStringList m_options;
    QString value(const QString& option) const;
    // The option's whole number, `fallback` when it is absent; `ok` turns false when it is no
    // number.
    int integer(const QString& option, int fallback, bool& ok) const;
    bool flag(const QString& option) const { return m_options.contains(option); }
};
