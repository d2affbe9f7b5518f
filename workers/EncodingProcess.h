#pragma once

#include "foundation/TaskWorker.h"
#include "workers/EncodingCommand.h"

// One encoding pass: builds the mencoder command from the task's records, runs it, reports its
// progress and performs the end of the pass (recap folder, end of job, chunk of a join, video
// code).
class EncodingProcess : public TaskWorker
{
    Q_OBJECT
public:
    using TaskWorker::TaskWorker;

    // pass: "only", "first" or "second".
    void startProcess(const QString& uid, const QString& pass);
    void changeBoolAff() { m_afficherFPS = !m_afficherFPS; }
    void changeDisplay() override { changeBoolAff(); }

    const QString& pathFile() const { return m_pathFile; }

protected:
    void handleChunk(const QString& text) override;
    void completeTask() override;
    QStringList expectedOutputs() const override { return {m_pathFile}; }

private:
    bool checkInputs(const QVariantMap& encodage, const QVariantMap& infoSource);
    void writeHandOverRecords();
    void prepareRecapFolder();
    void announceEndOfJob();
    void changeFourcc();

    QString m_idTaskSave;
    QString m_pathFile;
    QString m_fourcc;
    QString m_debutDate;
    qint64 m_dureeSec = 0;
    bool m_changeIcone = true;
    bool m_needCreateRecap = false;
    bool m_needCreateRecap2 = false;
    bool m_onlyOrSecond = true;
    bool m_afficherFPS = false;
};
