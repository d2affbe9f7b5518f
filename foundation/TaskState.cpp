/*
 * Translates task states to and from their localised text and to the name of their status image.
 * Reading a state back only works in the language it was written in.
 */
#include "foundation/TaskState.h"

#include "foundation/Localizer.h"

QString TaskStates::text(TaskState state)
{
    switch (state) {
    case TaskState::Waiting:
        return tr_key(QStringLiteral("ConstantString1"));
    case TaskState::Finished:
        return tr_key(QStringLiteral("ConstantString2"));
    case TaskState::Deactivated:
        return tr_key(QStringLiteral("ConstantString3"));
    case TaskState::InProgress:
        return tr_key(QStringLiteral("ConstantString4"));
    case TaskState::Unknown:
        break;
    }
    return {};
}

TaskState TaskStates::fromText(const QString& text)
{
    // Compares with the texts of the current language, in this order, so the four translations
    // must differ from each other: of two equal ones, the first state would win. Text that matches
    // none becomes Unknown.
    for (TaskState state :
         {TaskState::Waiting, TaskState::Finished, TaskState::Deactivated, TaskState::InProgress}) {
        if (text == TaskStates::text(state))
            return state;
    }
    return TaskState::Unknown;
}

QString TaskStates::colourImage(TaskState state)
{
    switch (state) {
    case TaskState::Waiting:
        return QStringLiteral("redStatus");
    case TaskState::Finished:
        return QStringLiteral("greenStatus");
    case TaskState::Deactivated:
        return QStringLiteral("blueStatus");
    case TaskState::InProgress:
        return QStringLiteral("yellowStatus");
    case TaskState::Unknown:
        break;
    }
    return {};
}
