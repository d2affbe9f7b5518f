/*
 * Builds a floating row of four buttons that drives a PreviewPlayer and mirrors its state. Clicks
 * go straight to the player, and the play/pause button changes its look when the player reports
 * back, through showPaused. The player is held by reference and must outlive this window, since
 * closing the window calls into it.
 */
#include "analysis/ui/PreviewRemote.h"

#include "analysis/PreviewPlayer.h"
#include "foundation/Localizer.h"
#include "foundation/ResourceFolder.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>

namespace {

QIcon image(const QString& name)
{
    return QIcon(ResourceFolder::filePath(QStringLiteral("icons/%1.svg").arg(name)));
}

} // namespace

PreviewRemote::PreviewRemote(PreviewPlayer& player, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_player(player)
{
    setObjectName(QStringLiteral("previewRemote"));
    setWindowTitle(tr_key(QStringLiteral("PreviewRemote1")));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    m_backward = addButton(QStringLiteral("btn_retrapide"), QStringLiteral("PreviewRemote2"));
    m_playPause = addButton(QStringLiteral("btn_pause"), QStringLiteral("PreviewRemote4"));
    m_playPause->setObjectName(QStringLiteral("btnPlayPause"));
    m_stop = addButton(QStringLiteral("btn_stop"), QStringLiteral("PreviewRemote5"));
    m_forward = addButton(QStringLiteral("btn_avrapide"), QStringLiteral("PreviewRemote6"));
    for (QToolButton* button : {m_backward, m_playPause, m_stop, m_forward})
        row->addWidget(button);

    connect(m_playPause, &QToolButton::clicked, &player, &PreviewPlayer::playPause);
    connect(m_stop, &QToolButton::clicked, &player, &PreviewPlayer::stop);
    connect(m_forward, &QToolButton::clicked, &player, &PreviewPlayer::forward);
    connect(m_backward, &QToolButton::clicked, &player, &PreviewPlayer::backward);
    connect(&player, &PreviewPlayer::pausedChanged, this, &PreviewRemote::showPaused);
    // A start resets the button to its playing look even when the window stays hidden, so a stale
    // paused look cannot survive into a new run.
    connect(&player, &PreviewPlayer::started, this, [this] {
        showPaused(false);
        if (!m_player.controllable())
            return; // a player with its own controls
        show();
        raise();
    });
    connect(&player, &PreviewPlayer::ended, this, &QWidget::hide);
}

QToolButton* PreviewRemote::addButton(const QString& image, const QString& tipKey)
{
    auto* button = new QToolButton(this);
    button->setObjectName(image);
    // The image name is kept as a property because a QIcon cannot be asked for it; playPauseImage
    // reads it back.
    button->setProperty("image", image);
    // The leading :: is needed, as the parameter hides the function of the same name.
    button->setIcon(::image(image));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setToolTip(tr_key(tipKey));
    return button;
}

void PreviewRemote::closeEvent(QCloseEvent* event)
{
    m_player.stop();
    QWidget::closeEvent(event);
}

QString PreviewRemote::playPauseImage() const
{
    return m_playPause->property("image").toString();
}

void PreviewRemote::showPaused(bool paused)
{
    // The image names what a click would do next: paused gives btn_play, playing gives btn_pause.
    const QString shown = paused ? QStringLiteral("btn_play") : QStringLiteral("btn_pause");
    m_playPause->setProperty("image", shown);
    m_playPause->setIcon(image(shown));
    m_playPause->setToolTip(
        tr_key(paused ? QStringLiteral("PreviewRemote3") : QStringLiteral("PreviewRemote4")));
}
