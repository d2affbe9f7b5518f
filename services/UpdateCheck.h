#pragma once

#include "services/UpdateRecord.h"

#include <QObject>
#include <QString>

// Asks the maker's update server for the application's latest version, in the background, with a
// time limit: the record is a property list whose `lastVersion` names the newest release. A
// record that cannot be fetched or read leaves `readable` false.
class UpdateCheck : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        bool readable = false;
        QString lastVersion;
        // Compared as version numbers ("3.10" after "3.9"; an older one on the server is not
        // offered); texts that are not numbers are compared as texts.
        bool isNewer(const QString& running) const;
    };

    explicit UpdateCheck(QObject* parent = nullptr);

    static QString recordUrl();
    static QString runningVersion();
    static Result parse(const QByteArray& record);

    // A check already under way is not started twice.
    void start(int timeoutSeconds = 15);
    bool isRunning() const;

signals:
    void finished(const UpdateCheck::Result& result);

private:
    UpdateRecord m_record;
};

Q_DECLARE_METATYPE(UpdateCheck::Result)
