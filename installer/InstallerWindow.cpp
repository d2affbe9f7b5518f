/*
 * Shows the state of an InstallerModel and passes the user's clicks on to it. Install calls the
 * model's install(), and the model's signals then drive the busy bar, the status line and the
 * table. The checklist and both buttons are redrawn from the model by refresh(), which runs at
 * construction, when the rows change and when an install ends. Closing the window is refused while
 * an install runs.
 */
#include "installer/InstallerWindow.h"

#include "foundation/Localizer.h"
#include "foundation/ResourceFolder.h"
#include "installer/InstallerModel.h"
#include "platform/DesktopServices.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString t(const char* key)
{
    return tr_key(QString::fromLatin1(key));
}

} // namespace

// The widgets are made without a parent; the layouts under the central widget adopt them, and the
// window then owns that widget.
InstallerWindow::InstallerWindow(InstallerModel& model, QWidget* parent)
    : QMainWindow(parent), m_model(model), m_table(new QTableWidget(0, 2)),
      m_install(new QPushButton(t("installer5"))), m_launch(new QPushButton(t("installer6"))),
      m_busy(new QProgressBar), m_status(new QLabel)
{
    setObjectName(QStringLiteral("installerWindow"));
    setWindowTitle(t("installer14"));
    m_table->setObjectName(QStringLiteral("installThings"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("img"), QString()});
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setIconSize(QSize(24, 24));
    m_table->setWordWrap(true);
    m_install->setObjectName(QStringLiteral("installNow"));
    m_launch->setObjectName(QStringLiteral("tn3launch"));
    // An equal minimum and maximum make Qt show a moving busy bar, since no signal used here
    // carries a percentage.
    m_busy->setRange(0, 0);
    m_busy->setMaximumWidth(120);
    m_busy->hide();
    m_status->setObjectName(QStringLiteral("installStatus"));
    m_status->setWordWrap(true);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* intro = new QLabel(t("installer15"));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_status);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_busy);
    buttons->addStretch();
    buttons->addWidget(m_install);
    buttons->addWidget(m_launch);
    layout->addLayout(buttons);
    setCentralWidget(central);
    resize(560, 340);

    connect(&model, &InstallerModel::rowsChanged, this, &InstallerWindow::refresh);
    connect(&model, &InstallerModel::installStarted, this, [this] {
        m_busy->show();
        m_install->setEnabled(false);
        m_status->setText(t("installer16"));
    });
    connect(&model, &InstallerModel::installFinished, this, &InstallerWindow::onInstallFinished);
    // install() runs first, so canLaunch() is asked about the state it leaves behind. With the
    // model as context, the connection ends when the model is destroyed.
    connect(m_install, &QPushButton::clicked, &model, [this] {
        if (!m_model.install() && m_model.canLaunch())
            DesktopServices::instance().beep(); // nothing to do
    });
    connect(m_launch, &QPushButton::clicked, &model, &InstallerModel::launch);
    refresh();
}

// Rebuilds every row; setItem() deletes the item it replaces, so repeated calls do not pile items
// up.
void InstallerWindow::refresh()
{
    const auto& rows = m_model.rows();
    m_table->setRowCount(rows.size());
    for (int row = 0; row < rows.size(); ++row) {
        const EnvironmentCheck::Row& entry = rows[row];
        const QString image = entry.present() ? QStringLiteral("oki") : QStringLiteral("notoki");
        auto* status = new QTableWidgetItem(
            QIcon(ResourceFolder::filePath(QStringLiteral("icons/%1.svg").arg(image))), QString());
        // The image name is kept as data because the icon itself does not tell which state it
        // shows.
        status->setData(Qt::UserRole, image);
        m_table->setItem(row, 0, status);
        // One line for the description and an indented one for each missing thing: two missing
        // give three lines.
        QStringList text{tr_key(entry.descriptionKey)};
        for (const EnvironmentCheck::Missing& missing : entry.missing)
            text << QStringLiteral("   ") + missing.what;
        m_table->setItem(row, 1, new QTableWidgetItem(text.join(QLatin1Char('\n'))));
    }
    // Comes after the texts are set, as the heights depend on their line counts.
    m_table->resizeRowsToContents();
    // The two buttons are never enabled together, and both are off while an install runs and
    // canLaunch() is still false.
    m_install->setEnabled(!m_model.installing() && !m_model.canLaunch());
    m_launch->setEnabled(m_model.canLaunch());
}

void InstallerWindow::closeEvent(QCloseEvent* event)
{
    // apt is at work as the administrator: its end, and what it says, must still be shown.
    if (m_model.installing()) {
        event->ignore();
        DesktopServices::instance().beep();
        m_status->setText(t("installer18"));
        return;
    }
    QMainWindow::closeEvent(event);
}

void InstallerWindow::onInstallFinished(bool ok, const QString& reason)
{
    // The refresh turns Install back on only if installing() is already false when this signal
    // arrives.
    m_busy->hide();
    refresh();
    if (ok) {
        m_status->setText(t("installer17"));
        return;
    }
    m_status->clear();
    DesktopServices::instance().beep();
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), t("installer3"),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("installFailed"));
    box->setInformativeText(reason);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // open() returns at once, unlike exec(), so the slot does not hold up the model that emitted
    // the signal.
    box->open();
    m_alert = box;
}
