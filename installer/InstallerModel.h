#pragma once

#include "platform/EnvironmentCheck.h"

#include <QObject>
#include <QStringList>
#include <memory>

class ToolRun;

// The installer as logic: the three rows of what the media work needs, the one privileged
// command that installs the packages they miss, how its end is judged (its exit status, then a
// fresh check), and the hand-over to the application.
class InstallerModel : public QObject
{
    Q_OBJECT
public:
    explicit InstallerModel(QObject* parent = nullptr);
    ~InstallerModel() override;

    const QList<EnvironmentCheck::Row>& rows() const { return m_rows; }
    int numOk() const;
    bool canLaunch() const { return numOk() == m_rows.size(); }
    bool installing() const { return m_run != nullptr; }
    // A fresh check of every row.
    void refresh();

    // The packages to install and the command that does it, asking the password once.
    QStringList packages() const { return EnvironmentCheck::packagesFor(m_rows); }
    static QStringList installCommand(const QStringList& packages);
    // The pkexec that runs it: /usr/bin/pkexec (tests give one that asks nothing; empty restores
    // the system's).
    static QString pkexecProgram();
    static void setPkexecProgram(const QString& path);
    // Starts the installation; false (nothing started) when nothing can be installed or one runs.
    bool install();
    // What a failed installation says, from its exit status and its last lines of output.
    static QString failureReason(int exitCode, const QString& output);

    // Starts the application (without a shell) and asks to quit; false when it cannot be found.
    bool launch();
    static QString applicationProgram();

signals:
    void rowsChanged();
    void installStarted();
    // `ok`: every row is present now; otherwise `reason` says why not.
    void installFinished(bool ok, const QString& reason);
    void quitWanted();

private:
    void onInstallEnded();

    QList<EnvironmentCheck::Row> m_rows;
    std::unique_ptr<ToolRun> m_run;
    QString m_output;
};
