#include "foundation/Settings.h"

#include "foundation/PropertyList.h"
#include "foundation/SettingsKeys.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

namespace {

bool s_writable = true;

QString preferencesFolder()
{
    return QDir::homePath() + QStringLiteral("/Library/Preferences");
}

std::optional<int> optionalInteger(const QString& key)
{
    if (!Settings::exists(key))
        return std::nullopt;
    return Settings::integer(key);
}

int integerOr(const QString& key, int fallback)
{
    return Settings::exists(key) ? Settings::integer(key) : fallback;
}

} // namespace

QString Settings::domainFilePath()
{
    return preferencesFolder() + QStringLiteral("/com.ostrevan.tevanor3.plist");
}

QString Settings::oldDomainFilePath()
{
    return preferencesFolder() + QStringLiteral("/Tevanor3.plist");
}

QVariantMap Settings::load()
{
    return PropertyList::readDictionary(domainFilePath());
}

void Settings::setWritable(bool writable)
{
    s_writable = writable;
}

bool Settings::save(const QVariantMap& domain)
{
    if (!s_writable)
        return false;
    QDir().mkpath(preferencesFolder());
    return PropertyList::writeDictionary(domainFilePath(), domain);
}

bool Settings::exists(const QString& key)
{
    return load().contains(key);
}

QVariant Settings::object(const QString& key)
{
    return load().value(key);
}

int Settings::integer(const QString& key)
{
    const QVariant value = object(key);
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Bool:
        return static_cast<int>(value.toLongLong());
    case QMetaType::Double:
        return static_cast<int>(value.toDouble());
    case QMetaType::QString: {
        // Like a scanner: the leading integer of the text, 0 when there is none.
        const QString text = value.toString().trimmed();
        qsizetype end = 0;
        if (end < text.size() && (text[end] == u'-' || text[end] == u'+'))
            ++end;
        while (end < text.size() && text[end].isDigit())
            ++end;
        return text.left(end).toInt();
    }
    default:
        return 0;
    }
}

QString Settings::string(const QString& key)
{
    const QVariant value = object(key);
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toString();
    default:
        return {};
    }
}

bool Settings::update(const std::function<bool(QVariantMap&)>& change)
{
    if (!s_writable)
        return false;
    // The window and the front end both read, change and rewrite the whole file: one at a time,
    // or one of them writes back a copy without the other's change. A holder that died leaves a
    // stale lock, which is taken over.
    QDir().mkpath(preferencesFolder());
    QLockFile lock(domainFilePath() + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    // QLockFile::tryLock(timeout) sleeps a tenth of a second, then twice as long, between tries:
    // a write that meets the other program's, a few milliseconds long, would sit out the sleep.
    QDeadlineTimer deadline(15000);
    while (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    QVariantMap domain = load();
    if (!change(domain))
        return true;
    return save(domain);
}

bool Settings::setObject(const QString& key, const QVariant& value)
{
    return update([&](QVariantMap& domain) {
        domain.insert(key, value);
        return true;
    });
}

bool Settings::setInteger(const QString& key, int value)
{
    return setObject(key, QVariant::fromValue(static_cast<qlonglong>(value)));
}

bool Settings::setString(const QString& key, const QString& value)
{
    return setObject(key, value);
}

bool Settings::remove(const QString& key)
{
    return update([&](QVariantMap& domain) { return domain.remove(key) > 0; });
}

bool Settings::migrateOldPreferences()
{
    if (QFileInfo::exists(domainFilePath()) || !QFileInfo::exists(oldDomainFilePath()))
        return false;
    const std::optional<QVariant> old = PropertyList::readFile(oldDomainFilePath());
    // An unreadable old file is kept: deleting it would lose the user's settings for good.
    if (!old || old->typeId() != QMetaType::QVariantMap)
        return false;
    bool migrated = false;
    const bool written = update([&](QVariantMap& domain) {
        // Another program of ours may have made the store meanwhile: it stays as it is.
        if (QFileInfo::exists(domainFilePath()))
            return false;
        domain = old->toMap();
        migrated = true;
        return true;
    });
    if (!written || !migrated)
        return false;
    QFile::remove(oldDomainFilePath());
    return true;
}

bool Settings::storageInCustomFolder()
{
    return exists(SettingsKeys::emplacementChoice) && integer(SettingsKeys::emplacementChoice) == 1;
}

std::optional<int> Settings::afterEncoding()
{
    return optionalInteger(SettingsKeys::afterEncoding);
}

std::optional<int> Settings::eventTasksManager()
{
    return optionalInteger(SettingsKeys::eventTasksManager);
}

double Settings::opacityTasksManager()
{
    bool ok = false;
    const double value = string(SettingsKeys::opacityTasksManager).toDouble(&ok);
    return ok ? value : 0.0;
}

bool Settings::setOpacityTasksManager(double opacity)
{
    return setString(SettingsKeys::opacityTasksManager, QString::asprintf("%.2f", opacity));
}

bool Settings::toolbarHidden()
{
    return string(SettingsKeys::taskBarVisible) == QLatin1String("YES");
}

bool Settings::generIndex()
{
    return integerOr(SettingsKeys::generIndex, 1) != 0;
}

int Settings::videoCodec()
{
    return integerOr(SettingsKeys::videoCodec, 2);
}

int Settings::qvPopup()
{
    return integerOr(SettingsKeys::qvPopup, 1);
}

int Settings::passpopup()
{
    return integerOr(SettingsKeys::passpopup, 0);
}

double Settings::helpBubbleDelay()
{
    const int seconds = integer(SettingsKeys::delaiBulle);
    return seconds > 0 ? seconds : 0.5;
}

bool Settings::helpBubblesShown()
{
    return string(SettingsKeys::helpBubbles) == QLatin1String("1");
}
