#pragma once

#include <QObject>
#include <QString>
#include <memory>

class ToolRun;

// Asks the maker's update server for the latest version, in the background, with a time limit:
// the record is a property list whose `lastVersion` names the newest release. A record that
// cannot be fetched or read leaves `readable` false.
class UpdateCheck : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        bool readable = false;
        QString lastVersion;
        bool isNewer(const QString& running) const { return readable && lastVersion != running; }
    };

    explicit UpdateCheck(QObject* parent = nullptr);
    ~UpdateCheck() override;

    // The record's address: $TEVANOR_UPDATE_SERVER (a mirror, or a test's folder given as a
    // file:// address) or the maker's server, then "/updates/tn3check.xml".
    static QString recordUrl();
    static QString runningVersion();
    static Result parse(const QByteArray& record);

    // A check already under way is not started twice.
    void start(int timeoutSeconds = 15);
    bool isRunning() const;

signals:
    void finished(const UpdateCheck::Result& result);

private:
    void onEnded();

    std::unique_ptr<ToolRun> m_run;
    QString m_file;
};

Q_DECLARE_METATYPE(UpdateCheck::Result)
