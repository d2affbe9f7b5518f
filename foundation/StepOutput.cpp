/*
 * Chooses the names a step's files will carry, keeps that choice in a claim record, and moves
 * finished files from partial to final names. The constructor loads an earlier claim. Claiming
 * fixes base and suffixes and saves them, and commit then renames the partial files one by one,
 * saving each target before its rename. Since base and suffixes come back from the record, a
 * restarted step can finish or replace its own output without touching other files. The static
 * helpers stand apart from any claim and test the destination folder for write access and room.
 */
#include "foundation/StepOutput.h"

#include "foundation/Localizer.h"
#include "foundation/PropertyList.h"
#include "foundation/RenameNoReplace.h"
#include "foundation/TaskStore.h"
#include "foundation/TextHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Compared as a whole suffix to recognise numbered pieces; the code never looks for a file of this
// literal name.
const QString kPieces = QStringLiteral("-####.avi");
const QString kBase = QStringLiteral("base");
const QString kSuffixes = QStringLiteral("suffixes");
const QString kFinals = QStringLiteral("finals");

// exists() follows links and is false for a broken one, so the link test makes a dangling link
// count as a taken name too.
bool present(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The numbered pieces "{name}-NNNN.avi" of a base in its folder, by number.
QStringList piecesOf(const QString& base)
{
    const QFileInfo info(base);
    const QString prefix = info.fileName() + QLatin1Char('-');
    // The whole rest of the name must match: for the base "Film", "Film-0012.avi" is a piece,
    // while "Film-12.avi" and "Film-2-0001.avi" are not.
    static const QRegularExpression number(QStringLiteral("^[0-9]{4,}\\.avi$"));
    QStringList pieces;
    const QDir folder(info.path());
    for (const QString& name : folder.entryList(QDir::Files | QDir::System | QDir::Hidden)) {
        if (name.startsWith(prefix) && number.match(name.mid(prefix.size())).hasMatch())
            pieces << folder.filePath(name);
    }
    std::sort(pieces.begin(), pieces.end());
    return pieces;
}

} // namespace

StepOutput::StepOutput(const QString& owner, const QString& key) : m_owner(owner), m_key(key)
{
    const QVariantMap record = load();
    m_base = record.value(kBase).toString();
    m_suffixes = record.value(kSuffixes).toStringList();
}

QString StepOutput::recordPath() const
{
    return TaskStore::taskFilePath(m_owner, QStringLiteral("claim-%1.plist").arg(m_key));
}

QVariantMap StepOutput::load() const
{
    return PropertyList::readDictionary(recordPath());
}

// Writes only while the task's folder still exists; otherwise it returns false and leaves nothing
// behind.
bool StepOutput::save(const QVariantMap& record) const
{
    return TaskStore::taskExists(m_owner) && PropertyList::writeDictionary(recordPath(), record);
}

bool StepOutput::isClaimed() const
{
    return !m_base.isEmpty();
}

// Tests the final and the partial name of each suffix, so a base is also taken while another step
// is still writing under it. It reads m_suffixes, which must be set beforehand; with no suffixes
// every base is free.
bool StepOutput::isFree(const QString& base) const
{
    for (const QString& suffix : m_suffixes) {
        if (suffix == kPieces) {
            if (!piecesOf(base).isEmpty() || !piecesOf(base + QStringLiteral(".part")).isEmpty())
                return false;
        } else if (present(base + suffix) || present(base + QStringLiteral(".part") + suffix)) {
            return false;
        }
    }
    return true;
}

QString StepOutput::claim(const QString& base, const QStringList& suffixes)
{
    if (isClaimed())
        return m_base;
    // Set before the search because isFree looks through these suffixes. With "Film.avi" and "Film
    // 2.part.avi" on disk, "Film" and "Film 2" are refused and "Film 3" is claimed.
    m_suffixes = suffixes;
    QString candidate = base;
    for (int n = 2; !isFree(candidate); ++n)
        candidate = QStringLiteral("%1 %2").arg(base, QString::number(n));
    m_base = candidate;
    save({{kBase, m_base}, {kSuffixes, m_suffixes}});
    return m_base;
}

QString StepOutput::claimExactly(const QString& base, const QStringList& suffixes)
{
    if (isClaimed())
        return m_base;
    m_base = base;
    m_suffixes = suffixes;
    save({{kBase, m_base}, {kSuffixes, m_suffixes}});
    return m_base;
}

// Fills two lists in step: the suffix at index i belongs to the file at index i. The pointer is
// used unchecked and must not be null.
QStringList StepOutput::partialFiles(QStringList* suffixes) const
{
    QStringList files;
    for (const QString& suffix : m_suffixes) {
        if (suffix == kPieces) {
            const QString prefix = partialBase() + QLatin1Char('-');
            for (const QString& piece : piecesOf(partialBase())) {
                files << piece;
                // "Film.part-0003.avi" yields "-0003.avi", from which finalPath makes
                // "Film-0003.avi". Cutting by length relies on the piece's path beginning with the
                // base exactly as it was claimed.
                suffixes->append(QLatin1Char('-') + piece.mid(prefix.size()));
            }
        } else if (present(partialPath(suffix))) {
            files << partialPath(suffix);
            suffixes->append(suffix);
        }
    }
    return files;
}

void StepOutput::removePartials() const
{
    if (!isClaimed())
        return;
    QStringList suffixes;
    for (const QString& file : partialFiles(&suffixes))
        QFile::remove(file);
    // What our own programs write before they rename into the partial name.
    for (const QString& suffix : m_suffixes) {
        if (suffix != kPieces)
            QFile::remove(partialPath(suffix) + QStringLiteral(".part"));
    }
}

