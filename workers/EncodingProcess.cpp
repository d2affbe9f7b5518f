#include "workers/EncodingProcess.h"

#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/PropertyList.h"
#include "foundation/RecordFields.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/StepOutput.h"
#include "foundation/TaskStore.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkerController.h"
#include "platform/MediaFile.h"
#include "platform/ProcessorInfo.h"
#include "workers/FfmpegProgress.h"
#include "workers/FilmCheck.h"
#include "workers/MencoderProgress.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <cmath>

namespace {

const QString kFilm = QStringLiteral("film");
const QString kAvi = QStringLiteral(".avi");
const QString kPicture = QStringLiteral(".picture.avi"); // the picture, before its sound joins it
const QString kSound = QStringLiteral(".sound");         // the track's frames cut from the title
const QString kSoundMade = QStringLiteral(".sound.nut"); // the sound made during the second pass
const QStringList kBinary = {QStringLiteral("0"), QStringLiteral("1")};
const QStringList kFilmWithSubtitles = {QStringLiteral(".avi"), QStringLiteral(".idx"),
                                        QStringLiteral(".sub")};

QString folderOf(const QString& path)
{
    return QFileInfo(path).path();
}

// Copies a folder with its subfolders and hidden files. One failed entry does not stop the rest,
// but the result is then false. QFile::copy does not overwrite, so a file already present in the
// target counts as a failure.
bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    bool ok = true;
    const QDir source(from);
    // NoDotAndDotDot is essential here: with "." in the list the recursion would never end.
    for (const QFileInfo& entry :
         source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        // The copy stands to the left of "&& ok" so that it is still attempted after an earlier
        // failure.
        ok = (entry.isDir() ? copyFolder(entry.filePath(), target)
                            : QFile::copy(entry.filePath(), target)) &&
             ok;
    }
    return ok;
}

// "/films/a.avi" gives "/films/a", the base to which StepOutput's suffixes are added. The
// comparison is case-sensitive: "/films/a.AVI" comes back whole.
QString withoutAvi(const QString& path)
{
    return path.endsWith(kAvi) ? path.left(path.size() - kAvi.size()) : path;
}

} // namespace

EncodingProcess::EncodingProcess(WorkerController* controller, QObject* parent)
    : TaskWorker(controller, parent)
{}

EncodingProcess::~EncodingProcess() = default;

// The partial name the encoder writes to, empty until claimOutputs has made m_output.
QString EncodingProcess::writtenFile() const
{
    return m_output ? m_output->partialPath(kAvi) : QString();
}

QString EncodingProcess::pictureFile() const
{
    return m_pictureApart && m_output ? m_output->partialPath(kPicture) : writtenFile();
}

QString EncodingProcess::soundFile() const
{
    return m_output ? m_output->partialPath(kSound) : QString();
}

QString EncodingProcess::soundMadeFile() const
{
    return m_output ? m_output->partialPath(kSoundMade) : QString();
}

QStringList EncodingProcess::expectedOutputs() const
{
    switch (m_stage) {
    case Stage::Picture:
    case Stage::AheadSound:
        return {pictureFile()};
    case Stage::Sound:
        return {soundFile()};
    case Stage::Film:
        break;
    }
    return {writtenFile()};
}

// The uid of the mux task that will make the final film from this one, or an empty string. A task
// counts only when "needDelDestin" is exactly "YES"; position 6 is tried before 4, so with both
// present the one ending in 6 is returned.
QString EncodingProcess::filmMaker(const QString& uid14, const QVariantMap& encodage)
{
    if (encodage.value(QStringLiteral("needDelDestin")).toString() != QLatin1String("YES"))
        return {};
    for (const QChar position : {QLatin1Char('6'), QLatin1Char('4')}) {
        if (TaskStore::taskExists(uid14 + position))
            return uid14 + position;
    }
    return {};
}

