/*
 * Small helpers that turn keys, paths and file kinds into what the tools window shows, and that
 * build its sheets. None of them keeps state: callers pass the widget to fill or the parent of a
 * new dialog. The dialogs open without blocking, so a choice comes back later through the callback
 * given to askWithDialog.
 */
#include "tools/ui/ToolsUi.h"

#include "foundation/Localizer.h"
#include "foundation/ResourceFolder.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFormLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace ToolsUi {

QString t(const char* key)
{
    return tr_key(QString::fromLatin1(key));
}

QIcon image(const QString& name)
{
    return QIcon(ResourceFolder::filePath(QStringLiteral("icons/%1.svg").arg(name)));
}

QString fileFilter(const char* kindKey, const QStringList& extensions)
{
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    return QStringLiteral("%1 (%2)").arg(t(kindKey), patterns.join(QLatin1Char(' ')));
}

void showFolder(QLabel* field, const QString& folder)
{
    // Cleaning drops a trailing slash, which would leave fileName empty: "/home/films/" shows as
    // "films". The root has no last name and shows as "/".
    const QString name = QFileInfo(QDir::cleanPath(folder)).fileName();
    field->setText(name.isEmpty() ? folder : name);
    field->setToolTip(folder);
}

void showFileName(QLabel* field, const QString& path)
{
    field->setText(path.isEmpty() ? t("TheToolsControl2") : QFileInfo(path).fileName());
    field->setToolTip(path);
}

void showFileIcon(QLabel* view, const QString& path)
{
    if (path.isEmpty()) {
        view->clear();
        return;
    }
    view->setPixmap(QFileIconProvider().icon(QFileInfo(path)).pixmap(84, 84));
}

void askWithDialog(QWidget* window, ToolsPanelHost::Ask kind, const QString& filter,
                   const QString& start, std::function<void(const QStringList&)> done)
{
    using Ask = ToolsPanelHost::Ask;
    auto* dialog = new QFileDialog(window, kind == Ask::Folder          ? t("ToolsWindow47")
                                           : kind == Ask::SaveFile      ? t("ToolsWindow48")
                                           : kind == Ask::SaveSubtitles ? t("ToolsWindow142")
                                                                        : t("TheToolsControl3"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    switch (kind) {
    case Ask::File:
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case Ask::Files:
        dialog->setFileMode(QFileDialog::ExistingFiles);
        break;
    case Ask::Folder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    // The file mode stays at Qt's default, which accepts a name that does not exist yet.
    case Ask::SaveFile:
    case Ask::SaveSubtitles:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        break;
    }
    if (!filter.isEmpty())
        dialog->setNameFilter(filter);
    // A start of "/films/out.avi" opens "/films" with "out.avi" filled in, while an existing
    // folder is opened itself. An empty start leaves the dialog its own default.
    const QFileInfo at(start);
    if (at.isDir()) {
        dialog->setDirectory(start);
    } else if (!start.isEmpty()) {
        dialog->setDirectory(at.path());
        dialog->selectFile(at.fileName());
    }
    // Connected before the dialog opens. Cancelling also calls done, with an empty list, so
    // callers can refresh either way.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        done(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    dialog->open();
}

void makeSheet(QDialog* sheet, const QString& objectName, const QString& title)
{
    sheet->setObjectName(objectName);
    sheet->setWindowTitle(title);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
}

QDialog* newSheet(QWidget* parent, const QString& objectName, const QString& title)
{
    auto* sheet = new QDialog(parent);
    makeSheet(sheet, objectName, title);
    return sheet;
}

void layOutForm(QDialog* sheet, QFormLayout* form, QDialogButtonBox* buttons)
{
    // Giving the layout the sheet as parent installs it, and the sheet then owns the fields and
    // buttons.
    auto* layout = new QVBoxLayout(sheet);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

} // namespace ToolsUi
