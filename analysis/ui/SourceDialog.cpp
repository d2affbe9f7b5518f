/*
 * Opens a file or a whole DVD folder from one dialog, by stepping in when Open is pressed and
 * asking isDiscFolder about the selection.
 */
#include "analysis/ui/SourceDialog.h"

#include <QDir>
#include <QFileInfo>

SourceDialog::SourceDialog(QWidget* parent, const QString& caption, const QString& directory,
                           const QString& filter)
    : QFileDialog(parent, caption, directory, filter)
{
    setFileMode(QFileDialog::ExistingFile);
    setOption(QFileDialog::DontUseNativeDialog);
}

bool SourceDialog::isDiscFolder(const QString& path)
{
    const QFileInfo folder(path);
    if (!folder.isDir())
        return false;
    if (folder.fileName().compare(QLatin1String("VIDEO_TS"), Qt::CaseInsensitive) == 0)
        return true;
    return QFileInfo(QDir(path).filePath(QStringLiteral("VIDEO_TS"))).isDir();
}

void SourceDialog::accept()
{
    const QString chosen = selectedFiles().value(0);
    if (!isDiscFolder(chosen)) {
        // A file, or a folder to enter.
        QFileDialog::accept();
        return;
    }
    const QString disc = QDir::cleanPath(QFileInfo(chosen).absoluteFilePath());
    // Emitted by hand, because the next call skips QFileDialog::accept, which would emit it but
    // would also enter the folder instead of choosing it.
    emit fileSelected(disc);
    QDialog::accept();
}