void EncodingProcess::startProcess(const QString& uid, const QString& pass)
{
    m_afficherFPS = false;
    m_debutDate = TextHelpers::dateText(QDateTime::currentDateTime());
    m_idTaskSave = uid;
    m_pass = pass;
    m_onlyOrSecond = pass != QLatin1String("first");

    const QVariantMap encodage = TaskStore::readRecord(uid, QStringLiteral("encodage.plist"));
    const QVariantMap infoSource = TaskStore::readRecord(uid, QStringLiteral("infoSource.plist"));
    RecordFields paths(encodage, QStringLiteral("encodage.plist"));
    paths.path(QStringLiteral("destination"));
    if (refuseMalformed(paths) || !checkInputs(encodage, infoSource))
        return;
    const QString destination = encodage.value(QStringLiteral("destination")).toString();
    if (encodage.value(QStringLiteral("needDelDestin")).toString() == QLatin1String("YES"))
        QFile::remove(destination + kAvi);

    EncodingCommandInput input;
    input.encodage = encodage;
    input.infoSource = infoSource;
    input.pass = pass;
    input.uid = uid;
    input.mencoderPath = MediaPrograms::mencoder();
    input.tasksFolder = TaskStore::tasksFolder();
    input.severalProcessors = ProcessorInfo::hasSeveralProcessors();
    input.noOpenDmlIndex =
        Settings::exists(SettingsKeys::openDML) && Settings::integer(SettingsKeys::openDML) != 0;
    const bool extracts =
        encodage.value(QStringLiteral("processSub")).toString() == QLatin1String("2");
    // What the first pass decided, for the second to do the same.
    const QVariantMap firstPass =
        m_pass == QLatin1String("second")
            ? TaskStore::readRecord(m_idTaskSave, QStringLiteral("soundApart.plist"))
            : QVariantMap{};
    decideHowTheSoundIsMade(encodage, infoSource, firstPass);
    input.pictureApart = m_pictureApart;
    if (!claimOutputs(pass, encodage, extracts))
        return;
    input.outputFile = pictureFile();
    input.vobsubBase = m_subtitles ? m_subtitles->partialBase() : m_output->partialBase();
    const bool dvdChapters =
        encodage.value(QStringLiteral("whathToEncode")).toString() == QLatin1String("2") &&
        infoSource.value(QStringLiteral("type")).toString() == QLatin1String("VIDEO_TS");
    if (dvdChapters) {
        input.chapterMarks = chapterMarks(infoSource, firstPass);
        input.editListPath = TaskStore::taskFilePath(uid, QStringLiteral("chapters.edl"));
    }
    rememberForTheSecondPass(input.chapterMarks);
    EncodingCommand command = EncodingCommandBuilder::build(input);
    if (command.problem.isEmpty() && !command.editList.isEmpty() &&
        !ChapterRange::writeEditList(input.editListPath, command.editList))
        command.problem = tr_key(QStringLiteral("encodingProcess6")).arg(input.editListPath);
    if (refuseWith(command.problem))
        return;
    m_pathFile = m_output->finalPath(kAvi);
    m_dureeSec = command.dureeSec;
    m_debitVideo = encodage.value(QStringLiteral("debitVideo")).toInt();
    m_copiesSound = encodage.value(QStringLiteral("processAudio")).toString() == QLatin1String("1");
    m_writesSound =
        command.command.contains(QLatin1String(" -oac ")) || (m_soundApart && m_onlyOrSecond);
    m_endsWithTitle = command.endsWithTitle;
    m_pictureStartsFrameLate = command.pictureStartsFrameLate;
    m_fourcc = encodage.value(QStringLiteral("fourcc")).toString();
    m_needCreateRecap = command.needCreateRecap;
    m_needCreateRecap2 = command.needCreateRecap2;
    if (refuseWithoutRoom(folderOf(destination), expectedBytes(encodage)))
        return;
    // What an earlier run of this pass left half made goes; the first pass's file stays for the
    // second, which writes it again.
    if (m_onlyOrSecond) {
        m_output->removePartials();
        removeSoundApartFiles();
    }
    if (m_subtitles)
        m_subtitles->removePartials();
    writeHandOverRecords();

    m_controller->processStarted(1);
    m_commands = command.command;
    m_controller->saveCLICommand(m_commands);
    ToolRun::Options options;
    // A picture made apart reads the decoder's words too: they tell a picture made up first.
    options.mergeErrors = m_pictureApart;
    options.encoding = ToolRun::Encoding::Ascii;
    options.workingFolder = command.workingFolder;
    launchShell(command.command, options);
    startSoundAhead(firstPass);
}

void EncodingProcess::startSoundAhead(const QVariantMap& firstPass)
{
    // A copy is made in a moment after the picture; a sound to encode is made beside it, from
    // what the first pass's picture was.
    const double seconds = firstPass.value(QStringLiteral("pictureSeconds")).toDouble();
    if (m_pass != QLatin1String("second") || !m_soundApart ||
        m_encoding.codec == SoundApart::Encoding::Codec::Copy || !(seconds > 0) ||
        !SoundAhead::readsBesideTheEncoder(m_track.source))
        return;
    SoundAhead::Plan plan;
    plan.track = m_track;
    plan.track.pictureShiftMs = firstPass.value(QStringLiteral("pictureShiftMs")).toDouble();
    plan.encoding = m_encoding;
    plan.pictureSeconds = seconds;
    plan.cutFile = soundFile();
    plan.soundFile = soundMadeFile();
    // Never above the encoder, which the user may have lowered.
    plan.niceIncrement = qBound(10, int(Settings::integer(SettingsKeys::actualNiceValue)), 19);
    m_soundAhead = std::make_unique<SoundAhead>();
    m_soundAhead->start(plan);
}

void EncodingProcess::rememberPictureForTheSecondPass() const
{
    // The second pass encodes the same frames: how long they last and how they start let it
    // make their sound while it encodes them. Its own picture is checked against them.
    if (m_pass != QLatin1String("first") || !m_pictureApart || !m_soundApart || m_userStopped ||
        !m_task || m_task->failed(expectedOutputs()))
        return;
    const std::optional<PictureFacts> facts = pictureFacts(false);
    if (!facts)
        return;
    const QString second = TaskStore::chainMember(m_idTaskSave, 2);
    QVariantMap record = TaskStore::readRecord(second, QStringLiteral("soundApart.plist"));
    record.insert(QStringLiteral("pictureSeconds"), QString::number(facts->seconds, 'g', 17));
    record.insert(QStringLiteral("pictureShiftMs"), QString::number(facts->shiftMs, 'g', 17));
    TaskStore::writeRecord(second, QStringLiteral("soundApart.plist"), record);
}

