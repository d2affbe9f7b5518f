/*
 * Turns bubble notifications into Qt signals. A show notification carries a position and a tag as
 * text; once these parse as numbers, the tag selects a title and text from a property list and the
 * finished bubble is emitted. A hide notification is passed on as a plain signal.
 */
#include "services/BubblesControl.h"

#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/PropertyList.h"
#include "foundation/ResourceFolder.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "platform/DesktopServices.h"

BubblesControl::BubblesControl(QObject* parent) : QObject(parent)
{
    NotificationCenter& center = NotificationCenter::instance();
    center.observe(this, NotificationNames::affBubbles, [this](const Notification& n) {
        // Texts of numbers ("%f", "%d"), as the controls post them; anything else shows nothing.
        bool xOk = false, yOk = false, tagOk = false;
        const double x = n.payload.value(QStringLiteral("x")).toString().toDouble(&xOk);
        const double y = n.payload.value(QStringLiteral("y")).toString().toDouble(&yOk);
        const int tag = n.payload.value(QStringLiteral("tag")).toString().toInt(&tagOk);
        if (!xOk || !yOk || !tagOk)
            return;
        Bubble bubble = entry(tag);
        // Moves the bubble 220 to the left: x = 300.4 gives 80.
        bubble.at = QPoint(qRound(x) - 220, qRound(y));
        emit showRequested(bubble);
        // A setting of 1 silences the sound; other values play it.
        if (Settings::integer(SettingsKeys::soundBulle) != 1)
            DesktopServices::instance().playSound(QStringLiteral("bubbles"));
    });
    center.observe(this, NotificationNames::hideBubbles,
                   [this](const Notification&) { emit hideRequested(); });
}

BubblesControl::~BubblesControl()
{
    // The observers capture this object, so they must be gone before it is.
    NotificationCenter::instance().remove(this);
}

QString BubblesControl::tableFile()
{
    return ResourceFolder::filePath(tr_key(QStringLiteral("BubblesControl1")));
}

BubblesControl::Bubble BubblesControl::entry(int tag)
{
    const QVariantList texts =
        PropertyList::readDictionary(tableFile()).value(QString::number(tag)).toList();
    Bubble bubble;
    // An unknown tag gives an empty list, and value() then returns an empty text instead of
    // failing.
    bubble.title = texts.value(0).toString();
    bubble.text = texts.value(1).toString();
    return bubble;
}

int BubblesControl::delayMs()
{
    // Seconds to whole milliseconds: 1.5 gives 1500.
    return qRound(Settings::helpBubbleDelay() * 1000);
}
