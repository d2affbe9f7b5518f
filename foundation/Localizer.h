#pragma once

#include <QHash>
#include <QString>

// The texts shown to the user, looked up by key ("TaskController12") in
// {resources}/strings/<language>.plist. English is complete; another language falls back to
// English for the keys it lacks, and a key found nowhere shows as itself, never as an empty text.
// Formats use %1, %2 … and are filled with QString::arg.
class Localizer
{
public:
    static Localizer& instance();

    QString text(const QString& key);

    // The two-letter language in use: the one set here, else the system locale's.
    QString language() const;
    void setLanguage(const QString& language); // empty: back to the system locale
    void reload();                             // forgets the loaded tables

private:
    const QHash<QString, QString>& table(const QString& language);

    QString m_language;
    QHash<QString, QHash<QString, QString>> m_tables;
};

// Shorthand used everywhere a text is shown.
QString tr_key(const QString& key);
