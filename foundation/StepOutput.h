#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The files one step of a task makes, named once before its program starts.
//
// A step writes under partial names ("Film.part.avi" for "Film.avi") and renames them into place
// only when its program has succeeded, so that no half-made file ever carries a final name. The
// name it chose is recorded in a task folder ("claim-<key>.plist"), so that a step restarted
// after the queue was killed writes the very same files again instead of taking the next free
// name beside its own earlier output. A file that this step did not make is never replaced: when
// one has appeared under a final name meanwhile, the finished file takes the next free name.
//
// Suffixes are what follows the base: ".avi", ".idx", " (part 1).avi"… The suffix "-####.avi"
// stands for numbered pieces ("-0000.avi", "-0001.avi" …) whose count is known only at the end.
class StepOutput
{
public:
    // The claim is recorded in the folder of task `owner` under `key`.
    StepOutput(const QString& owner, const QString& key);

    // The base the step writes: the one recorded by an earlier run of this claim, else the first
    // of "{base}", "{base} 2", "{base} 3" … for which no final and no partial file of any suffix
    // exists. Recorded before it is returned.
    QString claim(const QString& base, const QStringList& suffixes);
    // A base decided elsewhere (a second pass takes its first pass's): recorded as it is, unless
    // this claim already holds one.
    QString claimExactly(const QString& base, const QStringList& suffixes);
    bool isClaimed() const;

    QString base() const { return m_base; }
    QString finalPath(const QString& suffix) const { return m_base + suffix; }
    QString partialBase() const { return m_base + QStringLiteral(".part"); }
    QString partialPath(const QString& suffix) const { return partialBase() + suffix; }

    // Deletes what an earlier, unfinished run of this step left under the partial names.
    void removePartials() const;
    // Renames every partial file that exists into place. A final name that holds a file this claim
    // did not put there is left alone and the file takes the next free name instead. Returns the
    // final paths, in suffix order (pieces in number order); `ok` is false when a rename failed,
    // with the reason in `error`.
    QStringList commit(bool* ok = nullptr, QString* error = nullptr);
    // The final paths committed so far by this claim.
    QStringList committed() const;

    // Forgets every claim of a task: its next run is a new one and takes new free names.
    static void forgetClaims(const QString& task);
    // Why no file can be written in `folder`, in words (a byte is written there to find out: a
    // full disk, no permission, a read-only disk …); empty when one can.
    static QString whyNotWritable(const QString& folder);
    // The localised refusal of a step whose destination is `folder`; empty when it can be
    // written.
    static QString folderRefusal(const QString& folder);
    // The localised refusal of a step that will write about `needed` bytes into `folder` when
    // the disk holding it has less room than that (and a little for the step's own records),
    // with how much is needed; empty when it has room or the room cannot be known.
    static QString roomRefusal(const QString& folder, qint64 needed);
    // Renames `from` to `to` unless `to` exists (atomically where the file system allows it).
    static bool renameNoReplace(const QString& from, const QString& to);

private:
    QString recordPath() const;
    QVariantMap load() const;
    bool save(const QVariantMap& record) const;
    bool isFree(const QString& base) const;
    QStringList partialFiles(QStringList* suffixes) const;

    QString m_owner;
    QString m_key;
    QString m_base;
    QStringList m_suffixes;
};
