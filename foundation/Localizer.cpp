/*
 * Finds the texts shown to the user in one table per language, read from a property list on first
 * use and kept until reload(). The language is worked out again at each lookup, so setLanguage()
 * takes effect on the next text without dropping any table.
 */
#include "foundation/Localizer.h"

#include "foundation/PropertyList.h"
#include "foundation/ResourceFolder.h"

#include <QLocale>

namespace {

const QString kEnglish = QStringLiteral("en");

QHash<QString, QString> loadTable(const QString& language)
{
    QHash<QString, QString> table;
    const QVariantMap map = PropertyList::readDictionary(
        ResourceFolder::filePath(QStringLiteral("strings/%1.plist").arg(language)));
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        table.insert(it.key(), it.value().toString());
    return table;
}

} // namespace

Localizer& Localizer::instance()
{
    static Localizer localizer;
    return localizer;
}

QString Localizer::language() const
{
    if (!m_language.isEmpty())
        return m_language;
    // "en_GB" gives "en"; the "C" locale gives a single letter and falls to English.
    const QString system = QLocale::system().name().left(2).toLower();
    return system.size() == 2 && system != QLatin1String("c") ? system : kEnglish;
}

void Localizer::setLanguage(const QString& language)
{
    m_language = language;
}

void Localizer::reload()
{
    m_tables.clear();
}

// A language without a file gets an empty table, which is kept like the others. The reference
// points into m_tables and loading another language may move it, so text() copies its value out
// before asking for English.
const QHash<QString, QString>& Localizer::table(const QString& language)
{
    auto it = m_tables.find(language);
    if (it == m_tables.end())
        it = m_tables.insert(language, loadTable(language));
    return *it;
}

QString Localizer::text(const QString& key)
{
    const QString lang = language();
    const QString own = table(lang).value(key);
    if (!own.isEmpty())
        return own;
    if (lang != kEnglish) {
        const QString english = table(kEnglish).value(key);
        if (!english.isEmpty())
            return english;
    }
    return key;
}

QString tr_key(const QString& key)
{
    return Localizer::instance().text(key);
}
