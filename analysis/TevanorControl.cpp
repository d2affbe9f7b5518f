#include "analysis/TevanorControl.h"

#include "analysis/AnalyseFile.h"
#include "analysis/CropDetection.h"
#include "analysis/DiscSource.h"
#include "analysis/EncryptionCheck.h"
#include "analysis/SourceProbe.h"
#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/PropertyList.h"
#include "foundation/ScratchFolder.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TaskStore.h"
#include "foundation/TextHelpers.h"
#include "foundation/ToolRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QTimer>

namespace {

constexpr int kAudioProbeKillMs = 8000;
constexpr int kBordersProbeKillMs = 60000;

// Are the sound and picture players the same program (both the system's mplayer here)?
bool playersAreOneProgram()
{
    const QString sound = QFileInfo(MediaPrograms::dmplayer()).canonicalFilePath();
    return !sound.isEmpty() && sound == QFileInfo(MediaPrograms::amplayer()).canonicalFilePath();
}

ToolRun::Options probeOptions()
{
    ToolRun::Options options;
    options.encoding = ToolRun::Encoding::Ascii;
    options.workingFolder = ScratchFolder::path(); // where the jpeg output writes its frames
    return options;
}

} // namespace

TevanorControl::TevanorControl(QObject* parent) : QObject(parent), m_analyser(new AnalyseFile(this))
{
    NotificationCenter::instance().observe(
        this, NotificationNames::retourDuree, [this](const Notification& n) { recupDuree(n); },
        m_analyser);
    connect(m_analyser, &AnalyseFile::analysisFailed, this, [this] { cancelAnalyse(m_path); });
    connect(m_analyser, &AnalyseFile::chapterTimesRead, this, [this](const QStringList& chapters) {
        m_chapterTimes = chapters;
        m_chaptersRead = true;
    });
    m_lockRetry.setInterval(250);
    connect(&m_lockRetry, &QTimer::timeout, this, [this] {
        if (!m_analyseInProgress) {
            m_lockRetry.stop();
        } else if (takeLock()) {
            m_lockRetry.stop();
            m_waitingFor.clear();
            emit analysisChanged();
            startFirstStage();
        }
    });
}

TevanorControl::~TevanorControl()
{
    NotificationCenter::instance().remove(this);
}

QString TevanorControl::sourceRecordPath()
{
    return TaskStore::encTmpFolder() + QStringLiteral("/info.plist");
}

QString TevanorControl::lockPath()
{
    return TaskStore::storageFolder() + QStringLiteral("/analysis.lock");
}

SourceDescription TevanorControl::source() const
{
    SourceDescription description;
    description.record = m_record;
    description.chapterTimes = m_chapterTimes;
    description.chapterCount = m_chapterCount;
    description.still = m_still;
    description.audioMenu =
        m_audioMenu.value(0) == QLatin1String("--") ? QStringList{} : m_audioMenu;
    description.subtitleMenu = m_subtitleMenu;
    description.palette = m_palette;
    description.selectedAudio = qMax(0, m_selectedAudio);
    description.selectedSubtitle = qMax(0, m_selectedSubtitle);
    return description;
}

QString TevanorControl::lastProgramLine() const
{
    const QStringList lines =
        m_pictureText.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (!it->trimmed().isEmpty())
            return it->trimmed();
    }
    return {};
}

QString TevanorControl::screenPath() const
{
    return TaskStore::encTmpFolder() + QStringLiteral("/screen.jpg");
}

