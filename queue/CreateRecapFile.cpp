/*
 * Writes the recap page of a finished encode as a PDF beside the film. startNow() has compose()
 * turn the records in the task's recap folder into a Page of texts and a still, lets the renderer
 * draw it into a temporary file, and moves that to a free name. The folder is deleted only once
 * the recap is in place, so a failure leaves the records for another try. removeOrphanFolders()
 * clears the folders whose job has left the queue.
 */
#include "queue/CreateRecapFile.h"

#include "foundation/Localizer.h"
#include "foundation/PropertyList.h"
#include "foundation/RenameNoReplace.h"
#include "foundation/TaskStore.h"
#include "foundation/TextHelpers.h"
#include "queue/TaskDetails.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

QString t(const char* key)
{
    return tr_key(QString::fromLatin1(key));
}

// Turns a stored code into its shown text; a missing or unknown code gives an empty text rather
// than an error.
QString pick(const QString& value, std::initializer_list<std::pair<const char*, QString>> shown)
{
    for (const auto& [code, text] : shown) {
        if (value == QLatin1String(code))
            return text;
    }
    return {};
}

} // namespace

CreateRecapFile::CreateRecapFile(Renderer renderer, QObject* parent)
    : QObject(parent), m_renderer(std::move(renderer))
{}

// The same keys that compose() fills. Some, such as debitVideo or dimensions, are left out of the
// map when the record has no value, so a reader must accept a missing key.
QStringList CreateRecapFile::fieldNames()
{
    return {
        QStringLiteral("titleFilm"),  QStringLiteral("sizeFilm"),   QStringLiteral("dureeFilm"),
        QStringLiteral("dateDeb"),    QStringLiteral("dateFin"),    QStringLiteral("dureeEncodage"),
        QStringLiteral("videoCodec"), QStringLiteral("qetv"),       QStringLiteral("passNumber"),
        QStringLiteral("debitVideo"), QStringLiteral("dimensions"), QStringLiteral("audioCodec"),
        QStringLiteral("debitAudio"), QStringLiteral("gainAudio"),  QStringLiteral("canaux"),
        QStringLiteral("nbrePiste")};
}

QString CreateRecapFile::encodeDuration(const QString& start, const QString& end)
{
    const QDateTime from = TextHelpers::parseDateText(start);
    const QDateTime to = TextHelpers::parseDateText(end);
    // Unreadable dates, and an end not later than the start, as after a clock change, give the
    // fallback text instead of a zero or negative time.
    if (!from.isValid() || !to.isValid() || from >= to)
        return t("TheToolsControl30");
    const qint64 seconds = from.secsTo(to);
    // For 3725 seconds: h = 1, the remaining 125 give m = 2 and s = 5, so "1 h 2 min 5 sec". Under
    // an hour the hours are left out.
    const qint64 h = seconds / 3600;
    const qint64 m = seconds % 3600 / 60;
    const qint64 s = seconds % 60;
    if (h == 0)
        return QStringLiteral("%1 min %2 sec").arg(m).arg(s);
    return QStringLiteral("%1 h %2 min %3 sec").arg(h).arg(m).arg(s);
}

QString CreateRecapFile::sizeText(qint64 bytes)
{
    // 1048576 is 1024 x 1024: 734003200 bytes give 700.00.
    return t("TheToolsControl31").arg(static_cast<double>(bytes) / 1048576.0, 0, 'f', 2);
}

