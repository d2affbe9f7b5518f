#pragma once

#include "foundation/TaskWrapperController.h"

#include <QObject>
#include <QStringList>

class TaskWrapper;

// The first stage of an analysis: the duration of a VOB file (its timestamps read through), or the
// titles of a DVD folder (one tcprobe run for every title), the longest of them, and its chapters.
// The result is posted as "retourDuree" (this object is the sender); the chapter times go to
// "enc/tmp/chaptersTimes.plist" and to chapterTimesRead().
//
// The chapters are those of the title the analysis ends on: the longest one after a scan of the
// disc, the one asked for otherwise, so that a chapter range of another title is measured on
// that title's own chapters.
class AnalyseFile : public QObject, public TaskWrapperController
{
    Q_OBJECT
public:
    explicit AnalyseFile(QObject* parent = nullptr);
    ~AnalyseFile() override;

    // angle: the title to analyse alone, or 0 (or -1) to scan the disc and take the longest.
    // titleCount: the disc's number of titles, known from an earlier scan when a title is asked
    // for.
    void analyse(const QString& path, int angle, int titleCount = 0);
    void cancel();
    bool isRunning() const;

    // TaskWrapperController
    void processStarted() override;
    void appendOutput(const QString& text) override;
    void processFinished() override;

signals:
    // The disc could not be read as a DVD (no title count in the first report).
    void analysisFailed();
    void chapterTimesRead(const QStringList& chapterStarts);

private:
    void run(const QStringList& arguments);
    void onRunFinished();
    void checkDuree();
    void postVobDuration(const QString& duree);
    void workWithTSFolder();
    void keepChapters(const QStringList& chapters);

    TaskWrapper* m_wrapper = nullptr;
    // Which analysis a VOB's reading belongs to: one that was cancelled or replaced posts nothing.
    quint64 m_generation = 0;
    bool m_readingVob = false;
    QString m_pathFile;
    int m_userAngle = 0;
    int m_nbreAngle = 0;
    int m_angleTermined = 0;
    int m_angleSelected = 0;
    QStringList m_titlesTimes;
    QString m_realAngle;
    QString m_resultatAnalyse;
};
