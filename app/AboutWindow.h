#pragma once

#include <QDialog>
#include <QTimer>

class QLabel;
class QTextBrowser;

// The about window: the version and the credits, which start scrolling a few seconds after the
// window opens, move on while the window is in front, and after the end wait and start again.
class AboutWindow : public QDialog
{
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);

    QString versionLine() const;
    QTextBrowser* credits() const { return m_credits; }
    static QString creditsFile();

    // One tick of the scroll: a step down, or at the end the pause before the top.
    void advance();
    bool scrolling() const { return m_tick.isActive(); }
    bool pausedAtEnd() const { return m_restart.isActive(); }

    static constexpr int kStartDelayMs = 8000;
    static constexpr int kEndPauseMs = 3000;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QLabel* m_version;
    QTextBrowser* m_credits;
    QTimer m_start;
    QTimer m_tick;
    QTimer m_restart;
};
