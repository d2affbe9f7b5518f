#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>

// The per-user settings store: the property list
// "~/Library/Preferences/com.ostrevan.tevanor3.plist".
//
// Nothing is cached: every read opens the file again, so a value written anywhere (by the
// preferences window, or by another program sharing the store) is seen by the next read.
// No defaults are registered; each reader decides what an absent key means, and the typed
// accessors below carry those decisions for the keys whose absence is not simply 0 or empty.
class Settings
{
public:
    static QString domainFilePath();
    static QString oldDomainFilePath();
    // Once the user has removed the application's files, nothing may write them again before the
    // program ends (windows remember their state as they close): writes are then dropped.
    static void setWritable(bool writable);

    static bool exists(const QString& key);
    static QVariant object(const QString& key); // invalid when absent
    static int integer(const QString& key);     // 0 when absent or not a number
    static QString string(const QString& key);  // empty when absent; numbers as decimal text

    static bool setInteger(const QString& key, int value);
    static bool setString(const QString& key, const QString& value);
    static bool setObject(const QString& key, const QVariant& value);
    static bool remove(const QString& key);

    // Moves the keys of "Tevanor3.plist" (XML or binary) into the store when the store's file does
    // not exist yet, then deletes the older file. Returns whether a migration took place.
    static bool migrateOldPreferences();

    // Typed accessors for keys whose absence means something other than 0 or empty.
    static bool storageInCustomFolder();           // emplacementChoice present and 1
    static std::optional<int> afterEncoding();     // nothing when absent
    static std::optional<int> eventTasksManager(); // absent: the window turns fully transparent
    static double opacityTasksManager();           // text "0.35" -> 0.35; absent -> 0
    static bool setOpacityTasksManager(double opacity);
    static bool toolbarHidden();     // taskBarVisible "YES" means hidden
    static bool generIndex();        // absent counts as 1
    static int videoCodec();         // absent: 2 (XviD)
    static int qvPopup();            // absent: 1
    static int passpopup();          // absent: 0 (one pass)
    static double helpBubbleDelay(); // delaiBulle; absent or 0 -> 0.5 s
    static bool helpBubblesShown();  // helpBubbles "1"

private:
    static QVariantMap load();
    static bool save(const QVariantMap& domain);
    // Reads, changes and rewrites the file under the lock shared by every program of ours;
    // `change` says whether there is anything to write.
    static bool update(const std::function<bool(QVariantMap&)>& change);
};
