/*
 * Shows the files a MediaFinder collects and acts on the selected one. search brings the window
 * forward and starts the finder, whose listChanged signal makes FoundFilesTable either append rows
 * or reset. The table and the finder share row numbers, so a selected row leads straight to its
 * entry through fileAt. Because a reset drops the view's selection, the window remembers the
 * selected path and looks for it again afterwards. Double clicks and the toolbar go through
 * selectedFile and do nothing when no row is selected.
 */
#include "tools/ui/FinderWindow.h"

#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/ResourceFolder.h"
#include "platform/DesktopServices.h"

#include <QAbstractTableModel>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>

// The finder's list as the table reads it. While no sort is chosen the list only grows, and new
// rows are inserted so that the selection stays where the user put it.
class FoundFilesTable : public QAbstractTableModel
{
public:
    explicit FoundFilesTable(MediaFinder& finder, QObject* parent)
        : QAbstractTableModel(parent), m_finder(finder)
    {
        connect(&finder, &MediaFinder::listChanged, this, &FoundFilesTable::onListChanged);
    }

    // The number of rows the view has been told about, not the finder's own count, which can be
    // ahead until onListChanged has run. A valid parent has no rows, as the table is flat.
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : m_shown;
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : 3;
    }

    // The extension column alone carries an icon, while the full path is the tooltip in every
    // column.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_shown)
            return {};
        const FoundFile entry = m_finder.fileAt(index.row());
        if (role == Qt::DecorationRole && index.column() == MediaFinder::ExtensionColumn)
            return iconFor(entry);
        if (role == Qt::ToolTipRole)
            return entry.path;
        return role == Qt::DisplayRole ? MediaFinder::field(entry, index.column()) : QVariant();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        // In column order, as the section number is the index; the bounds test below must match
        // their number.
        static const char* keys[] = {"MediaFinder3", "MediaFinder4", "MediaFinder5"};
        return section >= 0 && section < 3 ? tr_key(QString::fromLatin1(keys[section]))
                                           : QVariant();
    }

private:
    // Appends when it can, because inserted rows leave the selection alone: with 40 rows shown and
    // 43 found, rows 40 to 42 are announced. A chosen sort can place new files anywhere, and a
    // list that shrank or kept its length gives nothing to append, so those cases reset the model.
    void onListChanged()
    {
        const int count = m_finder.rowCount();
        if (m_finder.sortColumn() < 0 && count > m_shown) {
            beginInsertRows({}, m_shown, count - 1);
            // The count must change between the begin and end calls, so that the view never sees
            // rows that were not announced.
            m_shown = count;
            endInsertRows();
            return;
        }
        beginResetModel();
        m_shown = count;
        endResetModel();
    }

    // The file manager's icon for the kind of file, looked up once per extension.
    QIcon iconFor(const FoundFile& entry) const
    {
        // Lower case, so that "AVI" and "avi" share one icon; the first file met of each kind
        // provides it.
        const QString key = entry.extension.toLower();
        auto known = m_icons.constFind(key);
        if (known != m_icons.constEnd())
            return *known;
        const QIcon icon = m_provider.icon(QFileInfo(entry.path));
        m_icons.insert(key, icon);
        return icon;
    }

    MediaFinder& m_finder;
    int m_shown = 0;
    QFileIconProvider m_provider;
    // Mutable because data() is const and fills this cache while the view paints.
    mutable QHash<QString, QIcon> m_icons;
};

namespace {

QIcon image(const char* name)
{
    return QIcon(ResourceFolder::filePath(QStringLiteral("icons/%1.svg").arg(QLatin1String(name))));
}

} // namespace

