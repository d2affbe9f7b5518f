/*
 * Reads a join task's record and applies the rules its workers share, holding no state of its own.
 * A worker first asks inputProblems and malformed, then claims the output, and after the join asks
 * outputHoldsInputs before deleteInputs. That order matters: sizes are read from disk, so inputs
 * already gone would count as nothing and let a short output pass.
 */
#include "workers/JoinRecord.h"

#include "foundation/Localizer.h"
#include "foundation/RecordFields.h"
#include "foundation/RenameNoReplace.h"
#include "foundation/StepOutput.h"
#include "foundation/TaskStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kRecord = QStringLiteral("joinProcess.plist");

} // namespace

QVariantMap JoinRecord::read(const QString& uid)
{
    return TaskStore::readRecord(uid, kRecord);
}

QStringList JoinRecord::filesToJoin(const QVariantMap& record)
{
    return record.value(QStringLiteral("filesToJoin")).toStringList();
}

QString JoinRecord::inputProblems(const QVariantMap& record, const QString& folderKey,
                                  const QString& inputKey)
{
    const QString folder = QFileInfo(record.value(QStringLiteral("destination")).toString()).path();
    const QStringList inputs = filesToJoin(record);
    const bool inputMissing =
        inputs.isEmpty() || std::any_of(inputs.cbegin(), inputs.cend(),
                                        [](const QString& f) { return !QFileInfo(f).isFile(); });
    const bool folderMissing = record.value(QStringLiteral("destination")).toString().isEmpty() ||
                               !QFileInfo(folder).isDir();
    QString erreur;
    if (folderMissing)
        erreur = tr_key(folderKey).arg(folder);
    // The folder message, or nothing, fills the placeholder of the input message, so both reasons
    // come out as one text; trimming drops a blank left at either end when only the inputs fail.
    if (inputMissing)
        erreur = tr_key(inputKey).arg(erreur);
    return erreur.trimmed();
}

QString JoinRecord::malformed(const QVariantMap& record)
{
    RecordFields fields(record, kRecord);
    fields.paths(QStringLiteral("filesToJoin"));
    fields.path(QStringLiteral("destination"));
    return fields.problem();
}

QString JoinRecord::outputSuffix(const QVariantMap& record)
{
    const QString suffix =
        QFileInfo(record.value(QStringLiteral("destination")).toString()).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

std::unique_ptr<StepOutput> JoinRecord::claimOutput(const QString& uid, const QVariantMap& record)
{
    const QString destination = record.value(QStringLiteral("destination")).toString();
    const QString suffix = outputSuffix(record);
    auto output = std::make_unique<StepOutput>(uid, QStringLiteral("joined"));
    // For "/films/a.avi" the base is "/films/a" and the suffix ".avi"; without an extension the
    // whole path is the base and the suffix stays empty.
    output->claim(destination.left(destination.size() - suffix.size()), {suffix});
    output->removePartials();
    return output;
}

qint64 JoinRecord::totalSize(const QStringList& files)
{
    qint64 total = 0;
    for (const QString& file : files)
        total += QFileInfo(file).size();
    return total;
}

bool JoinRecord::outputHoldsInputs(const QString& output, const QStringList& inputs, bool exact)
{
    const QFileInfo info(output);
    if (!info.isFile())
        return false;
    const qint64 total = totalSize(inputs);
    if (exact)
        return info.size() >= total;
    // A rewritten film need not keep every byte of its inputs' headers and indexes. Two inputs of
    // 700,000,000 bytes together pass from 664,868,928: 95 % less 64 KiB for each.
    constexpr qint64 kHeader = 64 * 1024;
    return info.size() >= total * 95 / 100 - kHeader * inputs.size();
}

void JoinRecord::deleteInputs(const QStringList& inputs)
{
    // Without the data folder the trash cannot be made, and Qt then "trashes" into a "files"
    // folder of the current directory while saying it succeeded: the folder is made first, and a
    // file that did not land in the trash is removed.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QDir().mkpath(data);
    for (const QString& input : inputs) {
        QString trashed;
        // A file that cannot be trashed is removed for good, and no failure is reported, so the
        // caller must have checked the output.
        if (!QFile::moveToTrash(input, &trashed)) {
            QFile::remove(input);
        } else if (const QFileInfo where(trashed);
                   where.isRelative() || where.absolutePath() == QDir::current().absoluteFilePath(
                                                                     QStringLiteral("files"))) {
            QFile::remove(trashed);
        }
    }
}

void JoinRecord::clearFilesToJoin(const QString& uid)
{
    // An empty list counts as missing inputs in inputProblems, so the record cannot start the join
    // again.
    TaskStore::changeRecord(uid, kRecord, {{QStringLiteral("filesToJoin"), QStringList{}}});
}

QString JoinRecord::takeFinalName(const QString& wanted, const QString& joined)
{
    // Only an absolute name with the joined film's own suffix is tried. When the rename fails the
    // old name is returned, so the caller still points at the film.
    if (wanted.isEmpty() || !QFileInfo(wanted).isAbsolute() ||
        QFileInfo(wanted).suffix() != QFileInfo(joined).suffix())
        return joined;
    return renameNoReplace(QFile::encodeName(joined).constData(),
                           QFile::encodeName(wanted).constData())
               ? wanted
               : joined;
}
