#pragma once

#include "tools/ui/ToolsPanelHost.h"

#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QDialogButtonBox;
class QFormLayout;
class QIcon;
class QLabel;
class QWidget;

// What the tools window, its panels and their sheets write alike.
namespace ToolsUi {

// The texts are localisation keys ("ToolsWindow12").
QString t(const char* key);
QIcon image(const QString& name);
// An open dialog's filter: the kind of file, then its extensions in both cases.
QString fileFilter(const char* kindKey, const QStringList& extensions);
// A destination folder by its last name (whole when it has none, as the root), in full on hover.
void showFolder(QLabel* field, const QString& folder);
// A chosen file by its name, in full on hover; "none" without one.
void showFileName(QLabel* field, const QString& path);
// The file's icon as the desktop shows it; none without a file.
void showFileIcon(QLabel* view, const QString& path);

// The window's chooser unless a test puts its own: a file dialog as a sheet of `window`.
void askWithDialog(QWidget* window, ToolsPanelHost::Ask kind, const QString& filter,
                   const QString& start, std::function<void(const QStringList&)> done);

// A sheet of the window: closed, it is gone; while open, the window waits for it.
void makeSheet(QDialog* sheet, const QString& objectName, const QString& title);
QDialog* newSheet(QWidget* parent, const QString& objectName, const QString& title);
// A form sheet's fields above its buttons.
void layOutForm(QDialog* sheet, QFormLayout* form, QDialogButtonBox* buttons);

} // namespace ToolsUi
