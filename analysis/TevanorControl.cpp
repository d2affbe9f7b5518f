#include "analysis/TevanorControl.h"

#include "analysis/AnalyseFile.h"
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
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kAudioProbeKillMs = 8000;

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
    NotificationCenter::instance().observe(this, NotificationNames::retourDuree,
                                           [this](const Notification& n) { recupDuree(n); });
    connect(m_analyser, &AnalyseFile::analysisFailed, this, [this] { cancelAnalyse(m_path); });
}

TevanorControl::~TevanorControl()
{
    NotificationCenter::instance().remove(this);
}

QString TevanorControl::sourceRecordPath()
{
    return TaskStore::encTmpFolder() + QStringLiteral("/info.plist");
}

QVariantMap TevanorControl::sourceRecord() const
{
    return PropertyList::readDictionary(sourceRecordPath());
}

QString TevanorControl::screenPath() const
{
    return TaskStore::encTmpFolder() + QStringLiteral("/screen.jpg");
}

QStringList TevanorControl::chapterTimes() const
{
    return PropertyList::readDictionary(TaskStore::encTmpFolder() +
                                        QStringLiteral("/chaptersTimes.plist"))
        .value(QStringLiteral("chapterTime"))
        .toStringList();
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
    if (source.endsWith(QLatin1String("VIDEO_TS")) && EncryptionCheck::isEncrypted(source)) {
        emit beepRequested();
        emit alertRequested(QStringLiteral("TevanorControl81"), QStringLiteral("TevanorControl82"));
        return Acceptance::Encrypted;
    }
    Settings::setString(SettingsKeys::sourceFile, QFileInfo(source).path());
    debutAnalyse(source, 0);
    return Acceptance::Started;
}

void TevanorControl::debutAnalyse(const QString& path, int title)
{
    m_onPeutContinuer = true;
    m_analyseInProgress = true;
    m_path = path;
    TaskStore::createFolders();
    emit analysisStarted();
    m_analyser->analyse(path, title);
}

void TevanorControl::changeAngle(int title)
{
    const QString path = sourceRecord().value(QStringLiteral("path")).toString();
    if (m_analyseInProgress || path.isEmpty() || !path.endsWith(QLatin1String("VIDEO_TS")))
        return;
    debutAnalyse(path, title);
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
            m_titleMenu << QStringLiteral("%1 (%2)").arg(i).arg(m_dureeAngle.value(i - 1));
        m_selectedTitle = payload.value(QStringLiteral("angleSelected")).toInt() - 1;
        m_angleMenu.clear();
        for (int i = 1; i <= payload.value(QStringLiteral("realAngle")).toInt(); ++i)
            m_angleMenu << QString::number(i);
    } else {
        m_titleMenu = {QStringLiteral("--")};
        m_angleMenu = {QStringLiteral("--")};
        m_selectedTitle = 0;
    }
    PropertyList::writeDictionary(sourceRecordPath(), payload);
    emit analysisChanged();
    // The second stage waits for its programs: not from inside the notification.
    QMetaObject::invokeMethod(this, &TevanorControl::analyseEtape2, Qt::QueuedConnection);
}

