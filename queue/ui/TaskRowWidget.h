#pragma once

#include <QFrame>
#include <QPointer>

class QLabel;
class QProgressBar;
class QToolButton;
#include "queue/Tn3TaskView.h"

// One row of the queue window: shows a task item's state and forwards the user's actions to it.
class TaskRowWidget : public QFrame
{
    Q_OBJECT
public:
    explicit TaskRowWidget(Tn3TaskView* item, QWidget* parent = nullptr);
    Tn3TaskView* item() const { return m_item; }

    static QIcon icon(const QString& name);

signals:
    void detailsRequested(Tn3TaskView* item);
    void warningRequested(Tn3TaskView* item);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh();
    void showAlert(const QString& messageKey, const QString& informativeKey);

    // The item may go while a menu or an alert of the row is open.
    QPointer<Tn3TaskView> m_item;
    QLabel* m_colour;
    QLabel* m_title;
    QLabel* m_uid;
    QLabel* m_status;
    QProgressBar* m_bar;
    QToolButton* m_stop;
    QToolButton* m_pause;
    QToolButton* m_preview;
    QToolButton* m_warning;
};