bool EncodingProcess::soundAheadFits() const
{
    if (!m_soundAhead)
        return false;
    const SoundAhead::Plan& plan = m_soundAhead->plan();
    // The same frames to the microsecond, starting the same way.
    return std::abs(plan.pictureSeconds - m_pictureSeconds) < 1e-6 &&
           std::abs(plan.track.pictureShiftMs - m_track.pictureShiftMs) < 1e-3 &&
           !(m_soundAhead->isDone() && !m_soundAhead->succeeded());
}

void EncodingProcess::soundAfterPicture()
{
    if (!soundAheadFits()) {
        dropSoundAhead();
        startSoundCut();
        return;
    }
    if (m_soundAhead->isDone()) {
        startFilm();
        return;
    }
    m_stage = Stage::AheadSound;
    m_controller->updateStatus(tr_key(QStringLiteral("encodingProcess12")));
    connect(m_soundAhead.get(), &SoundAhead::finished, this, [this](bool succeeded) {
        if (!m_controller || m_stage != Stage::AheadSound)
            return;
        if (succeeded) {
            startFilm();
            return;
        }
        dropSoundAhead();
        startSoundCut();
    });
}

void EncodingProcess::saveSoundAheadCommands()
{
    if (!m_soundAhead || m_soundAheadSaid || !m_controller)
        return;
    m_soundAheadSaid = true;
    for (const QString& line : m_soundAhead->commands())
        saveCommandLine(line);
}

void EncodingProcess::dropSoundAhead()
{
    if (!m_soundAhead)
        return;
    // What ran is the task's command too, whether its sound was taken or not.
    saveSoundAheadCommands();
    m_soundAhead->stop();
    m_soundAhead->removeFiles();
    // This may come from its own report of its end.
    m_soundAhead.release()->deleteLater();
}

bool EncodingProcess::pauseProcess()
{
    const bool picture = TaskWorker::pauseProcess();
    const bool sound = m_soundAhead && m_soundAhead->pause();
    return picture || sound;
}

bool EncodingProcess::resumeProcess()
{
    const bool picture = TaskWorker::resumeProcess();
    const bool sound = m_soundAhead && m_soundAhead->resume();
    return picture || sound;
}

bool EncodingProcess::claimOutputs(const QString& pass, const QVariantMap& encodage,
                                   bool extractsSubtitles)
{
    const QString uid14 = TaskStore::chainPrefix(m_idTaskSave);
    const QString destination = encodage.value(QStringLiteral("destination")).toString();
    const QString maker = filmMaker(uid14, encodage);
    // The pair goes beside the film, under the film's name: when a mux makes the film, under the
    // name the mux will take.
    if (extractsSubtitles && !maker.isEmpty() && m_onlyOrSecond) {
        RecordFields mux(TaskStore::readRecord(maker, QStringLiteral("muxage.plist")),
                         QStringLiteral("muxage.plist"));
        const QString filmBase = mux.path(QStringLiteral("destination"));
        if (refuseMalformed(mux))
            return false;
        m_subtitles = std::make_unique<StepOutput>(maker, kFilm);
        m_subtitles->claim(filmBase, kFilmWithSubtitles);
    }
    QStringList suffixes =
        extractsSubtitles && maker.isEmpty() ? kFilmWithSubtitles : QStringList{kAvi};
    if (m_pictureApart)
        suffixes << kPicture << kSound << kSoundMade;
    if (pass == QLatin1String("second")) {
        m_output = std::make_unique<StepOutput>(m_idTaskSave, kFilm);
        if (!m_output->isClaimed()) {
            // A first pass that recorded its file only in "destPrec.plist".
            const QString recorded = TaskStore::readDestPrec(m_idTaskSave);
            if (recorded.isEmpty())
                return !refuseWith(tr_key(QStringLiteral("encodingProcess5")));
            m_output->claimExactly(withoutAvi(recorded), suffixes);
        }
        return true;
    }
    const QString owner =
        pass == QLatin1String("first") ? TaskStore::chainMember(uid14, 2) : m_idTaskSave;
    m_output = std::make_unique<StepOutput>(owner, kFilm);
    m_output->claim(destination, suffixes);
    return true;
}

qint64 EncodingProcess::expectedBytes(const QVariantMap& encodage) const
{
    const qint64 kilobits = encodage.value(QStringLiteral("debitVideo")).toLongLong() +
                            encodage.value(QStringLiteral("debitAudio")).toLongLong();
    // A pass that writes again the file of the pass before may use the room that file holds.
    const qint64 rewritten = QFileInfo(pictureFile()).size();
    // A picture made apart stays until the film made of it and its sound is whole.
    const qint64 picture = m_pictureApart && m_onlyOrSecond
                               ? qint64(m_dureeSec) *
                                     encodage.value(QStringLiteral("debitVideo")).toLongLong() *
                                     1000 / 8
                               : 0;
    return qMax<qint64>(0, qint64(m_dureeSec) * kilobits * 1000 / 8 + picture - rewritten);
}

