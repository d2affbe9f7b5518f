/*
 * Overrides the hooks of JoinProcess, which keeps the whole sequence from record to deletion.
 */
#pragma once

#include "workers/JoinProcess.h"

// Joins VOB files byte-wise with cat ("jointaskvob").
class JoinVobProcess : public JoinProcess
{
    Q_OBJECT
public:
    using JoinProcess::JoinProcess;

protected:
    QString folderKey() const override { return QStringLiteral("joinVobProcess1"); }
    QString inputKey() const override { return QStringLiteral("joinVobProcess2"); }
    QString deleteKey() const override { return QStringLiteral("needDel"); }
    // The output must then be at least as large as the inputs together, with no allowance.
    bool byteWise() const override { return true; }
    void launchJoin() override;
    void reportPercent(const QString& percent) override;
};