QStringList StepOutput::commit(bool* ok, QString* error)
{
    if (ok)
        *ok = true;
    QStringList finals;
    if (!isClaimed())
        return finals;
    // Starts from the stored record so that the targets noted by an earlier run survive the saves
    // below.
    QVariantMap record = load();
    record.insert(kBase, m_base);
    record.insert(kSuffixes, m_suffixes);
    QVariantMap committed = record.value(kFinals).toMap();
    QStringList suffixes;
    const QStringList partials = partialFiles(&suffixes);
    for (int i = 0; i < partials.size(); ++i) {
        const QString& suffix = suffixes[i];
        // A suffix already in the record means this claim chose that target before, so a plain
        // rename may replace the file there. For a new suffix the target must be free.
        const bool ours = committed.contains(suffix);
        QString target = ours ? committed.value(suffix).toString() : finalPath(suffix);
        if (!ours && present(target))
            target = TextHelpers::nextFreePath(target);
        // Written down before the rename: a run killed in between knows the file is its own.
        committed.insert(suffix, target);
        record.insert(kFinals, committed);
        save(record);
        const QByteArray from = QFile::encodeName(partials[i]);
        bool renamed =
            ours ? ::rename(from.constData(), QFile::encodeName(target).constData()) == 0
                 : ::renameNoReplace(from.constData(), QFile::encodeName(target).constData());
        int failure = renamed ? 0 : errno;
        // Another program can create the target between the check and the rename. Each retry takes
        // the next free name and saves it first, at most 100 times; other errors end the loop at
        // once.
        for (int attempt = 0; failure == EEXIST && attempt < 100; ++attempt) {
            target = TextHelpers::nextFreePath(target);
            committed.insert(suffix, target);
            record.insert(kFinals, committed);
            save(record);
            renamed = ::renameNoReplace(from.constData(), QFile::encodeName(target).constData());
            failure = renamed ? 0 : errno;
        }
        if (!renamed) {
            if (ok)
                *ok = false;
            if (error)
                *error =
                    QStringLiteral("%1 -> %2: %3")
                        .arg(partials[i], target, QString::fromLocal8Bit(std::strerror(failure)));
            // Stops at the first failure. Files renamed so far are returned, and the remaining
            // partial files keep their names for a later commit.
            return finals;
        }
        finals << target;
    }
    return finals;
}

QStringList StepOutput::committed() const
{
    // Read from the stored record, not from memory. The map is sorted by suffix text, so the order
    // can differ from the one commit returns.
    const QVariantMap finals = load().value(kFinals).toMap();
    QStringList paths;
    for (auto it = finals.cbegin(); it != finals.cend(); ++it)
        paths << it.value().toString();
    return paths;
}

// Deletes only the claim records; the files made under them stay, which is why the next run has to
// take other names.
void StepOutput::forgetClaims(const QString& task)
{
    const QDir folder(TaskStore::taskFolder(task));
    for (const QString& name :
         folder.entryList({QStringLiteral("claim-*.plist")}, QDir::Files | QDir::Hidden))
        QFile::remove(folder.filePath(name));
}

bool StepOutput::renameNoReplace(const QString& from, const QString& to)
{
    return ::renameNoReplace(QFile::encodeName(from).constData(),
                             QFile::encodeName(to).constData());
}

QString StepOutput::whyNotWritable(const QString& folder)
{
    // mkstemp replaces the X's in this buffer, so the same buffer names the file to unlink
    // afterwards.
    QByteArray probe = QFile::encodeName(folder) + "/.tevanor-write-XXXXXX";
    int error = 0;
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        error = errno;
    } else {
        // fsync forces the byte to the disk, since a full disk may show up only then. errno is
        // saved before close and unlink can change it.
        if (::write(fd, "x", 1) != 1 || ::fsync(fd) != 0)
            error = errno;
        ::close(fd);
        ::unlink(probe.constData());
    }
    if (error == 0)
        return {};
    if (error == ENOSPC || error == EDQUOT)
        return tr_key(QStringLiteral("TaskController32"));
    return QString::fromLocal8Bit(std::strerror(error));
}

QString StepOutput::folderRefusal(const QString& folder)
{
    const QString why = whyNotWritable(folder);
    return why.isEmpty() ? QString() : tr_key(QStringLiteral("StepOutput1")).arg(folder, why);
}

QString StepOutput::roomRefusal(const QString& folder, qint64 needed)
{
    // Room for the step's records and the player's logs beside the film.
    constexpr qint64 kScratch = 1024 * 1024;
    // An unknown size or a failed query refuses nothing.
    struct statvfs disk;
    if (needed <= 0 || ::statvfs(QFile::encodeName(folder).constData(), &disk) != 0)
        return {};
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize; widening both first
    // keeps the product from overflowing 32 bits.
    const qint64 free = qint64(disk.f_bavail) * qint64(disk.f_frsize);
    if (free >= needed + kScratch)
        return {};
    const auto megabytes = [](qint64 bytes) {
        // Rounds up to whole units: 5000000 bytes needed plus the 1048576 in reserve are 6048576,
        // shown as 6.
        return QString::number((bytes + 1048575) / 1048576);
    };
    return tr_key(QStringLiteral("StepOutput2"))
        .arg(folder, megabytes(needed + kScratch), megabytes(free));
}
