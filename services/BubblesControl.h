#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

// The help bubbles while they are switched on: a control that the pointer rests on asks for its
// bubble ("affBubbles" with the pointer's place and the control's tag); the bubble's texts come
// from the help table of the language in use, read afresh each time; "hideBubbles" hides it.
class BubblesControl : public QObject
{
    Q_OBJECT
public:
    struct Bubble
    {
        QString title;
        QString text;
        QPoint at; // where the bubble's corner goes, in screen coordinates
    };

    explicit BubblesControl(QObject* parent = nullptr);
    ~BubblesControl() override;

    static QString tableFile(); // {resources}/ + the text of "BubblesControl1"
    // The title and explanation of a tag; empty texts for a tag the table does not hold.
    static Bubble entry(int tag);
    static int delayMs(); // delaiBulle seconds; absent or 0: half a second

signals:
    void showRequested(const BubblesControl::Bubble& bubble);
    void hideRequested();
};

Q_DECLARE_METATYPE(BubblesControl::Bubble)