TevanorControl::Acceptance TevanorControl::analyseFile(const QString& path)
{
    if (m_analyseInProgress) {
        emit beepRequested();
        return Acceptance::Busy;
    }
    QString source;
    if (path.endsWith(QLatin1String("VIDEO_TS"))) {
        if (!QFileInfo::exists(path + QStringLiteral("/VIDEO_TS.IFO"))) {
            emit beepRequested();
            emit alertRequested(QStringLiteral("TevanorControl58"),
                                QStringLiteral("TevanorControl59"));
            return Acceptance::MissingIfo;
        }
        source = path;
    } else if (DiscSource::isImageOrDrive(path)) {
        source = path;
    } else if (path.endsWith(QLatin1String("vob")) || path.endsWith(QLatin1String("VOB"))) {
        if (!QFileInfo(path).isFile()) {
            emit beepRequested();
            return Acceptance::Refused;
        }
        source = path;
    } else {
        const QString folder = QDir::cleanPath(path) + QStringLiteral("/VIDEO_TS");
        if (!QFileInfo(folder).isDir()) {
            emit beepRequested();
            return Acceptance::Refused;
        }
        if (!QFileInfo::exists(folder + QStringLiteral("/VIDEO_TS.IFO"))) {
            emit beepRequested();
            emit alertRequested(QStringLiteral("TevanorControl58"),
                                QStringLiteral("TevanorControl59"));
            return Acceptance::MissingIfo;
        }
        source = folder;
    }
    if (DiscSource::isDisc(source) && EncryptionCheck::isEncrypted(source)) {
        emit beepRequested();
        emit alertRequested(QStringLiteral("TevanorControl81"), QStringLiteral("TevanorControl82"));
        return Acceptance::Encrypted;
    }
    // The open dialog starts where the source was, never in /dev.
    if (!DiscSource::isDrive(source))
        Settings::setString(SettingsKeys::sourceFile, QFileInfo(source).path());
    debutAnalyse(source, 0);
    return Acceptance::Started;
}

void TevanorControl::debutAnalyse(const QString& path, int title)
{
    ++m_generation;
    m_onPeutContinuer = true;
    m_analyseInProgress = true;
    m_chaptersRead = false;
    m_chapterTimes.clear();
    m_path = path;
    m_title = title;
    TaskStore::createFolders();
    emit analysisStarted();
    if (takeLock()) {
        startFirstStage();
        return;
    }
    if (!m_analyseInProgress)
        return; // the lock could not be had at all: already said
    emit analysisWaiting(m_waitingFor);
    emit analysisChanged();
    m_lockRetry.start();
}

bool TevanorControl::takeLock()
{
    if (m_lock && m_lock->isLocked())
        return true;
    m_lock = std::make_unique<QLockFile>(lockPath());
    m_lock->setStaleLockTime(0); // held while an analysis runs: only a dead owner makes it stale
    if (m_lock->tryLock(0))
        return true;
    if (m_lock->error() != QLockFile::LockFailedError) {
        // Not another analysis: a folder that cannot be written to. Waiting would be forever.
        failWithUnwritableRecord();
        return false;
    }
    qint64 pid = 0;
    QString host;
    QString application;
    m_lock->getLockInfo(&pid, &host, &application);
    m_waitingFor =
        tr_key(QStringLiteral("TevanorControl101"))
            .arg(application.isEmpty() ? QStringLiteral("?") : application, QString::number(pid));
    return false;
}

void TevanorControl::releaseLock()
{
    m_lockRetry.stop();
    m_waitingFor.clear();
    if (m_lock && m_lock->isLocked())
        m_lock->unlock();
}

void TevanorControl::startFirstStage()
{
    const int titles = m_record.value(QStringLiteral("angleCount")).toInt();
    m_analyser->analyse(m_path, m_title, m_title > 0 ? titles : 0);
}

void TevanorControl::changeAngle(int title)
{
    const QString path = m_record.value(QStringLiteral("path")).toString();
    if (m_analyseInProgress || path.isEmpty() || !DiscSource::isDisc(path))
        return;
    debutAnalyse(path, title);
}

bool TevanorControl::stillCurrent(quint64 generation) const
{
    return generation == m_generation && m_onPeutContinuer && m_analyseInProgress;
}

bool TevanorControl::writeRecord()
{
    return PropertyList::writeDictionary(sourceRecordPath(), m_record);
}

void TevanorControl::recupDuree(const Notification& n)
{
    if (!m_analyseInProgress || !m_onPeutContinuer)
        return;
    const QVariantMap payload = n.payload;
    if (payload.value(QStringLiteral("type")).toString() == QLatin1String("VIDEO_TS")) {
        if (payload.contains(QStringLiteral("titlesTimes")))
            m_dureeAngle = payload.value(QStringLiteral("titlesTimes")).toStringList();
        const int count = payload.value(QStringLiteral("angleCount")).toInt();
        m_titleMenu.clear();
        for (int i = 1; i <= count; ++i)
            m_titleMenu << QStringLiteral("%1 (%2)").arg(QString::number(i),
                                                         m_dureeAngle.value(i - 1));
        m_selectedTitle = payload.value(QStringLiteral("angleSelected")).toInt() - 1;
        m_angleMenu.clear();
        for (int i = 1; i <= payload.value(QStringLiteral("realAngle")).toInt(); ++i)
            m_angleMenu << QString::number(i);
    } else {
        m_titleMenu = {QStringLiteral("--")};
        m_angleMenu = {QStringLiteral("--")};
        m_selectedTitle = 0;
        m_chaptersRead = true; // a file has no chapters
    }
    m_record = payload;
    if (!writeRecord()) {
        failWithUnwritableRecord();
        return;
    }
    emit analysisChanged();
    // The second stage waits for its programs: not from inside the notification.
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this, [this, generation] { analyseEtape2(generation); }, Qt::QueuedConnection);
}