// Returns true when the pass may go on. The source may be a file or a DVD folder, so its existence
// is what is tested, while the destination's parent must be a folder.
bool EncodingProcess::checkInputs(const QVariantMap& encodage, const QVariantMap& infoSource)
{
    const QString source = infoSource.value(QStringLiteral("path")).toString();
    const QString folder = folderOf(encodage.value(QStringLiteral("destination")).toString());
    const bool sourceMissing = source.isEmpty() || !QFileInfo::exists(source);
    const bool folderMissing = !QFileInfo(folder).isDir();
    // A folder that cannot take the film is said now, not by the encoder's last words.
    if (!sourceMissing && !folderMissing)
        return !refuseUnwritable(folder);
    QString erreur;
    if (sourceMissing)
        erreur = tr_key(QStringLiteral("encodingProcess1")).arg(source);
    // The second message takes the first as its opening, so both faults are told at once. With the
    // source present that part is empty, hence the trim below.
    if (folderMissing)
        erreur = tr_key(QStringLiteral("encodingProcess2")).arg(erreur, folder);
    setErreur(erreur.trimmed());
    cancelWithErreur();
    return false;
}

void EncodingProcess::writeHandOverRecords()
{
    // While the pass runs, a preview plays the file being written.
    TaskStore::writePreview(m_idTaskSave, pictureFile());
    if (!m_onlyOrSecond)
        TaskStore::writeDestPrec(m_idTaskSave, m_pathFile);
    // The cut task is {uid}7 of the pass's own uid: a second pass ({uid}2) has none, and its
    // first pass has already named the same file.
    if (TaskStore::chainPosition(m_idTaskSave) == 0)
        TaskStore::writeCutPath(m_idTaskSave, m_pathFile);
}

void EncodingProcess::handleChunk(const QString& text)
{
    if (!m_controller)
        return;
    if (m_stage != Stage::Picture && m_pictureSeconds > 0) {
        std::optional<double> done;
        if (m_stage == Stage::Sound) {
            m_cutReport += text;
            done = SoundApart::secondsWritten(text);
        } else if (const auto seconds = parseFfmpegSeconds(text)) {
            done = double(*seconds);
        }
        if (done)
            m_controller->updateStatus(
                tr_key(m_stage == Stage::Sound ? QStringLiteral("encodingProcess7")
                                               : QStringLiteral("encodingProcess8"))
                    .arg(qMin(100.0, *done / m_pictureSeconds * 100), 0, 'f', 0));
        return;
    }
    const std::optional<MencoderProgress> progress = parseMencoderProgress(text, m_dureeSec);
    if (!m_progressSeen) {
        m_beforeProgress += progress ? text.left(text.indexOf(QLatin1String("Pos:"))) : text;
        m_extraFirstPicture =
            m_extraFirstPicture || SoundApart::extraFirstPicture(m_beforeProgress);
        if (m_beforeProgress.size() > 1 << 20)
            m_beforeProgress = m_beforeProgress.right(1 << 16);
        m_progressSeen = progress.has_value();
    }
    if (!progress)
        return;
    m_controller->updateProgressBar(QString::number(progress->percent, 'f', 2));
    const bool fpsShown = m_afficherFPS && !m_task->hasEnded();
    const QString status =
        fpsShown ? tr_key(QStringLiteral("encodingProcess4"))
                       .arg(QString::number(progress->fps, 'f', 2),
                            QString::number(int(progress->position)), QString::number(m_dureeSec))
                 : tr_key(QStringLiteral("encodingProcess3"))
                       .arg(QString::number(progress->percent, 'f', 2),
                            QString::number(int(progress->position)), QString::number(m_dureeSec));
    m_controller->updateStatus(status);
}

void EncodingProcess::userStop()
{
    // What the user stops is kept as it is and the task ends now: the picture made so far is the
    // film. (Its sound cut after a stop would keep the user waiting on the disc.)
    if (!m_completing)
        m_userStopped = true;
    stopProcess();
}

void EncodingProcess::completeTask()
{
    if (!m_controller || m_completing)
        return;
    if (!m_pictureApart || !m_onlyOrSecond) {
        rememberPictureForTheSecondPass();
        finishFilm();
        return;
    }
    // A step that failed keeps nothing of the film: a restart makes it again.
    if (endIfFailed({m_output.get(), m_subtitles.get()})) {
        removeSoundApartFiles();
        return;
    }
    if (m_userStopped) {
        keepPictureAlone();
        return;
    }
    switch (m_stage) {
    case Stage::Picture:
        if (!readPicture(
                tr_key(QStringLiteral("FilmCheck1")).arg(QFileInfo(pictureFile()).fileName()),
                false))
            return;
        writeFirstPicture();
        if (m_soundApart)
            soundAfterPicture();
        else if (m_dropFirstPicture)
            startFilm();
        else if (putPictureInPlace())
            finishFilm();
        return;
    case Stage::Sound:
        startFilm();
        return;
    case Stage::AheadSound:
        // Only a stop ends the wait for the sound; it was handled above.
        return;
    case Stage::Film:
        removeSoundApartFiles();
        finishFilm();
        return;
    }
}

