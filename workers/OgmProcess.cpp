/*
 * Checks a stored demux request, runs ogmdemux on it and puts the streams it wrote in place.
 * startProcess reads the record, refuses missing paths or malformed fields, claims the output
 * names and launches the tool on the partial base; completeTask then commits what appeared and
 * reports the end. The claim has to come before the launch, because both the tool's -o argument
 * and the later commit go through the same m_output.
 */
#include "workers/OgmProcess.h"

#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/RecordFields.h"
#include "foundation/StepOutput.h"
#include "foundation/TaskStore.h"
#include "foundation/WorkerController.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kRecord = QStringLiteral("demuxProcess.plist");

} // namespace

OgmProcess::OgmProcess(WorkerController* controller, QObject* parent)
    : TaskWorker(controller, parent)
{}

OgmProcess::~OgmProcess() = default;

// Position 0 stands for video, 1 for sound and 2 for subtitles, and a '0' there drops that kind:
// "010" gives "-nt" and "-nv". The text must have at least three characters, since at() must not
// be called past the end.
QStringList OgmProcess::skipOptions(const QString& whatToExtract)
{
    QStringList options;
    if (whatToExtract.at(2) == QLatin1Char('0'))
        options << QStringLiteral("-nt");
    if (whatToExtract.at(1) == QLatin1Char('0'))
        options << QStringLiteral("-na");
    if (whatToExtract.at(0) == QLatin1Char('0'))
        options << QStringLiteral("-nv");
    return options;
}

// How many streams the film holds is not asked beforehand, so each name that may appear is listed:
// 4 for video, 9 x 6 for sound and 9 for subtitles, 67 in all.
QStringList OgmProcess::streamSuffixes()
{
    QStringList suffixes;
    for (int n = 1; n <= 4; ++n)
        suffixes << QStringLiteral("-v%1.avi").arg(n);
    for (int n = 1; n <= 9; ++n) {
        for (const char* kind : {"mp3", "ogg", "wav", "ac3", "aac", "raw"})
            suffixes << QStringLiteral("-a%1.%2").arg(n).arg(QLatin1String(kind));
    }
    for (int n = 1; n <= 9; ++n)
        suffixes << QStringLiteral("-t%1.srt").arg(n);
    return suffixes;
}

void OgmProcess::startProcess(const QString& uid)
{
    const QVariantMap record = TaskStore::readRecord(uid, kRecord);
    const QString input = record.value(QStringLiteral("toDemux")).toString();
    const QString destination = record.value(QStringLiteral("destination")).toString();
    const bool inputMissing = input.isEmpty() || !QFileInfo(input).isFile();
    const bool folderMissing = destination.isEmpty() || !QFileInfo(destination).isDir();
    if (inputMissing || folderMissing) {
        QString erreur;
        if (inputMissing)
            erreur = tr_key(QStringLiteral("ogmProcess1")).arg(input);
        // With both paths bad, the first message is folded into this one. Both values go in
        // through a single arg() call, so a "%1" inside a path is not taken for a placeholder.
        if (folderMissing)
            erreur = tr_key(QStringLiteral("repairProcess2")).arg(erreur, destination);
        setErreur(erreur.trimmed());
        cancelWithErreur();
        return;
    }
    RecordFields fields(record, kRecord);
    fields.path(QStringLiteral("toDemux"));
    fields.path(QStringLiteral("destination"));
    static const QRegularExpression wanted(QStringLiteral("[01]{3}"));
    const QString what = fields.matching(QStringLiteral("whatToExtract"), wanted);
    if (fields.ok() && what == QLatin1String("000"))
        fields.choice(QStringLiteral("whatToExtract"), {}); // nothing to extract: refused
    if (refuseMalformed(fields))
        return;

    m_controller->processStarted(2);
    m_output = std::make_unique<StepOutput>(uid, QStringLiteral("demux"));
    // For film.ogm and the folder /out the base asked for is /out/film.ogm, which makes the first
    // video stream /out/film.ogm-v1.avi.
    m_output->claim(
        QStringLiteral("%1/%2.ogm").arg(destination, QFileInfo(input).completeBaseName()),
        streamSuffixes());
    m_output->removePartials();
    m_filePath = m_output->base();
    ToolRun::Options options;
    options.mergeErrors = false;
    options.libraryEnvironment = false;
    options.workingFolder = destination;
    launchDirect(MediaPrograms::path(QStringLiteral("ogmdemux")),
                 // ogmdemux knows no "--": the input is an absolute path (checked above).
                 QStringList{QStringLiteral("-o"), m_output->partialBase()} + skipOptions(what) +
                     QStringList{input},
                 options);
}

void OgmProcess::completeTask()
{
    if (!m_controller)
        return;
    // After a failed run nothing is committed; the end is reported as it stands.
    if (m_task && m_task->failed()) {
        reportEnd();
        return;
    }
    QStringList finals;
    if (!commitOutput(*m_output, &finals))
        return;
    if (finals.isEmpty()) {
        // A demux that wrote nothing did not do its work.
        setErreur(tr_key(QStringLiteral("ogmProcess2"))
                      .arg(QFileInfo(m_filePath).fileName(),
                           m_task ? m_task->lastOutputLine() : QString()));
        m_controller->cancelTaskBecause(m_erreur);
        return;
    }
    // The first AVI among the results gives the task its icon; a demux without video leaves the
    // icon alone.
    for (const QString& file : finals) {
        if (file.endsWith(QLatin1String(".avi"))) {
            m_controller->setIcone(file);
            break;
        }
    }
    reportEnd();
}