QString TevanorControl::findPalette(const QString& videoTs, const QString& title) const
{
    if (DiscSource::isImageOrDrive(videoTs)) {
        const QString copied = DiscSource::copyTitleIfo(
            videoTs, title, TaskStore::encFolder() + QStringLiteral("/palettes"));
        return copied.isEmpty() ? tr_key(QStringLiteral("TevanorControl49")) : copied;
    }
    for (const QString& name : {QStringLiteral("VTS_0%1_0.IFO").arg(title),
                                QStringLiteral("VTS_02_0.IFO"), QStringLiteral("VTS_01_0.IFO")}) {
        if (QFileInfo::exists(videoTs + QLatin1Char('/') + name))
            return videoTs + QLatin1Char('/') + name;
    }
    return tr_key(QStringLiteral("TevanorControl49"));
}

void TevanorControl::deleteStillFrames()
{
    const QDir scratch(ScratchFolder::path());
    for (const QString& frame : scratch.entryList({QStringLiteral("000000*.jpg")}, QDir::Files))
        QFile::remove(scratch.filePath(frame));
}

void TevanorControl::analyseEtape2(quint64 generation)
{
    if (!stillCurrent(generation))
        return;
    QVariantMap record = m_record;
    deleteStillFrames();
    const QString path = record.value(QStringLiteral("path")).toString();
    const bool dvd = record.value(QStringLiteral("type")).toString() == QLatin1String("VIDEO_TS");
    const QString title = record.value(QStringLiteral("angleSelected")).toString();
    QStringList source =
        dvd ? QStringList{QStringLiteral("dvd://") + title, QStringLiteral("-dvd-device"), path}
            : QStringList{path};
    // "-identify" for the chapter count of today's player; "-benchmark" so that the frames are
    // decoded as fast as they can be rather than at the film's pace. Only the first still is
    // kept: the stills are written without a second pass over each for smaller Huffman tables
    // (the same picture, a few kilobytes more, a tenth of the probe's time less).
    const QStringList picture{QStringLiteral("-frames"),
                              dvd ? QStringLiteral("15") : QStringLiteral("5"),
                              QStringLiteral("-v"),
                              QStringLiteral("-identify"),
                              QStringLiteral("-vo"),
                              m_takesStill ? QStringLiteral("jpeg:optimize=0")
                                           : QStringLiteral("null"),
                              QStringLiteral("-nosound"),
                              QStringLiteral("-benchmark")};
    m_palette = dvd ? findPalette(path, title) : QString();
    // A cancel, or a newer analysis, ends the probe at once.
    const auto stopWanted = [this, generation] {
        return !stillCurrent(generation);
    };

    // The sound probe needs nothing of the picture's: it runs at the same time, unless the two
    // players are one program. Then the picture probe reads the title as the sound probe would,
    // its output holds the sound probe's lines, and a second run beside it would only slow both.
    // The borders are read at a thirtieth of the title, whose length tcprobe already gave: the
    // detection need not wait for the picture probe.
    m_bordersReport = QString();
    QString bordersText;
    std::unique_ptr<ToolRun> bordersProbe;
    if (m_detectsBorders) {
        bordersProbe = std::make_unique<ToolRun>();
        connect(bordersProbe.get(), &ToolRun::chunkArrived, this,
                [&bordersText](const QString& text) { bordersText += text; });
        bordersProbe->startDirect(MediaPrograms::amplayer(),
                                  CropDetection::firstArguments(record, 0),
                                  CropDetection::playerOptions());
    }
    QString soundText; // outlives the probe that writes it
    QElapsedTimer soundClock;
    std::unique_ptr<ToolRun> soundProbe;
    if (dvd && !playersAreOneProgram()) {
        soundProbe = std::make_unique<ToolRun>();
        connect(soundProbe.get(), &ToolRun::chunkArrived, this,
                [&soundText](const QString& text) { soundText += text; });
        soundProbe->startDirect(MediaPrograms::dmplayer(),
                                source +
                                    QStringList{QStringLiteral("-sb"), QStringLiteral("5000000"),
                                                QStringLiteral("-frames"), QStringLiteral("15"),
                                                QStringLiteral("-v"), QStringLiteral("-vo"),
                                                QStringLiteral("null"), QStringLiteral("-nosound"),
                                                QStringLiteral("-benchmark")},
                                probeOptions());
        soundClock.start();
    }

    m_pictureText = QString::fromLatin1(
        ToolRun::runAndWait(MediaPrograms::amplayer(),
                            source + QStringList{QStringLiteral("-sb"), QStringLiteral("5000000")} +
                                picture,
                            probeOptions(), 120000, stopWanted)
            .output);
    if (!stillCurrent(generation))
        return;
    // Five megabytes into a short title there is no frame left: read it from its start.
    if (!SourceProbe::framesWereShown(m_pictureText))
        m_pictureText =
            QString::fromLatin1(ToolRun::runAndWait(MediaPrograms::amplayer(), source + picture,
                                                    probeOptions(), 120000, stopWanted)
                                    .output);
    if (!stillCurrent(generation))
        return;
    const SourceProbe::PictureReport report =
        SourceProbe::pictureReport(m_pictureText, title.toInt());
    if (!report.ok) {
        cancelAnalyse(path);
        return;
    }
    record.insert(QStringLiteral("dimensions"), report.dimensions);
    record.insert(QStringLiteral("framerate"), report.framerate);
    record.insert(QStringLiteral("ratio"), report.ratio);
    m_chapterCount = report.chapterCount;

    SourceProbe::Tracks tracks;
    if (dvd && !soundProbe) {
        tracks = SourceProbe::dvdTracks(m_pictureText, m_pictureText);
    } else if (dvd) {
        // A probe that hangs is ended after 8 seconds; what it printed is used.
        waitForProbe(*soundProbe, kAudioProbeKillMs - soundClock.elapsed(), generation);
        soundProbe.reset();
        if (!stillCurrent(generation))
            return;
        tracks = SourceProbe::dvdTracks(m_pictureText, soundText);
    } else {
        tracks = SourceProbe::vobTracks(m_pictureText);
    }
    m_audioMenu = tracks.audioMenu;
    m_subtitleMenu =
        dvd ? tracks.subtitleMenu : QStringList{tr_key(QStringLiteral("TevanorControl48"))};
    record.insert(QStringLiteral("audio"), tracks.audioRecord);
    m_record = record;
    if (!writeRecord()) {
        failWithUnwritableRecord();
        return;
    }

    const QString frame = ScratchFolder::stillFramePath(1);
    QFile still(frame);
    m_still = still.open(QIODevice::ReadOnly) ? still.readAll() : QByteArray();
    still.close();
    QFile::remove(screenPath());
    if (!QFile::rename(frame, screenPath()))
        QFile::copy(frame, screenPath());
    deleteStillFrames();
    if (bordersProbe) {
        waitForProbe(*bordersProbe, kBordersProbeKillMs, generation);
        if (!stillCurrent(generation))
            return;
        m_bordersReport = bordersText;
    }
    // The chapter probe runs beside this stage: the analysis ends with its chapters.
    waitForChapters(generation);
    if (!stillCurrent(generation))
        return;
    finAnalyse();
    if (m_record.value(QStringLiteral("duree")).toString() == QLatin1String("--:--:--"))
        emit durationSheetRequested();
    else if (Settings::integer(SettingsKeys::destinationEvent) != 1)
        emit saveDialogRequested();
}

