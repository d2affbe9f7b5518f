/*
 * Reads the key=value lines of sample-dvd.txt once, in the constructor, and answers from that map
 * afterwards. A missing or unreadable description leaves the map empty, which isValid reports;
 * value then gives empty strings.
 */
#pragma once

#include <QFile>
#include <QHash>
#include <QString>

// What a sample DVD was built with (scripts/make-sample-dvd writes sample-dvd.txt beside it).
class SampleDvd
{
public:
    explicit SampleDvd(const QString& folder) : m_folder(folder)
    {
        QFile description(folder + QStringLiteral("/sample-dvd.txt"));
        if (description.open(QIODevice::ReadOnly | QIODevice::Text)) {
            for (const QByteArray& line : description.readAll().split('\n')) {
                const int equals = line.indexOf('=');
                // Lines without a key are skipped. The split is at the first equals sign, so a
                // value may hold more of them.
                if (equals > 0)
                    m_values.insert(QString::fromUtf8(line.left(equals)),
                                    QString::fromUtf8(line.mid(equals + 1)));
            }
        }
    }
    bool isValid() const { return !m_values.isEmpty(); }
    QString folder() const { return m_folder; }
    QString videoTs() const { return m_folder + QStringLiteral("/VIDEO_TS"); }
    // The same disc as an image, when it was built with one.
    QString image() const
    {
        const QString name = value(QStringLiteral("iso"));
        return name.isEmpty() ? QString() : m_folder + QLatin1Char('/') + name;
    }
    QString value(const QString& key) const { return m_values.value(key); }
    // Titles count from 1; an unknown title gives 0.
    int seconds(int title) const
    {
        return value(QStringLiteral("title%1_seconds").arg(title)).toInt();
    }

private:
    QString m_folder;
    QHash<QString, QString> m_values;
};