CreateRecapFile::Page CreateRecapFile::compose(const QString& folder, const QString& dateFin,
                                               const QString& produced)
{
    const QVariantMap e = PropertyList::readDictionary(folder + QStringLiteral("/encodage.plist"));
    const QVariantMap source =
        PropertyList::readDictionary(folder + QStringLiteral("/infoSource.plist"));
    const QString dateDepart =
        PropertyList::readDictionary(folder + QStringLiteral("/dateDeb.plist"))
            .value(QStringLiteral("dateDepart"))
            .toString();
    const auto v = [&e](const char* key) {
        return e.value(QString::fromLatin1(key)).toString();
    };

    Page page;
    QMap<QString, QString>& f = page.fields;
    // The records keep their stored form; the page says the dates in the user's language.
    const auto shown = [](const QString& stored) {
        const QDateTime when = TextHelpers::parseDateText(stored);
        // A date that cannot be parsed is shown as it was stored rather than dropped.
        if (!when.isValid())
            return stored;
        const QLocale locale(Localizer::instance().language());
        return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
               when.time().toString(QStringLiteral("HH:mm:ss"));
    };
    f[QStringLiteral("dateDeb")] = shown(dateDepart);
    f[QStringLiteral("dateFin")] = shown(dateFin);
    // Takes the stored dates, not the shown ones, whose form changes with the user's language.
    f[QStringLiteral("dureeEncodage")] = encodeDuration(dateDepart, dateFin);
    QFile still(folder + QStringLiteral("/screen.jpg"));
    // Without a readable screen.jpg the still stays empty and the page is composed all the same.
    if (still.open(QIODevice::ReadOnly))
        page.still = still.readAll();

    f[QStringLiteral("videoCodec")] = pick(v("codecVideo"), {{"0", QStringLiteral("Divx 3")},
                                                             {"1", QStringLiteral("Divx 4")},
                                                             {"2", QStringLiteral("Xvid")},
                                                             {"3", QStringLiteral("h264")}});
    f[QStringLiteral("qetv")] =
        pick(v("QetV"),
             {{"0", t("Tn3TaskView15")}, {"1", t("Tn3TaskView17")}, {"2", t("Tn3TaskView16")}});
    f[QStringLiteral("passNumber")] =
        pick(v("pass"), {{"0", QStringLiteral("1-Pass")}, {"1", QStringLiteral("2-Pass")}});
    // Tested first so that a missing rate does not leave a bare "kbit/sec" on the page.
    if (!v("debitVideo").isEmpty())
        f[QStringLiteral("debitVideo")] = QStringLiteral("%1 kbit/sec").arg(v("debitVideo"));
    if (!v("largeur").isEmpty() || !v("hauteur").isEmpty())
        f[QStringLiteral("dimensions")] = QStringLiteral("%1 x %2").arg(v("largeur"), v("hauteur"));
    if (!v("debitAudio").isEmpty())
        f[QStringLiteral("debitAudio")] = QStringLiteral("%1 kbit/sec").arg(v("debitAudio"));
    f[QStringLiteral("gainAudio")] = v("gain");
    f[QStringLiteral("canaux")] =
        pick(v("canaux"),
             {{"0", t("TheToolsControl10")}, {"1", t("Tn3TaskView22")}, {"2", t("Tn3TaskView21")}});
    f[QStringLiteral("audioCodec")] =
        pick(v("codecAudio"), {{"0", QStringLiteral("MP3")}, {"1", QStringLiteral("AC3")}});
    f[QStringLiteral("nbrePiste")] =
        v("bivx") == QLatin1String("YES") ? t("CreateRecapFile1") : t("CreateRecapFile2");
    // These fields describe an encoded sound track. The cases below overwrite what was filled in
    // above, so they must stay after it.
    const char* const audioFields[] = {"debitAudio", "gainAudio", "canaux", "audioCodec"};
    if (v("processAudio") == QLatin1String("1")) {
        for (const char* field : audioFields)
            f[QString::fromLatin1(field)] = t("Tn3TaskView23");
        // Replaces the track count too, whatever "bivx" said.
        f[QStringLiteral("nbrePiste")] = t("CreateRecapFile2");
    } else if (v("processAudio") == QLatin1String("2") && v("codecAudio") != QLatin1String("1")) {
        for (const char* field : audioFields)
            f[QString::fromLatin1(field)] = QStringLiteral("---");
        f[QStringLiteral("nbrePiste")] = t("CreateRecapFile3");
    }

    f[QStringLiteral("dureeFilm")] = TaskDetails::encodedLength(e, source);
    const QFileInfo film(produced);
    f[QStringLiteral("titleFilm")] = film.fileName();
    // The size is read from the disk at this moment, so the film must already be complete.
    if (film.isFile())
        f[QStringLiteral("sizeFilm")] = sizeText(film.size());
    // A film far from its plan says so where its size is read.
    const QString remark = PropertyList::readDictionary(folder + QStringLiteral("/remark.plist"))
                               .value(QStringLiteral("remark"))
                               .toString();
    if (!remark.isEmpty())
        f[QStringLiteral("sizeFilm")] += QStringLiteral(" — ") + remark;
    return page;
}

