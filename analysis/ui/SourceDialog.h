#pragma once

#include <QFileDialog>

// The open dialog of a source: a VOB file, or a DVD folder — a VIDEO_TS folder or the folder
// holding one — which Open takes as the source instead of entering it, as a disc is chosen.
class SourceDialog : public QFileDialog
{
    Q_OBJECT

public:
    SourceDialog(QWidget* parent, const QString& caption, const QString& directory,
                 const QString& filter);

    // A VIDEO_TS folder, or a folder with one inside.
    static bool isDiscFolder(const QString& path);

public slots:
    void accept() override;
};