void EncodingProcess::decideHowTheSoundIsMade(const QVariantMap& encodage,
                                              const QVariantMap& infoSource,
                                              const QVariantMap& firstPass)
{
    // Both passes decide alike, so that the second encodes the very frames the first measured:
    // the first one's decision is kept for the second (a drive slow to answer must not make them
    // differ).
    const bool known = firstPass.contains(QStringLiteral("sound"));
    m_soundApart = known ? firstPass.value(QStringLiteral("sound")).toString() == QLatin1String("1")
                         : prepareSoundApart(encodage, infoSource);
    if (known && m_soundApart)
        prepareSoundApart(encodage, infoSource, false);
    const QString codec = encodage.value(QStringLiteral("codecVideo")).toString();
    m_withoutBFrames = codec == QLatin1String("0") || codec == QLatin1String("2");
    // A picture whose sound a later member of the chain adds must be as exact.
    const QString type = infoSource.value(QStringLiteral("type")).toString();
    m_pictureApart =
        m_soundApart ||
        (encodage.value(QStringLiteral("processAudio")).toString() == QLatin1String("2") &&
         encodage.value(QStringLiteral("needDelDestin")).toString() == QLatin1String("YES") &&
         !encodage.contains(QStringLiteral("realAngle")) &&
         (type == QLatin1String("VIDEO_TS") || type == QLatin1String("Fichier vob")));
}

ChapterRange::Marks EncodingProcess::chapterMarks(const QVariantMap& infoSource,
                                                  const QVariantMap& firstPass)
{
    // The second pass encodes the very range the first measured: with the first one's marks,
    // even when the disc has become slow to answer.
    ChapterRange::Marks marks;
    for (const QVariant& start : firstPass.value(QStringLiteral("marks")).toList())
        marks.startsMs << start.toString().toLongLong();
    marks.titleMs = firstPass.value(QStringLiteral("titleMs")).toString().toLongLong();
    if (marks.isValid())
        return marks;
    return ChapterRange::read(infoSource.value(QStringLiteral("path")).toString(),
                              infoSource.value(QStringLiteral("angleSelected")).toInt());
}

void EncodingProcess::rememberForTheSecondPass(const ChapterRange::Marks& marks) const
{
    if (m_pass != QLatin1String("first"))
        return;
    QStringList starts;
    for (const qint64 start : marks.startsMs)
        starts << QString::number(start);
    TaskStore::writeRecord(
        TaskStore::chainMember(m_idTaskSave, 2), QStringLiteral("soundApart.plist"),
        {{QStringLiteral("sound"), m_soundApart ? QStringLiteral("1") : QStringLiteral("0")},
         {QStringLiteral("marks"), starts},
         {QStringLiteral("titleMs"), QString::number(marks.titleMs)}});
}

bool EncodingProcess::prepareSoundApart(const QVariantMap& encodage, const QVariantMap& infoSource,
                                        bool ask)
{
    RecordFields e(encodage, QStringLiteral("encodage.plist"));
    RecordFields source(infoSource, QStringLiteral("infoSource.plist"));
    const QString processAudio =
        e.choice(QStringLiteral("processAudio"), {"0", "1", "2"}, QStringLiteral("0"));
    const QString type = source.choice(QStringLiteral("type"), {"VIDEO_TS", "Fichier vob"});
    if (processAudio == QLatin1String("2") || !e.has(QStringLiteral("pisteToEnc")) || !e.ok() ||
        !source.ok())
        return false;
    m_track.source = source.path(QStringLiteral("path"));
    m_track.disc = type == QLatin1String("VIDEO_TS");
    m_track.title = int(source.integer(QStringLiteral("angleSelected"), 1, 99, 1));
    m_track.playerId = e.leadingNumber(QStringLiteral("pisteToEnc"), -127, 99) + 127;
    m_track.chapter = 1;
    static const QRegularExpression chapters(QStringLiteral("[0-9]{1,3}-[0-9]{1,3}"));
    if (e.choice(QStringLiteral("whathToEncode"), {"0", "1", "2"}, QStringLiteral("0")) ==
        QLatin1String("2"))
        m_track.chapter = e.matching(QStringLiteral("chapterToEnc"), chapters)
                              .section(QLatin1Char('-'), 0, 0)
                              .toInt();
    // Another camera angle than the first is read by the player alone.
    if (!e.ok() || !source.ok() || m_track.chapter < 1 || e.has(QStringLiteral("realAngle")))
        return false;
    m_encoding = {};
    if (processAudio == QLatin1String("1")) {
        m_encoding.codec = SoundApart::Encoding::Codec::Copy;
    } else {
        m_encoding.kbps = int(e.integer(QStringLiteral("debitAudio"), 8, 640));
        m_encoding.averageBitrate = e.choice(QStringLiteral("typeDebit"), kBinary,
                                             QStringLiteral("0")) == QLatin1String("1");
        const QString mode =
            e.choice(QStringLiteral("canaux"), {"0", "1", "2"}, QStringLiteral("0"));
        m_encoding.channels = mode == QLatin1String("2") ? 1 : 2;
        m_encoding.jointStereo = mode == QLatin1String("1");
        // The encoder's volume factor; 0 leaves it as it is.
        m_encoding.gain = double(e.integer(QStringLiteral("gain"), -100, 100, 0));
        // As the player's own sound was, through its normaliser.
        m_encoding.normalise = true;
    }
    return e.ok() && (!ask || SoundApart::canCut(m_track));
}