QString CreateRecapFile::recapPath(const QString& produced)
{
    // completeBaseName() drops only the last suffix: "Film.part1.avi" gives "Film.part1". The name
    // returned is free now but not reserved, which is why startNow() asks for it again at each
    // attempt.
    const QFileInfo film(produced);
    const QString base = film.path() + QLatin1Char('/') + film.completeBaseName();
    return TextHelpers::nextFreePath(t("CreateRecapFile4").arg(base));
}

// A folder is kept when its name equals the chain prefix of a queued task. With an empty queue
// every folder listed here goes, so this must not run between a job leaving the queue and its
// startNow(), which needs the folder.
int CreateRecapFile::removeOrphanFolders()
{
    const QStringList tasks = TaskStore::listTasks();
    int removed = 0;
    const QDir recaps(TaskStore::recapsFolder());
    for (const QString& uid : recaps.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const bool jobInQueue =
            std::any_of(tasks.cbegin(), tasks.cend(), [&uid](const QString& task) {
                return TaskStore::chainPrefix(task) == uid;
            });
        // Only folders removed completely are counted.
        if (!jobInQueue && QDir(recaps.filePath(uid)).removeRecursively())
            ++removed;
    }
    return removed;
}

// Each way out emits exactly one signal, recapWritten or recapFailed, matching the returned value.
bool CreateRecapFile::startNow(const QString& uid, const QString& dateFin, const QString& produced)
{
    const QString folder = TaskStore::recapFolder(uid);
    // Checked before anything else because the folder built from this uid is later deleted with
    // all it holds.
    if (uid.size() != 14 || !QFileInfo(folder).isDir()) {
        emit recapFailed(t("CreateRecapFile5").arg(QFileInfo(produced).fileName()));
        return false;
    }
    const Page page = compose(folder, dateFin, produced);
    // Drawn into a file of our own beside the film, then moved to the first free name: no file
    // of the user's is ever replaced or removed.
    QTemporaryFile drawn(QFileInfo(produced).path() + QStringLiteral("/.recap-XXXXXX.pdf"));
    QString error;
    // Opening creates the file under its unique name. Being in the film's own folder, it can later
    // be renamed without crossing file systems.
    if (!drawn.open()) {
        emit recapFailed(t("CreateRecapFile6").arg(recapPath(produced), drawn.errorString()));
        return false;
    }
    // The renderer writes by name, so our handle is closed first. The file stays on disk, and
    // until the move succeeds it is removed with `drawn` on each return.
    drawn.close();
    if (!m_renderer || !m_renderer(page, drawn.fileName(), &error)) {
        emit recapFailed(t("CreateRecapFile6").arg(recapPath(produced), error));
        return false;
    }
    // Another program may take the free name between recapPath() and the move. The move then fails
    // with EEXIST and the next round looks for a new name, 100 times at most.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString target = recapPath(produced);
        if (renameNoReplace(QFile::encodeName(drawn.fileName()).constData(),
                            QFile::encodeName(target).constData())) {
            drawn.setAutoRemove(false); // it is the recap now
            // QTemporaryFile creates its file for the owner alone, which would otherwise remain
            // the recap's mode.
            giveUsualMode(QFile::encodeName(target).constData());
            QDir(folder).removeRecursively();
            emit recapWritten(target);
            return true;
        }
        // errno still belongs to the failed move here: a call put in between could change it.
        // Errors other than a taken name would come back at each attempt, so they end the loop.
        if (errno != EEXIST) {
            emit recapFailed(
                t("CreateRecapFile6").arg(target, QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
    }
    emit recapFailed(t("CreateRecapFile6").arg(recapPath(produced), QString()));
    return false;
}
