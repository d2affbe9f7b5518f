#pragma once

class QWidget;

// The texts of a form made in Qt Designer are localisation keys ("MainWindow12"): this puts the
// localised texts in their place, in labels, buttons, group boxes, tabs, menu items and tool tips.
void translateForm(QWidget* form);
