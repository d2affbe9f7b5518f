/*
 * Shows the description of an update and follows its download in a dialog driven by the signals of
 * m_control. A start request goes to the control, and the window stays hidden until a description
 * arrives; from then on state changes refresh the button, status and progress bar. When the
 * control wants a destination, a save dialog is opened and its path handed back. Closing, an
 * unreadable description and a finished download all end in finish, which announces the end once
 * and deletes the window, so the window must be created with new.
 */
#include "services/ui/UpdateWindow.h"

#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "platform/DesktopServices.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

QString t(const char* key)
{
    return tr_key(QString::fromLatin1(key));
}

// The text can be selected with the mouse, so that a version or an error can be copied.
QLabel* field(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

UpdateWindow::UpdateWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("updateWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_title = field("titleField", this);
    QFont big = m_title->font();
    big.setBold(true);
    // Scaled from the label's own font, so it follows the user's setting: 10 points become 13.
    big.setPointSizeF(big.pointSizeF() * 1.3);
    m_title->setFont(big);
    m_version = field("versionField", this);
    m_date = field("dateField", this);
    m_sysMin = field("sysMinField", this);
    m_size = field("sizeField", this);
    m_status = field("statusField", this);
    m_changes = new QPlainTextEdit(this);
    m_changes->setObjectName(QStringLiteral("changesText"));
    m_changes->setReadOnly(true);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("prog"));
    m_progress->setTextVisible(false);
    m_comm = new QPushButton(this);
    m_comm->setObjectName(QStringLiteral("comm"));
    m_comm->setDefault(true);

    auto* facts = new QFormLayout;
    facts->addRow(t("UpdateWindow4"), m_version);
    facts->addRow(t("UpdateWindow5"), m_date);
    facts->addRow(t("UpdateWindow6"), m_sysMin);
    facts->addRow(t("UpdateWindow7"), m_size);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addLayout(facts);
    layout->addWidget(new QLabel(t("UpdateWindow8"), this));
    layout->addWidget(m_changes, 1);
    layout->addWidget(m_progress);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_comm);
    layout->addLayout(bottom);
    resize(460, 420);

    // The default save dialog, opened without waiting. The callback gets an empty path on cancel,
    // so the asker hears of that too.
    m_choose = [this](const QString& proposedName, std::function<void(const QString&)> done) {
        auto* dialog = new QFileDialog(this, t("updateControl2"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
        dialog->selectFile(proposedName);
        connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
            done(result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()
                     ? dialog->selectedFiles().first()
                     : QString());
        });
        dialog->open();
    };

    connect(&m_control, &UpdateControl::descriptionShown, this, &UpdateWindow::showDescription);
    // This can happen before the window was ever shown, in which case the message goes over the
    // parent. The window ends only when the message is dismissed.
    connect(&m_control, &UpdateControl::descriptionUnreadable, this, [this] {
        QMessageBox* box = alert(QStringLiteral("updateUnreadable"), t("updateControl3"),
                                 t("updateControl4"), isVisible() ? this : parentWidget());
        connect(box, &QMessageBox::finished, this, &UpdateWindow::finish);
    });
    connect(&m_control, &UpdateControl::destinationWanted, this, [this](const QString& name) {
        m_choose(name, [this](const QString& path) { m_control.downloadTo(path); });
    });
    connect(&m_control, &UpdateControl::stateChanged, this, &UpdateWindow::refresh);
    // The window stays open after a failure; only the message is closed.
    connect(&m_control, &UpdateControl::downloadFailed, this, [this](const QString& reason) {
        alert(QStringLiteral("updateFailed"), t("UpdateWindow1"), reason, this);
    });
    connect(&m_control, &UpdateControl::downloadFinished, this, [this](const QString& path) {
        QMessageBox* box = alert(QStringLiteral("updateDone"), t("updateControl8"),
                                 tr_key(m_control.endDetailsKey()), this);
        // The path is copied because the message is dismissed later. The finish call only
        // schedules the deletion, so the rest of this handler still runs before the window goes.
        connect(box, &QMessageBox::finished, this, [this, path] {
            finish();
            DesktopServices::instance().revealFile(path);
        });
    });
    // The button has one slot for every stage; the control decides what a click means, and refresh
    // takes the matching title from it.
    connect(m_comm, &QPushButton::clicked, &m_control, &UpdateControl::beginStopNow);
}

void UpdateWindow::startUpdate(int product)
{
    m_control.startUpdate(product);
}

// May run again for a new description while the window is open. The fields are filled before the
// window is first shown, and an open window is not raised again.
void UpdateWindow::showDescription()
{
    const UpdateDescription& description = m_control.description();
    setWindowTitle(tr_key(m_control.windowTitleKey()));
    m_title->setText(tr_key(m_control.titleKey()));
    m_version->setText(description.lastVersion);
    m_date->setText(description.dateSortie);
    m_sysMin->setText(description.sysMin);
    m_size->setText(description.tailleTotale);
    m_changes->setPlainText(m_control.changesText());
    refresh();
    if (!isVisible()) {
        show();
        raise();
        activateWindow();
    }
}

void UpdateWindow::refresh()
{
    m_comm->setText(m_control.actionTitle());
    m_status->setText(m_control.statusText());
    const double progress = m_control.progress();
    // A negative progress means that the amount is unknown; a range of 0 to 0 makes the bar show
    // plain activity.
    if (progress < 0) {
        m_progress->setRange(0, 0);
    } else {
        // The range is set again each time, as the bar may have been in its busy form. Progress is
        // a percentage shown in tenths: 42.57 becomes 425 of 1000.
        m_progress->setRange(0, 1000);
        m_progress->setValue(int(progress * 10));
    }
    // Neither a download nor a second fetch while the description is being fetched again.
    m_comm->setEnabled(m_control.isDownloading() || !m_control.isBusy());
}

// Several paths lead here, and the flag lets only the first one through, so listeners hear of the
// end once, by the signal and by the notification.
void UpdateWindow::finish()
{
    if (m_closed)
        return;
    m_closed = true;
    hide();
    emit updateClosed();
    NotificationCenter::instance().post(NotificationNames::closeUpdate);
    // Deferred because callers such as closeEvent are still running inside this object.
    deleteLater();
}

void UpdateWindow::closeEvent(QCloseEvent* event)
{
    // A running download keeps the window open; the beep tells the user why nothing happens.
    if (m_control.isDownloading()) {
        DesktopServices::instance().beep();
        event->ignore();
        return;
    }
    // The event is refused even though the window goes away: finish does the hiding and the
    // deletion, so Qt must not also close and delete it.
    event->ignore();
    finish();
}

// Returns while the box is still open, so that the caller can connect to its finished signal. The
// box deletes itself on closing, and the pointer must not be used after that.
QMessageBox* UpdateWindow::alert(const QString& objectName, const QString& text,
                                 const QString& details, QWidget* over)
{
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Tevanor 3"), text,
                                QMessageBox::Ok, over);
    box->setObjectName(objectName);
    box->setInformativeText(details);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (over)
        box->setWindowModality(Qt::WindowModal);
    box->open();
    m_alert = box;
    return box;
}