QString TevanorControl::findPalette(const QString& videoTs, const QString& title) const
{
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

void TevanorControl::analyseEtape2()
{
    if (!m_onPeutContinuer)
        return;
    QVariantMap record = sourceRecord();
    deleteStillFrames();
    const QString path = record.value(QStringLiteral("path")).toString();
    if (path.isEmpty()) {
        emit beepRequested();
        return;
    }
    const bool dvd = record.value(QStringLiteral("type")).toString() == QLatin1String("VIDEO_TS");
    const QString title = record.value(QStringLiteral("angleSelected")).toString();
    QStringList source =
        dvd ? QStringList{QStringLiteral("dvd://") + title, QStringLiteral("-dvd-device"), path}
            : QStringList{path};
    // "-identify" for the chapter count of today's player; "-benchmark" so that the frames are
    // decoded as fast as they can be rather than at the film's pace.
    const QStringList picture{
        QStringLiteral("-frames"),  dvd ? QStringLiteral("15") : QStringLiteral("5"),
        QStringLiteral("-v"),       QStringLiteral("-identify"),
        QStringLiteral("-vo"),      QStringLiteral("jpeg"),
        QStringLiteral("-nosound"), QStringLiteral("-benchmark")};
    m_palette = dvd ? findPalette(path, title) : QString();

    m_pictureText = QString::fromLatin1(
        ToolRun::runAndWait(MediaPrograms::amplayer(),
                            source + QStringList{QStringLiteral("-sb"), QStringLiteral("5000000")} +
                                picture,
                            probeOptions(), 120000)
            .output);
    if (!m_onPeutContinuer)
        return;
    // Five megabytes into a short title there is no frame left: read it from its start.
    if (!m_pictureText.contains(QLatin1String("VO: [jpeg] ")))
        m_pictureText = QString::fromLatin1(
            ToolRun::runAndWait(MediaPrograms::amplayer(), source + picture, probeOptions(), 120000)
                .output);
    if (!m_onPeutContinuer)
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
    if (dvd) {
        // A probe that hangs is ended after 8 seconds; what it printed is used.
        const QByteArray audioText =
            ToolRun::runAndWait(MediaPrograms::dmplayer(),
                                source +
                                    QStringList{QStringLiteral("-sb"), QStringLiteral("5000000"),
                                                QStringLiteral("-frames"), QStringLiteral("15"),
                                                QStringLiteral("-v"), QStringLiteral("-vo"),
                                                QStringLiteral("null"), QStringLiteral("-nosound"),
                                                QStringLiteral("-benchmark")},
                                probeOptions(), kAudioProbeKillMs)
                .output;
        if (!m_onPeutContinuer)
            return;
        tracks = SourceProbe::dvdTracks(m_pictureText, QString::fromLatin1(audioText));
    } else {
        tracks = SourceProbe::vobTracks(m_pictureText);
    }
    m_audioMenu = tracks.audioMenu;
    m_subtitleMenu =
        dvd ? tracks.subtitleMenu : QStringList{tr_key(QStringLiteral("TevanorControl48"))};
    record.insert(QStringLiteral("audio"), tracks.audioRecord);
    PropertyList::writeDictionary(sourceRecordPath(), record);

    const QString frame = ScratchFolder::stillFramePath(1);
    QFile::remove(screenPath());
    if (!QFile::rename(frame, screenPath()))
        QFile::copy(frame, screenPath());
    deleteStillFrames();
    finAnalyse();
    if (record.value(QStringLiteral("duree")).toString() == QLatin1String("--:--:--"))
        emit durationSheetRequested();
    else if (Settings::integer(SettingsKeys::destinationEvent) != 1)
        emit saveDialogRequested();
}

void TevanorControl::finAnalyse()
{
    m_selectedAudio = m_audioMenu.isEmpty() ? -1 : 0;
    m_selectedSubtitle = 0;
    if (Settings::integer(SettingsKeys::autoLanguageSelection) != 1)
        selectPisteFollowingPrefs();
    m_analyseInProgress = false;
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
    const bool dvd = path.endsWith(QLatin1String("VIDEO_TS"));
    m_analyseInProgress = false;
    if (dvd)
        emit analysisFailed(QStringLiteral("TevanorControl73"), QStringLiteral("TevanorControl74"),
                            true);
    else
        emit analysisFailed(QStringLiteral("TevanorControl75"), QStringLiteral("TevanorControl76"),
                            false);
}

void TevanorControl::cancelAnalyseNow()
{
    m_onPeutContinuer = false;
    m_analyser->cancel();
    m_analyseInProgress = false;
    reinitSourceFile();
    emit analysisChanged();
}

void TevanorControl::setDuree(int hours, int minutes, int seconds)
{
    QVariantMap record = sourceRecord();
    record.insert(QStringLiteral("duree"),
                  TextHelpers::secondsToTimeText(qint64(hours) * 3600 + minutes * 60 + seconds));
    PropertyList::writeDictionary(sourceRecordPath(), record);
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
    Settings::setString(SettingsKeys::framerate, QStringLiteral("0"));
    m_titleMenu = m_angleMenu = m_audioMenu = {QStringLiteral("--")};
    m_subtitleMenu = {tr_key(QStringLiteral("TevanorControl48"))};
    m_selectedTitle = m_selectedAudio = m_selectedSubtitle = -1;
    m_chapterCount = 0;
    m_palette = tr_key(QStringLiteral("TevanorControl49"));
    emit analysisChanged();
}
