#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

// A fresh, empty home folder for one test: the settings, the support folder and the task store
// all live under HOME, so each test starts from a clean installation.
class TestHome
{
public:
    TestHome() { qputenv("HOME", m_dir.path().toUtf8()); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};