void TevanorControl::waitForProbe(ToolRun& probe, qint64 limitMs, quint64 generation)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop wait;
    // The end is taken as it comes; the tick only watches the limit and a cancel.
    connect(&probe, &ToolRun::outputEnded, &wait, &QEventLoop::quit);
    QTimer tick;
    connect(&tick, &QTimer::timeout, &wait, [&] {
        if (probe.hasEnded() || clock.elapsed() >= limitMs || !stillCurrent(generation))
            wait.quit();
    });
    tick.start(20);
    if (!probe.hasEnded() && clock.elapsed() < limitMs)
        wait.exec();
    if (!probe.hasEnded())
        probe.stop(0); // what arrived until now is delivered first
}

void TevanorControl::waitForChapters(quint64 generation)
{
    if (m_chaptersRead)
        return;
    QEventLoop wait;
    connect(m_analyser, &AnalyseFile::chapterTimesRead, &wait, &QEventLoop::quit,
            Qt::QueuedConnection);
    QTimer tick;
    connect(&tick, &QTimer::timeout, &wait, [&] {
        if (m_chaptersRead || !m_analyser->isRunning() || !stillCurrent(generation))
            wait.quit();
    });
    tick.start(20);
    QTimer::singleShot(30000, &wait, &QEventLoop::quit);
    wait.exec();
}

