#pragma once

#include <QWidget>

class PreviewPlayer;
class QToolButton;

// The remote of the preview: play/pause, stop, forward, back. A small tool window of its own (a
// sheet of the main window must not block it) that stays above the others while the player runs,
// and hides when it ends; closing it stops the player. Each button is known by the image it shows
// ("btn_pause" while playing, "btn_play" while paused).
class PreviewRemote : public QWidget
{
    Q_OBJECT
public:
    PreviewRemote(PreviewPlayer& player, QWidget* parent = nullptr);

    QToolButton* playPauseButton() const { return m_playPause; }
    QToolButton* stopButton() const { return m_stop; }
    QToolButton* forwardButton() const { return m_forward; }
    QToolButton* backwardButton() const { return m_backward; }
    // The image the play/pause button shows: "btn_pause" or "btn_play".
    QString playPauseImage() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QToolButton* addButton(const QString& image, const QString& tipKey);
    void showPaused(bool paused);

    PreviewPlayer& m_player;
    QToolButton* m_playPause;
    QToolButton* m_stop;
    QToolButton* m_forward;
    QToolButton* m_backward;
};