FinderWindow::FinderWindow(QWidget* parent) : QMainWindow(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("finderWindow"));
    setWindowTitle(tr_key(QStringLiteral("MediaFinder6")));

    m_toolBar = addToolBar(tr_key(QStringLiteral("MediaFinder6")));
    m_toolBar->setObjectName(QStringLiteral("spotToolbar"));
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Greys out the toolbar's entry in the window's context menu, so that the toolbar cannot be
    // hidden from there.
    m_toolBar->toggleViewAction()->setEnabled(false);
    // Makes one toolbar button; the same key gives both its text and its tooltip.
    const auto addItem = [this](const char* name, const char* image_, const char* key,
                                void (FinderWindow::*slot)()) {
        QAction* action = m_toolBar->addAction(image(image_), tr_key(QString::fromLatin1(key)));
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(tr_key(QString::fromLatin1(key)));
        connect(action, &QAction::triggered, this, slot);
    };
    addItem("OpenItem", "open", "MediaFinder1", &FinderWindow::openSelected);
    m_toolBar->addSeparator();
    addItem("PlayItem", "playspot", "prefControl8", &FinderWindow::playSelected);
    addItem("InfoItem", "info", "MediaFinder2", &FinderWindow::revealSelected);

    m_table = new FoundFilesTable(m_finder, this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("spotView"));
    // Setting the model creates the selection model, so this must come before the connections to
    // selectionModel() below.
    m_view->setModel(m_table);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    // No arrow until sortByColumn succeeds; the titles still take clicks.
    m_view->horizontalHeader()->setSortIndicatorShown(false);
    m_view->horizontalHeader()->setSectionsClickable(true);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setColumnWidth(MediaFinder::ExtensionColumn, 70);
    m_view->setColumnWidth(MediaFinder::FileColumn, 220);
    setCentralWidget(m_view);
    connect(m_view, &QTableView::doubleClicked, this, &FinderWindow::openSelected);
    // A sort or new files reorder the rows: the selection stays on the same file.
    // The list has already changed when the table hears of it: the file is the one noted when
    // the user selected it.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Selection changes during a reset are not the user's, so they must not overwrite the
        // remembered path. The flag is still up when selectRow runs below.
        if (!m_resetting)
            m_keptSelection = selectedFile().path;
    });
    connect(m_table, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { m_resetting = true; });
    connect(m_table, &QAbstractItemModel::modelReset, this, [this] {
        // Skipped when nothing was selected. If the path is no longer listed, no row is selected,
        // but the path is kept and can be found at a later reset.
        for (int row = 0; !m_keptSelection.isEmpty() && row < m_finder.rowCount(); ++row) {
            if (m_finder.fileAt(row).path == m_keptSelection) {
                m_view->selectRow(row);
                break;
            }
        }
        m_resetting = false;
    });
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &FinderWindow::sortByColumn);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("spotStatus"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("spotProgress"));
    // An empty range makes the bar a busy indicator without a percentage, as the number of files
    // to come is not known.
    m_progress->setRange(0, 0);
    m_progress->setMaximumWidth(100);
    m_progress->setTextVisible(false);
    m_progress->hide();
    statusBar()->addWidget(m_status, 1);
    statusBar()->addPermanentWidget(m_progress);
    connect(&m_finder, &MediaFinder::searchFinished, this, &FinderWindow::refreshStatus);
    resize(600, 360);
}

FinderWindow::~FinderWindow() = default;

// The search starts before refreshStatus, so that the status text and the bar already describe the
// new search.
void FinderWindow::search(int button)
{
    m_view->horizontalHeader()->setSortIndicatorShown(false);
    show();
    raise();
    activateWindow();
    m_finder.startSearch(button);
    refreshStatus();
}

void FinderWindow::refreshStatus()
{
    m_status->setText(m_finder.statusText());
    m_progress->setVisible(m_finder.isSearching());
}

// The view allows a single selection, so the first row is the only one. No selection gives an
// empty entry, which callers recognize by its empty path.
FoundFile FinderWindow::selectedFile() const
{
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    return rows.isEmpty() ? FoundFile{} : m_finder.fileAt(rows.first().row());
}

void FinderWindow::openSelected()
{
    const FoundFile entry = selectedFile();
    if (!entry.path.isEmpty())
        emit openRequested(entry.path);
}

void FinderWindow::revealSelected()
{
    const FoundFile entry = selectedFile();
    if (!entry.path.isEmpty())
        DesktopServices::instance().revealFile(entry.path);
}

// Posts a request to play instead of starting a player itself; the file's path is the first item
// of the command and its option follows.
void FinderWindow::playSelected()
{
    const FoundFile entry = selectedFile();
    if (entry.path.isEmpty())
        return;
    NotificationCenter::instance().post(
        NotificationNames::previewReenc,
        {{QStringLiteral("commande"), QStringList{entry.path, QStringLiteral("-framedrop")}},
         {QStringLiteral("verMplayer"), QStringLiteral("dmplayer")}});
}

// The finder decides whether a column can be sorted and in which direction; the header only
// repeats its answer. A refused sort beeps and hides the arrow.
void FinderWindow::sortByColumn(int column)
{
    QHeaderView* header = m_view->horizontalHeader();
    if (!m_finder.sortBy(column)) {
        DesktopServices::instance().beep();
        header->setSortIndicatorShown(false);
        return;
    }
    header->setSortIndicatorShown(true);
    // Read back from the finder after the sort, so that the arrow agrees with the order of the
    // rows.
    header->setSortIndicator(m_finder.sortColumn(),
                             m_finder.sortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
}
