#pragma once

#include <QString>

class QWidget;

// The property that marks a control with help: its tag in the help table.
inline constexpr const char* kHelpTag = "helpTag";

int helpTagOf(const QString& objectName);
// Tags every control under `root` that has help; how many.
int applyHelpTags(QWidget* root);
