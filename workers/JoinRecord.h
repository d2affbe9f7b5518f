#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

class StepOutput;

// What the three join workers share: the record, the checks, the output name, and the rule that
// inputs are deleted only after a join whose output holds what they held.
class JoinRecord
{
public:
    static QVariantMap read(const QString& uid);
    static QStringList filesToJoin(const QVariantMap& record);
    // The reasons (with the folder key and the input key of the kind), empty when all is there.
    static QString inputProblems(const QVariantMap& record, const QString& folderKey,
                                 const QString& inputKey);
    // A value of the record that may not reach a command (the reason naming its key), or "".
    static QString malformed(const QVariantMap& record);
    // The join's output, claimed in its task folder: `destination`, or "{destination without
    // extension} n.{extension}" for the first free n. Its extension is outputSuffix().
    static std::unique_ptr<StepOutput> claimOutput(const QString& uid, const QVariantMap& record);
    static QString outputSuffix(const QVariantMap& record);
    static qint64 totalSize(const QStringList& files);
    // Does the output plausibly hold the inputs? At least their bytes for a byte-wise join
    // (`exact`), else at least 95 % of them less a header for each input.
    static bool outputHoldsInputs(const QString& output, const QStringList& inputs, bool exact);
    // Moves the inputs to the trash (or removes them where there is none).
    static void deleteInputs(const QStringList& inputs);
    static void clearFilesToJoin(const QString& uid);
    // Where the joined film ends: `wanted` (the record's `finalName`) when it is asked for and
    // nothing is there once the inputs are gone (the halves of one film took that name while
    // they existed), else where it was written.
    static QString takeFinalName(const QString& wanted, const QString& joined);
};
