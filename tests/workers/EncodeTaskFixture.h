/*
 * Builds the two records of an encode task, its settings and its source, and hands them to
 * TaskStore under a uid. A test takes the ready maps, overwrites the keys it cares about and
 * passes both to create(), whose result tells whether the store took the task.
 */
#pragma once

#include "foundation/TaskStore.h"

#include <QDir>
#include <QVariantMap>

// An encode task in the store of a test home: a DVD folder as its source and a films folder as
// its destination.
namespace EncodeTaskFixture {

inline QVariantMap encodage(const QString& destination)
{
    // Numbers and flags are held as strings too, so a test that changes a key gives it a string,
    // as in "timeToEnc" set to "20".
    return {{"destination", destination},
            {"needDelDestin", "NO"},
            {"fourcc", "**"},
            {"createRecapFile", "0"},
            {"whathToEncode", "0"},
            {"codecVideo", "2"},
            {"QetV", "0"},
            {"pass", "0"},
            {"debitVideo", "800"},
            {"largeur", "352"},
            {"hauteur", "288"},
            {"crop", "crop=704:432:8:72"},
            {"deinterlace", "0"},
            {"filters", ""},
            {"processAudio", "0"},
            {"codecAudio", "0"},
            {"debitAudio", "128"},
            {"canaux", "0"},
            {"typeDebit", "0"},
            {"gain", "0"},
            {"pisteToEnc", "1"},
            {"processSub", "0"}};
}

inline QVariantMap infoSource(const QString& videoTs, const QString& duree = "00:00:08")
{
    return {{"path", videoTs}, {"type", "VIDEO_TS"}, {"angleSelected", "1"}, {"duree", duree}};
}

inline bool create(const QString& uid, const QString& type, const QVariantMap& encodage,
                   const QVariantMap& source)
{
    // Each record goes in under its plist's file name.
    return TaskStore::createTask(uid,
                                 {{"type", type},
                                  {"titleTask", "Encode"},
                                  {"statusTask", "Encoding"},
                                  {"stateTask", "Waiting"}},
                                 {{"encodage.plist", encodage}, {"infoSource.plist", source}});
}

} // namespace EncodeTaskFixture
