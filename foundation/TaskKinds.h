#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// One kind of task: the `type` value of its "info.plist", the worker that runs it, how the
// worker is started (the encoding pass or the repair mode; empty when the worker has one way)
// and the records the worker reads from the task folder.
struct TaskKind
{
    QString type;
    QString worker;
    QString startMode;
    QStringList records;
};

class TaskKinds
{
public:
    static const std::vector<TaskKind>& all();
    static const TaskKind* find(const QString& type); // nullptr: a kind that runs nothing

    // The join kinds report "needed" = "yes" when they finish.
    static bool isJoinWithInputs(const QString& type);
};