void EncodingProcess::removeSoundApartFiles()
{
    if (!m_pictureApart || !m_output)
        return;
    QFile::remove(m_output->partialPath(kPicture));
    removeSound();
}

void EncodingProcess::removeSound()
{
    dropSoundAhead();
    SoundApart::removeCut(soundFile());
    QFile::remove(soundMadeFile());
}

void EncodingProcess::failFilm(const QString& reason)
{
    removeSoundApartFiles();
    m_output->removePartials();
    if (m_subtitles)
        m_subtitles->removePartials();
    WorkerController* controller = m_controller;
    m_controller = nullptr;
    controller->cancelTaskBecause(reason);
}

std::optional<EncodingProcess::PictureFacts> EncodingProcess::pictureFacts(bool asItIs) const
{
    const std::optional<MediaFile::Span> picture = MediaFile::pictureSpan(pictureFile());
    if (!picture)
        return std::nullopt;
    PictureFacts facts;
    facts.seconds = picture->seconds();
    facts.frameSeconds = facts.seconds / double(picture->packets);
    // The picture made up first goes where the real first one starts a group of pictures that
    // nothing before it reaches into: not with B-frames (DivX 4), whose packets come out of
    // their order, nor with H.264, which may refer further back. Where it stays, it is heard
    // with what comes before the chapter.
    facts.dropFirst = !asItIs && m_extraFirstPicture && picture->secondIsKey && m_withoutBFrames;
    if (facts.dropFirst)
        facts.seconds -= facts.frameSeconds;
    facts.shiftMs = m_extraFirstPicture && !facts.dropFirst ? -1000 * facts.frameSeconds : 0;
    // Told to leave the made-up picture out (it still says it made one), the player starts
    // with the chapter's second frame.
    if (m_pictureStartsFrameLate) {
        facts.dropFirst = false;
        facts.shiftMs = 1000 * facts.frameSeconds;
    }
    return facts;
}

bool EncodingProcess::readPicture(const QString& noPicture, bool asItIs)
{
    const std::optional<PictureFacts> facts = pictureFacts(asItIs);
    if (!facts) {
        failFilm(noPicture);
        return false;
    }
    m_pictureSeconds = facts->seconds;
    m_frameSeconds = facts->frameSeconds;
    m_dropFirstPicture = facts->dropFirst;
    m_track.pictureShiftMs = facts->shiftMs;
    return true;
}

void EncodingProcess::writeFirstPicture() const
{
    // The members that add the film's sound (one mux, then another for a second track) read
    // where its picture starts in their own folder.
    const QString uid14 = TaskStore::chainPrefix(m_idTaskSave);
    if (filmMaker(uid14, TaskStore::readRecord(m_idTaskSave, QStringLiteral("encodage.plist")))
            .isEmpty())
        return;
    for (const QChar position : {QLatin1Char('4'), QLatin1Char('6')}) {
        if (TaskStore::taskExists(uid14 + position))
            PropertyList::writeDictionary(
                TaskStore::taskFilePath(uid14 + position, QStringLiteral("firstPicture.plist")),
                {{QStringLiteral("shiftMs"), QString::number(m_track.pictureShiftMs, 'f', 3)}});
    }
}

bool EncodingProcess::putPictureInPlace()
{
    QFile::remove(writtenFile());
    if (!QFile::rename(pictureFile(), writtenFile())) {
        failFilm(tr_key(QStringLiteral("TaskWorker1")).arg(QFileInfo(pictureFile()).fileName()));
        return false;
    }
    m_stage = Stage::Film;
    return true;
}

void EncodingProcess::keepPictureAlone()
{
    removeSound();
    m_copyRemark.clear();
    // As it is: the made-up first picture, where there is one, stays; the members that add
    // the film's sound are told where it starts. Nothing made, nothing is kept, and what
    // follows in the chain would have nothing to work on.
    if (!readPicture(tr_key(QStringLiteral("encodingProcess11")), true))
        return;
    writeFirstPicture();
    if (!putPictureInPlace())
        return;
    // Its sound was this pass's to make: said missing.
    if (m_soundApart) {
        m_writesSound = false;
        m_stopRemark =
            tr_key(QStringLiteral("encodingProcess9")).arg(QFileInfo(m_pathFile).fileName());
    }
    finishFilm();
}

