#pragma once

#include <QList>
#include <QString>

class QWidget;

// The property that marks a control with help: its tag in the help table.
inline constexpr const char* kHelpTag = "helpTag";

int helpTagOf(const QString& objectName);
QList<int> helpTags(); // every tag given to a control
// Tags every control under `root` that has help; how many.
int applyHelpTags(QWidget* root);
