/*
 * Routes files from drag and drop, choosers and the finder to the virtual hooks of a tool's panel.
 * A derived panel sets up its form, then calls formReady, and wires its buttons and drop areas
 * through the helpers here. Dropped files pass through eventFilter to dropFiles and then dropFile,
 * while a chosen file goes straight to the callback given with its button. Both ways end in the
 * host's refreshFolders, so that the other panels show the change too.
 */
#include "tools/ui/ToolsPanel.h"

#include "foundation/Settings.h"
#include "foundation/ui/FormText.h"
#include "platform/DesktopServices.h"
#include "tools/ui/ToolsUi.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>

namespace {

// Web addresses in the same drag are left out, and a drag without addresses, or null data, gives
// an empty list.
QStringList droppedFiles(const QMimeData* mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    return files;
}

} // namespace

ToolsPanel::ToolsPanel(TheToolsControl& tools, ToolsPanelHost& host, QWidget* parent)
    : QWidget(parent), m_tools(tools), m_host(host)
{}

void ToolsPanel::formReady()
{
    // Texts come first because their lengths count in the size hint read next.
    translateForm(this);
    m_formSize = sizeHint();
}

void ToolsPanel::dropFiles(const QStringList& paths)
{
    // An empty list gives an empty path here. A folder is passed over without the beep.
    const QString path = paths.value(0);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    dropFile(path);
    m_host.refreshFolders();
}

void ToolsPanel::dropFile(const QString&)
{
    DesktopServices::instance().beep();
}

bool ToolsPanel::takesFoundFile(const QString&) const
{
    return false;
}

void ToolsPanel::takeDropsOn(QWidget* area)
{
    area->setAcceptDrops(true);
    area->installEventFilter(this);
}

void ToolsPanel::chooseFileWith(QPushButton* button, const char* kindKey,
                                const QStringList& extensions, const QString& settingKey,
                                std::function<void(const QString&)> take)
{
    // The setting is read at each click, so the dialog starts from its value at that time. kindKey
    // is kept as a bare pointer and must outlive the panel, as a literal does.
    connect(button, &QPushButton::clicked, this, [this, kindKey, extensions, settingKey, take] {
        m_host.choose(ToolsPanelHost::Ask::File, ToolsUi::fileFilter(kindKey, extensions),
                      settingKey.isEmpty() ? QString() : Settings::string(settingKey),
                      [this, take](const QStringList& files) {
                          if (!files.isEmpty())
                              take(files.first());
                          m_host.refreshFolders();
                      });
    });
}

void ToolsPanel::chooseFolderWith(QPushButton* button, std::function<QString()> current,
                                  std::function<void(const QString&)> take)
{
    connect(button, &QPushButton::clicked, this, [this, current, take] {
        m_host.choose(ToolsPanelHost::Ask::Folder, {}, current(),
                      [this, take](const QStringList& folders) {
                          if (!folders.isEmpty())
                              take(folders.first());
                          m_host.refreshFolders();
                      });
    });
}

void ToolsPanel::searchWith(QPushButton* button, int finderButton)
{
    connect(button, &QPushButton::clicked, this,
            [this, finderButton] { m_host.searchMedia(finderButton); });
}

bool ToolsPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove &&
        event->type() != QEvent::Drop)
        return QWidget::eventFilter(watched, event);
    // The enter and move events derive from QDropEvent, so one cast serves all three.
    auto* drop = static_cast<QDropEvent*>(event);
    // Only file names from elsewhere: a list's own rows dragged over it are not files.
    const QStringList files = droppedFiles(drop->mimeData());
    if (files.isEmpty() ||
        (drop->source() && (drop->source() == watched || drop->source() == watched->parent()))) {
        drop->ignore();
        return true;
    }
    // Entering must be accepted too, or Qt would never deliver the drop.
    drop->acceptProposedAction();
    if (event->type() == QEvent::Drop)
        dropFiles(files);
    return true;
}