void EncodingProcess::saveStepCommand(const QString& program, const QStringList& arguments)
{
    // The task's command is every program the pass ran, one a line, as a shell would take them.
    saveCommandLine(TextHelpers::shellCommand(program, arguments));
}

void EncodingProcess::saveCommandLine(const QString& line)
{
    m_commands += QLatin1Char('\n') + line;
    m_controller->saveCLICommand(m_commands);
}

void EncodingProcess::startSoundCut()
{
    m_stage = Stage::Sound;
    m_cutReport.clear();
    QFile::remove(soundFile());
    m_controller->updateStatus(tr_key(QStringLiteral("encodingProcess7")).arg(0));
    ToolRun::Options options;
    options.libraryEnvironment = false;
    options.mergeErrors = false;
    const QStringList arguments =
        SoundApart::cutArguments(m_track, soundFile(), m_pictureSeconds,
                                 m_encoding.codec != SoundApart::Encoding::Codec::Copy);
    saveStepCommand(MediaPrograms::tcprobe(), arguments);
    launchDirect(MediaPrograms::tcprobe(), arguments, options);
}

void EncodingProcess::startFilm()
{
    const SoundApart::CutStart start =
        SoundApart::cutStart(m_cutReport).value_or(SoundApart::CutStart{});
    // A copy cannot wait for a sound that the disc starts after the picture: laid at the
    // picture's start, it is heard that much early, and that is said.
    if (m_encoding.codec == SoundApart::Encoding::Codec::Copy && start.offsetMs > 20)
        m_copyRemark = tr_key(QStringLiteral("encodingProcess10"))
                           .arg(QFileInfo(m_pathFile).fileName())
                           .arg(qRound(start.offsetMs));
    m_stage = Stage::Film;
    QFile::remove(writtenFile());
    QStringList arguments{QStringLiteral("-nostdin"), QStringLiteral("-v"),
                          QStringLiteral("error")};
    // From the second picture's group on: half a frame past it, a copy starts at the group
    // before that point.
    if (m_dropFirstPicture)
        arguments << QStringLiteral("-ss") << QString::number(1.5 * m_frameSeconds, 'f', 6);
    arguments << QStringLiteral("-i") << pictureFile();
    const bool soundMade = m_soundAhead && m_soundAhead->succeeded();
    const QString sound = soundMade ? soundMadeFile() : soundFile();
    if (soundMade)
        arguments << QStringLiteral("-i") << sound;
    else if (m_soundApart)
        arguments << QStringLiteral("-f") << SoundApart::rawFormat(m_track.playerId)
                  << QStringLiteral("-i") << sound;
    arguments << QStringLiteral("-map") << QStringLiteral("0:v:0") << QStringLiteral("-c:v")
              << QStringLiteral("copy");
    if (soundMade)
        arguments << QStringLiteral("-map") << QStringLiteral("1:a:0") << QStringLiteral("-c:a")
                  << QStringLiteral("copy");
    else if (m_soundApart)
        arguments << SoundApart::soundOptions(m_encoding, 1, start.offsetMs, start.rate,
                                              m_pictureSeconds);
    arguments
        // ffmpeg gives the copied picture's first frame a time before 0 and, to avoid it,
        // moves every later frame one on: a frame shown twice, the rest a frame late.
        << QStringLiteral("-avoid_negative_ts") << QStringLiteral("disabled")
        << FilmCheck::aviWriterOptions(QFileInfo(pictureFile()).size() + QFileInfo(sound).size())
        << writtenFile();
    if (soundMade)
        saveSoundAheadCommands();
    if (m_soundApart)
        m_controller->updateStatus(tr_key(QStringLiteral("encodingProcess8")).arg(0));
    ToolRun::Options options;
    options.libraryEnvironment = false;
    saveStepCommand(MediaPrograms::ffmpeg(), arguments);
    launchDirect(MediaPrograms::ffmpeg(), arguments, options);
}

