#pragma once

#include "tools/MediaFinder.h"

#include <QMainWindow>

class QLabel;
class QProgressBar;
class QTableView;
class QToolBar;
class FoundFilesTable;

// The small window of the media file finder: the files found, sortable by column, and three
// actions on the selected one (open it in the tools window's panel, show it in its folder, play
// it in the preview player).
class FinderWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit FinderWindow(QWidget* parent = nullptr);
    ~FinderWindow() override;

    MediaFinder& finder() { return m_finder; }
    QTableView* view() const { return m_view; }

    // Shows the window in front and starts the search of a button.
    void search(int button);
    // The entry of the selected row, empty when none is selected.
    FoundFile selectedFile() const;

    void openSelected();
    void revealSelected();
    void playSelected();
    // What a click on a column's title does.
    void sortByColumn(int column);

signals:
    // The tools window decides whether its panel takes the file.
    void openRequested(const QString& path);

private:
    void refreshStatus();

    MediaFinder m_finder;
    FoundFilesTable* m_table;
    QToolBar* m_toolBar;
    QTableView* m_view;
    QLabel* m_status;
    QProgressBar* m_progress;
    QString m_keptSelection;
    bool m_resetting = false;
};
