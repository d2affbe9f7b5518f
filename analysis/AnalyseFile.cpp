#include "analysis/AnalyseFile.h"

#include "analysis/DiscSource.h"
#include "analysis/SourceProbe.h"
#include "foundation/MediaPrograms.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/PropertyList.h"
#include "foundation/TaskStore.h"
#include "foundation/TaskWrapper.h"
#include "foundation/TextHelpers.h"
#include "platform/MediaFile.h"

#include <QPointer>
#include <QThread>
#include <cmath>
#include <memory>

AnalyseFile::AnalyseFile(QObject* parent) : QObject(parent)
{}

AnalyseFile::~AnalyseFile()
{
    cancel();
}

void AnalyseFile::analyse(const QString& path, int angle, int titleCount)
{
    cancel();
    m_pathFile = path;
    m_userAngle = angle > 0 ? angle : 0;
    m_nbreAngle = m_userAngle > 0 ? titleCount : 0;
    m_angleTermined = 0;
    m_angleSelected = 0;
    m_titlesTimes.clear();
    m_realAngle.clear();
    if (!DiscSource::isDisc(path)) {
        run({MediaPrograms::ffmpeg(), QStringLiteral("-i"), path});
        return;
    }
    // The title asked for, or every title in one run (the disc is read once, not once per title).
    run({MediaPrograms::tcprobe(), QStringLiteral("-i"), path, QStringLiteral("-T"),
         m_userAngle > 0 ? QString::number(m_userAngle) : QStringLiteral("all")});
}

void AnalyseFile::cancel()
{
    ++m_generation;
    m_readingVob = false;
    if (!m_wrapper)
        return;
    TaskWrapper* wrapper = m_wrapper;
    m_wrapper = nullptr;
    delete wrapper; // stops the program; its end is no longer ours
}

bool AnalyseFile::isRunning() const
{
    return m_wrapper != nullptr || m_readingVob;
}

void AnalyseFile::run(const QStringList& arguments)
{
    m_wrapper = new TaskWrapper(this, arguments, this);
    m_wrapper->startProcess();
}

void AnalyseFile::processStarted()
{
    m_resultatAnalyse.clear();
}

void AnalyseFile::appendOutput(const QString& text)
{
    m_resultatAnalyse += text;
}

void AnalyseFile::processFinished()
{
    // Not from inside the runner's own call: the next run replaces it.
    QMetaObject::invokeMethod(this, &AnalyseFile::onRunFinished, Qt::QueuedConnection);
}

void AnalyseFile::onRunFinished()
{
    if (!m_wrapper)
        return; // cancelled
    m_wrapper->deleteLater();
    m_wrapper = nullptr;
    if (DiscSource::isDisc(m_pathFile))
        workWithTSFolder();
    else
        checkDuree();
}

void AnalyseFile::checkDuree()
{
    // The header's duration is the first title's or cell's only: the file is read through, away
    // from the window, and its runs of timestamps added up.
    const QString fromHeader = SourceProbe::vobDuration(m_resultatAnalyse);
    const QString path = m_pathFile;
    const quint64 generation = m_generation;
    auto played = std::make_shared<std::optional<double>>();
    QThread* reader =
        QThread::create([path, played] { *played = MediaFile::playingSeconds(path); });
    m_readingVob = true;
    QPointer<AnalyseFile> self(this);
    connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    connect(reader, &QThread::finished, this, [self, generation, played, fromHeader] {
        if (!self || self->m_generation != generation)
            return;
        self->m_readingVob = false;
        self->postVobDuration(*played ? TextHelpers::secondsToTimeText(std::llround(**played))
                                      : fromHeader);
    });
    reader->start();
}

void AnalyseFile::postVobDuration(const QString& duree)
{
    NotificationCenter::instance().post(NotificationNames::retourDuree,
                                        {{QStringLiteral("duree"), duree},
                                         {QStringLiteral("type"), QStringLiteral("Fichier vob")},
                                         {QStringLiteral("realAngle"), QStringLiteral("0")},
                                         {QStringLiteral("path"), m_pathFile}},
                                        this);
}

void AnalyseFile::workWithTSFolder()
{
    if (m_userAngle > 0) {
        const SourceProbe::TitleReport report = SourceProbe::tcprobeReport(m_resultatAnalyse);
        // The run of the title asked for also lists its chapters.
        keepChapters(report.chapterStarts);
        NotificationCenter::instance().post(
            NotificationNames::retourDuree,
            {{QStringLiteral("duree"), report.duration},
             {QStringLiteral("type"), QStringLiteral("VIDEO_TS")},
             {QStringLiteral("angleCount"), QString::number(m_nbreAngle)},
             {QStringLiteral("angleSelected"), QString::number(m_userAngle)},
             {QStringLiteral("realAngle"), report.angleCount.left(1)},
             {QStringLiteral("audioKbps"), report.audioKbps},
             {QStringLiteral("path"), m_pathFile}},
            this);
        return;
    }
    const QList<SourceProbe::TitleReport> titles = SourceProbe::tcprobeTitles(m_resultatAnalyse);
    m_nbreAngle = titles.isEmpty() ? -1 : titles.first().titleCount;
    // Without the title count the folder cannot be read as a DVD.
    if (m_nbreAngle <= 0) {
        emit analysisFailed();
        return;
    }
    for (int title = 0; title < m_nbreAngle; ++title) {
        const SourceProbe::TitleReport report = titles.value(title);
        m_titlesTimes << (title < titles.size() ? report.duration : QStringLiteral("--:--:--"));
        m_realAngle += report.angleCount;
    }
    m_angleTermined = m_nbreAngle;
    // No title with a duration: take the first, and the user will be asked for the length.
    m_angleSelected = qMax(1, SourceProbe::longestTitle(m_titlesTimes));
    // The chapters come first: the next stage waits for them only while a probe runs.
    keepChapters(titles.value(m_angleSelected - 1).chapterStarts);
    NotificationCenter::instance().post(
        NotificationNames::retourDuree,
        {{QStringLiteral("duree"), m_titlesTimes.value(m_angleSelected - 1)},
         {QStringLiteral("type"), QStringLiteral("VIDEO_TS")},
         {QStringLiteral("angleCount"), QString::number(m_nbreAngle)},
         {QStringLiteral("angleSelected"), QString::number(m_angleSelected)},
         {QStringLiteral("realAngle"), m_realAngle.mid(m_angleSelected - 1, 1)},
         {QStringLiteral("audioKbps"), titles.value(m_angleSelected - 1).audioKbps},
         {QStringLiteral("path"), m_pathFile},
         {QStringLiteral("titlesTimes"), m_titlesTimes}},
        this);
}

void AnalyseFile::keepChapters(const QStringList& chapters)
{
    PropertyList::writeDictionary(TaskStore::encTmpFolder() +
                                      QStringLiteral("/chaptersTimes.plist"),
                                  {{QStringLiteral("chapterTime"), chapters}});
    emit chapterTimesRead(chapters);
}