void EncodingProcess::finishFilm()
{
    // Mending the film waits on programs with the events running: a Stop pressed meanwhile does
    // not end the task a second time under the first ending.
    m_completing = true;
    // A pass that failed hands nothing on: no recap, no join, no code change on a broken file.
    if (endIfFailed({m_output.get(), m_subtitles.get()}))
        return;
    QString unmended;
    if (m_onlyOrSecond) {
        const QPointer<EncodingProcess> self(this);
        // The film is made right before it takes its name: whole sound frames, its true shape. A
        // track that could not be mended stays as it was written, and that is said. (A sound
        // made apart is whole frames, as long as its picture.)
        if (m_copiesSound && !m_soundApart)
            unmended = FilmCheck::mendCopiedAc3(writtenFile());
        if (self && m_controller && m_endsWithTitle && m_writesSound && !m_soundApart &&
            unmended.isEmpty())
            unmended = FilmCheck::endSoundWithPicture(writtenFile());
        const QString shape =
            self && m_controller ? FilmCheck::declareSquarePixels(writtenFile()) : QString();
        if (!self || !m_controller)
            return;
        if (!shape.isEmpty()) {
            m_output->removePartials();
            WorkerController* controller = m_controller;
            m_controller = nullptr;
            controller->cancelTaskBecause(shape);
            return;
        }
        if (m_subtitles && !commitOutput(*m_subtitles))
            return;
        QStringList finals;
        if (!commitOutput(*m_output, &finals))
            return;
        if (!finals.isEmpty())
            m_pathFile = finals.first();
        TaskStore::writePreview(m_idTaskSave, m_pathFile);
        if (QFileInfo::exists(m_pathFile))
            m_controller->setIcone(m_pathFile);
        // A film the user stopped is short because it was stopped, not for a length misread.
        m_remark = m_stopRemark.isEmpty() && !m_userStopped
                       ? FilmCheck::missedPlan(m_pathFile, m_debitVideo, double(m_dureeSec))
                       : m_stopRemark;
        if (!m_copyRemark.isEmpty())
            m_remark =
                m_remark.isEmpty() ? m_copyRemark : m_remark + QLatin1Char(' ') + m_copyRemark;
        // A sound that stops long before the picture is said as plainly; the film is kept, the
        // user judges what it is worth.
        if (m_remark.isEmpty())
            m_remark = unmended;
        if (m_remark.isEmpty() && m_writesSound) {
            FilmCheck::Expected expected;
            expected.soundTracks = 1;
            m_remark = FilmCheck::problem(m_pathFile, expected);
        }
    }
    if (m_needCreateRecap2)
        prepareRecapFolder();
    if (!m_remark.isEmpty())
        noteMissedPlan();
    if (m_onlyOrSecond)
        announceEndOfJob();
    reportEnd();
}

// Runs for a single or first pass, so the start date kept is that of the whole encode. The old
// folder has to go first, as copyFolder cannot replace files.
void EncodingProcess::prepareRecapFolder()
{
    const QString uid14 = TaskStore::chainPrefix(m_idTaskSave);
    const QString recap = TaskStore::recapFolder(uid14);
    QDir(recap).removeRecursively();
    copyFolder(TaskStore::taskFolder(m_idTaskSave), recap);
    TaskStore::writeDateDeb(uid14, m_debutDate);
}

void EncodingProcess::noteMissedPlan()
{
    m_controller->setRemark(m_remark);
    // The recap of the job says it beside the film's size.
    const QString recap = TaskStore::recapFolder(TaskStore::chainPrefix(m_idTaskSave));
    if (QFileInfo(recap).isDir())
        PropertyList::writeDictionary(recap + QStringLiteral("/remark.plist"),
                                      {{QStringLiteral("remark"), m_remark}});
}

// The order matters: the film's code is changed before the join is posted, since the join reads
// the same file.
void EncodingProcess::announceEndOfJob()
{
    const QString uid14 = TaskStore::chainPrefix(m_idTaskSave);
    if (m_needCreateRecap) {
        // With a task at position 3, 4, 5 or 6 still in the chain, the job is not over and this
        // pass does not ask for the recap.
        const bool audioFollows = TaskStore::taskExists(uid14 + QLatin1Char('3')) ||
                                  TaskStore::taskExists(uid14 + QLatin1Char('4')) ||
                                  TaskStore::taskExists(uid14 + QLatin1Char('5')) ||
                                  TaskStore::taskExists(uid14 + QLatin1Char('6'));
        if (!audioFollows) {
            NotificationCenter::instance().post(
                NotificationNames::needCreateRecapNow,
                {{QStringLiteral("dateFin"), TextHelpers::dateText(QDateTime::currentDateTime())},
                 {QStringLiteral("uid"), uid14},
                 {QStringLiteral("path"), m_pathFile}});
        }
    }
    const TaskStore::AfterTask after = TaskStore::readAfterTask(m_idTaskSave);
    // A join, or the cut that follows, may start at once and read the film while its code is
    // written.
    if (RecordFields::isFourcc(m_fourcc))
        changeFourcc(after.isValid() || TaskStore::taskExists(uid14 + QLatin1Char('7')));
    if (after.isValid()) {
        NotificationCenter::instance().post(NotificationNames::needJoin2chunks,
                                            {{QStringLiteral("uid"), uid14},
                                             {QStringLiteral("path"), m_pathFile},
                                             {QStringLiteral("myUid"), after.uid},
                                             {QStringLiteral("number"), after.number}});
    }
}

// With `waited` false, avifix runs detached and may outlive this object; otherwise the calling
// thread blocks until it ends, for ten seconds at most.
void EncodingProcess::changeFourcc(bool waited)
{
    const QStringList arguments{QStringLiteral("-i"), m_pathFile, QStringLiteral("-F"), m_fourcc};
    if (!waited) {
        // The queue may go on while the code is written.
        QProcess::startDetached(MediaPrograms::avifix(), arguments);
        return;
    }
    // Four bytes in the header: a moment, even for a large film.
    QProcess avifix;
    avifix.start(MediaPrograms::avifix(), arguments);
    avifix.waitForFinished(10000);
}
