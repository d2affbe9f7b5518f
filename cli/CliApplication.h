#pragma once

#include "analysis/EncodeSettings.h"
#include "cli/EncodeOptions.h"

#include <QStringList>
#include <functional>

class QueueRun;
class TevanorControl;

// The headless front end: the same analysis, settings rules, job creation and queue as the
// windows. Exit status: 0 success, 1 a task failed, 2 bad usage or refused settings.
class CliApplication
{
public:
    int run(const QStringList& arguments);

private:
    int analyse(const QStringList& arguments);
    int encode(const QStringList& arguments);
    int audio(const QStringList& arguments);
    int subtitles(const QStringList& arguments);
    int queue(const QStringList& arguments);

    // Options, destination, analysis and settings, as every job needs them; false (with the
    // message printed) when one of them is refused. `subtitles` and `crop` override the options.
    bool prepare(const QStringList& arguments, const QString& subtitles, const QString& crop,
                 EncodeOptions& options, TevanorControl& control, EncodeSettings& settings,
                 SourceDescription& source);
    bool readOptions(const QStringList& arguments, const QString& subtitles, const QString& crop,
                     EncodeOptions& options);
    bool analyseAndSet(const EncodeOptions& options, TevanorControl& control,
                       EncodeSettings& settings, SourceDescription& source);
    // Analyses the source of the options; false (with the message printed) when it cannot be.
    bool analyseSource(TevanorControl& control, const EncodeOptions& options);
    bool settingsFor(const EncodeOptions& options, const TevanorControl& control,
                     EncodeSettings& settings, SourceDescription& source, QString& error);
    // Runs the queue until nothing is left to start; 1 when one of `jobs` failed.
    int runQueue(const QStringList& jobs, int targetMb, int simultaneousTasks = 0);
    // `stillComing`: tasks of the jobs are still being made while the queue runs.
    int runQueue(QueueRun& run, const QStringList& jobs, int targetMb,
                 const std::function<bool()>& stillComing = {});
    void printSummary(const QStringList& jobs, int targetMb) const;

    QStringList m_producedFiles;
};
