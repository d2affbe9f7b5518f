/*
 * Shows the version and credits that scroll by themselves, driven by three timers that hand over
 * to one another. m_start fires once and starts m_tick, whose ticks call advance; at the bottom
 * advance stops m_tick and starts m_restart, which returns to the top and starts m_tick again.
 * Showing the window begins this cycle and hiding it stops it in whichever phase it is.
 */
#include "app/AboutWindow.h"

#include "foundation/Localizer.h"
#include "foundation/ResourceFolder.h"
#include "platform/DesktopServices.h"
#include "services/UpdateCheck.h"

#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>

AboutWindow::AboutWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutWindow"));
    setWindowTitle(tr_key(QStringLiteral("AboutWindow1")));
    auto* column = new QVBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(DesktopServices::iconFile(QStringLiteral("Tevanor"))).pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    auto* name = new QLabel(QStringLiteral("<b>Tevanor 3</b>"), this);
    name->setAlignment(Qt::AlignCenter);
    m_version = new QLabel(
        tr_key(QStringLiteral("TevanorControl88")).arg(UpdateCheck::runningVersion()), this);
    m_version->setObjectName(QStringLiteral("versionLine"));
    m_version->setAlignment(Qt::AlignCenter);
    m_credits = new QTextBrowser(this);
    m_credits->setObjectName(QStringLiteral("credits"));
    m_credits->setOpenExternalLinks(true);
    // The bar is hidden, but its value still moves the text.
    m_credits->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFile file(creditsFile());
    // If the file cannot be opened the credits stay empty and the window works as usual.
    if (file.open(QIODevice::ReadOnly))
        m_credits->setHtml(QString::fromUtf8(file.readAll()));
    m_credits->setMinimumSize(360, 220);
    for (QWidget* widget : {static_cast<QWidget*>(icon), static_cast<QWidget*>(name),
                            static_cast<QWidget*>(m_version), static_cast<QWidget*>(m_credits)})
        column->addWidget(widget);

    m_start.setSingleShot(true);
    m_start.setInterval(kStartDelayMs);
    // QTimer::start has several overloads; this picks the one without arguments, which keeps the
    // interval set below.
    connect(&m_start, &QTimer::timeout, &m_tick, qOverload<>(&QTimer::start));
    m_tick.setInterval(40);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        // The timer keeps running behind another window but nothing moves, so the scroll resumes
        // where it was.
        if (isActiveWindow())
            advance();
    });
    m_restart.setSingleShot(true);
    m_restart.setInterval(kEndPauseMs);
    connect(&m_restart, &QTimer::timeout, this, [this] {
        m_credits->verticalScrollBar()->setValue(0);
        m_tick.start();
    });
}

QString AboutWindow::creditsFile()
{
    return ResourceFolder::filePath(tr_key(QStringLiteral("TevanorControl78")));
}

QString AboutWindow::versionLine() const
{
    return m_version->text();
}

void AboutWindow::advance()
{
    QScrollBar* bar = m_credits->verticalScrollBar();
    // When the text fits, the maximum is 0 and the first tick goes straight to the end pause.
    if (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + 1);
        return;
    }
    m_tick.stop();
    m_restart.start();
}

void AboutWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_credits->verticalScrollBar()->setValue(0);
    m_start.start();
}

void AboutWindow::hideEvent(QHideEvent* event)
{
    m_start.stop();
    m_tick.stop();
    m_restart.stop();
    QDialog::hideEvent(event);
}
