#pragma once

#include "analysis/EncodeSettings.h"

#include <QObject>

class JobWriter;
#include <QStringList>

// Turns the settings of the main window and the analysed source into jobs in the task store:
// the encode chain, the audio-only job, the subtitle-extraction job, and the two halves of a
// two-processor encode with their join. Each task is complete on disk before "newTaskSend".
class JobCreator : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        bool created = false;
        QString errors; // the accumulated messages of the checks
        QString uid;
        QStringList members; // in creation order
    };

    explicit JobCreator(QObject* parent = nullptr);

    Result createTasks(const EncodeSettings& settings, const SourceDescription& source);
    Result createAudioTasks(const EncodeSettings& settings, const SourceDescription& source);
    Result createSubTasks(const EncodeSettings& settings, const SourceDescription& source);
    // Two encodes split at the chapter nearest the middle, one second apart, and their join a
    // second later. When the nearest chapter is the first one there is no first half: a normal
    // job is made instead and twoHalvesRefused() says so. False when nothing could be created.
    bool createTwoProcessorJob(const EncodeSettings& settings, const SourceDescription& source);

    // The "encodage.plist" of an encode.
    static QVariantMap encodageRecord(const EncodeSettings& s, const SourceDescription& source,
                                      const QString& uid);

signals:
    void beepRequested();
    void errorSheetRequested(const QString& text);
    void twoProcessorJobCreated(const QString& firstUid, const QString& secondUid,
                                const QString& joinUid);
    void twoHalvesRefused(const QString& singleJobUid);
    // The second half could not be made: the first stays queued alone, a film of its chapters,
    // and no join will come.
    void secondHalfRefused(const QString& firstUid);
    // A job was made and the user did not ask to keep the source: the window resets it.
    void sourceResetRequested();

private:
    Result createEncodeChain(const EncodeSettings& s, const SourceDescription& source);
    bool createAudioTask(const EncodeSettings& s, const SourceDescription& source,
                         const QString& destination, const QString& chapter, const QString& base,
                         JobWriter& writer);
    QString joinBoth(const EncodeSettings& s, const QString& lastOne, const QString& lastTwo);
};
