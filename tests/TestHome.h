#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QTemporaryDir>
#include <QtGlobal>

// A fresh, empty home folder for one test: the settings, the support folder, the task store, the
// desktop's data, configuration and cache folders (the trash among them) and the temporary
// folder all live under it, so each test starts from a clean installation and writes nothing
// outside its own folder. The environment the test started with comes back when the home goes.
// A new home may be made before the previous one goes (an init() that replaces it): each is made
// in the test's own temporary folder, never inside the other.
class TestHome
{
public:
    TestHome() : m_dir(original().value("TMPDIR", QDir::tempPath().toUtf8()) + "/home-XXXXXX")
    {
        set("HOME", m_dir.path());
        set("XDG_DATA_HOME", m_dir.filePath(QStringLiteral(".local/share")));
        set("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral(".config")));
        set("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral(".cache")));
        set("TMPDIR", m_dir.filePath(QStringLiteral("tmp")));
    }
    ~TestHome()
    {
        // Only while this home is the current one: a newer one may already be in place.
        if (qgetenv("HOME") != m_dir.path().toUtf8())
            return;
        for (const char* name : kNames) {
            const QByteArray value = original().value(name);
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    static constexpr const char* kNames[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                                             "XDG_CACHE_HOME", "TMPDIR"};

    // The environment before the first home was made.
    static const QHash<QByteArray, QByteArray>& original()
    {
        static const QHash<QByteArray, QByteArray> values = [] {
            QHash<QByteArray, QByteArray> saved;
            for (const char* name : kNames) {
                if (qEnvironmentVariableIsSet(name))
                    saved.insert(name, qgetenv(name));
            }
            return saved;
        }();
        return values;
    }

    static void set(const char* name, const QString& folder)
    {
        (void)original();
        QDir().mkpath(folder);
        qputenv(name, folder.toUtf8());
    }

    QTemporaryDir m_dir;
};
