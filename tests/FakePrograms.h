#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// Chooses what the fake media programs do (see tests/fakes/fakeprog.cpp) and points the
// resource folder at them. Every setting made through this object is undone with it.
class FakePrograms
{
public:
    FakePrograms() { qputenv("TEVANOR_RESOURCES", TEVANOR_FAKE_RESOURCES); }
    ~FakePrograms()
    {
        for (const QByteArray& name : m_set)
            qunsetenv(name.constData());
        qunsetenv("TEVANOR_RESOURCES");
    }
    // set("EXIT", "1") for every program, set("EXIT", "1", "mencoder") for one.
    void set(const char* setting, const QByteArray& value, const QString& program = {})
    {
        QByteArray name = "FAKE_";
        if (!program.isEmpty()) {
            for (QChar c : program)
                name += c.isLetterOrNumber() ? c.toUpper().toLatin1() : '_';
            name += '_';
        }
        name += setting;
        qputenv(name.constData(), value);
        m_set.append(name);
    }
    static QString path(const QString& program)
    {
        return QStringLiteral(TEVANOR_FAKE_RESOURCES "/") + program;
    }

private:
    QList<QByteArray> m_set;
};