void TevanorControl::finAnalyse()
{
    m_selectedAudio = m_audioMenu.isEmpty() ? -1 : 0;
    m_selectedSubtitle = 0;
    if (Settings::integer(SettingsKeys::autoLanguageSelection) != 1)
        selectPisteFollowingPrefs();
    m_analyseInProgress = false;
    releaseLock();
    emit analysisChanged();
    emit analysisFinished();
}

void TevanorControl::selectPisteFollowingPrefs()
{
    const QString audio = Settings::exists(SettingsKeys::autoLanguageAudio)
                              ? Settings::string(SettingsKeys::autoLanguageAudio)
                              : tr_key(QStringLiteral("TevanorControl60"));
    const QString subtitles = Settings::exists(SettingsKeys::autoLanguageSub)
                                  ? Settings::string(SettingsKeys::autoLanguageSub)
                                  : tr_key(QStringLiteral("TevanorControl60"));
    const int a = SourceProbe::chooseAudio(m_audioMenu, audio);
    if (a >= 0)
        m_selectedAudio = a;
    const int s = SourceProbe::chooseSubtitle(m_subtitleMenu, subtitles);
    if (s >= 0)
        m_selectedSubtitle = s;
}

void TevanorControl::cancelAnalyse(const QString& path)
{
    emit beepRequested();
    reinitSourceFile();
    const bool dvd = DiscSource::isDisc(path);
    m_analyseInProgress = false;
    releaseLock();
    if (dvd)
        emit analysisFailed(QStringLiteral("TevanorControl73"), QStringLiteral("TevanorControl74"),
                            true);
    else
        emit analysisFailed(QStringLiteral("TevanorControl75"), QStringLiteral("TevanorControl76"),
                            false);
}

void TevanorControl::failWithUnwritableRecord()
{
    emit beepRequested();
    m_onPeutContinuer = false;
    m_analyser->cancel();
    m_analyseInProgress = false;
    releaseLock();
    emit analysisChanged();
    emit analysisFailed(QStringLiteral("TevanorControl102"), QStringLiteral("TevanorControl103"),
                        false);
}

void TevanorControl::cancelAnalyseNow()
{
    m_onPeutContinuer = false;
    m_analyser->cancel();
    m_analyseInProgress = false;
    releaseLock();
    reinitSourceFile();
    emit analysisChanged();
}

void TevanorControl::setDuree(int hours, int minutes, int seconds)
{
    m_record.insert(QStringLiteral("duree"),
                    TextHelpers::secondsToTimeText(qint64(hours) * 3600 + minutes * 60 + seconds));
    writeRecord();
    emit analysisChanged();
}

void TevanorControl::setDestination(const QString& chosenPath)
{
    const QFileInfo chosen(chosenPath);
    m_destination = chosen.suffix().isEmpty()
                        ? chosenPath
                        : chosen.path() + QLatin1Char('/') + chosen.completeBaseName();
    Settings::setString(SettingsKeys::destinationEncodage, m_destination);
    emit analysisChanged();
}

void TevanorControl::reinitSourceFile()
{
    deleteStillFrames();
    QFile::remove(sourceRecordPath());
    QFile::remove(screenPath());
    m_record.clear();
    m_chapterTimes.clear();
    m_still.clear();
    Settings::setString(SettingsKeys::framerate, QStringLiteral("0"));
    m_titleMenu = m_angleMenu = m_audioMenu = {QStringLiteral("--")};
    m_subtitleMenu = {tr_key(QStringLiteral("TevanorControl48"))};
    m_selectedTitle = m_selectedAudio = m_selectedSubtitle = -1;
    m_chapterCount = 0;
    m_palette = tr_key(QStringLiteral("TevanorControl49"));
    emit analysisChanged();
}
