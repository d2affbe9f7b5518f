/*
 * Gives each entry of the settings dictionary one shared constant, so that readers and writers
 * look up the same text. The constants carry neither type nor default: the accessors in Settings
 * decide how a stored value is read and what an absent one means. The dictionary is flat, so two
 * constants with the same text would overwrite each other's value. A changed text would make
 * values already on disk read as absent.
 */
#pragma once

#include <QString>

// The names of every key of the per-user settings store. They are stored on disk and must not
// change.
namespace SettingsKeys {

// Queue and tasks
inline const QString emplacementChoice = QStringLiteral("emplacementChoice");
inline const QString emplacementPath = QStringLiteral("emplacementPath");
inline const QString maxLaunchedTasks = QStringLiteral("maxLaunchedTasks");
inline const QString autolaunchTasks = QStringLiteral("autolaunchTasks");
inline const QString supprGreenNow = QStringLiteral("supprGreenNow");
// 1: no desktop notification of a failed task or of the end of the queue.
inline const QString desktopNoticesOff = QStringLiteral("desktopNoticesOff");
inline const QString afterTask = QStringLiteral("afterTask");
// Read as an optional integer, so a stored 0 stays distinct from an absent key.
inline const QString afterEncoding = QStringLiteral("afterEncoding");
inline const QString closeManager = QStringLiteral("closeManager");
inline const QString eventTasksManager = QStringLiteral("eventTasksManager");
// Stored as text with two decimals: 0.35 is written as "0.35". Text that does not parse as a
// number reads as 0.
inline const QString opacityTasksManager = QStringLiteral("opacityTasksManager");
inline const QString actualNiceValue = QStringLiteral("actualNiceValue");
// Compared as text with exactly "YES"; a stored boolean reads as empty text and so does not count
// as hidden.
inline const QString taskBarVisible = QStringLiteral("taskBarVisible");
inline const QString dontDisplay = QStringLiteral("dontDisplay");

// Files produced and previews
inline const QString openDML = QStringLiteral("openDML");
inline const QString setNewIcone = QStringLiteral("setNewIcone");
inline const QString toUseForPreview = QStringLiteral("toUseForPreview");
inline const QString pathPlayer = QStringLiteral("pathPlayer");
// Any integer but 0 turns it on. The default of 1 holds only for an absent key: a text without a
// leading number reads as 0, which is off.
inline const QString generIndex = QStringLiteral("generIndex");
inline const QString chooseIcone = QStringLiteral("chooseIcone");

// Source analysis and encoding
inline const QString destinationEvent = QStringLiteral("destinationEvent");
inline const QString dimAuto = QStringLiteral("dimAuto");
inline const QString autoLanguageSelection = QStringLiteral("autoLanguageSelection");
inline const QString autoLanguageAudio = QStringLiteral("autoLanguageAudio");
inline const QString autoLanguageSub = QStringLiteral("autoLanguageSub");
// The default applies only when the key is absent; a stored 0 is returned as 0.
inline const QString videoCodec = QStringLiteral("videoCodec");
inline const QString qvPopup = QStringLiteral("qvPopup");
inline const QString passpopup = QStringLiteral("passpopup");
inline const QString framerate = QStringLiteral("framerate");
inline const QString destinationEncodage = QStringLiteral("destinationEncodage");
inline const QString sourceFile = QStringLiteral("sourceFile");
inline const QString srtFile = QStringLiteral("srtFile");
inline const QString couleurLineCrop = QStringLiteral("couleurLineCrop");
inline const QString weightLineCrop = QStringLiteral("weightLineCrop");
inline const QString majAuto = QStringLiteral("majAuto");
// Both the text "1" and the integer 1 count as on, because numbers are turned into text before the
// comparison. A stored boolean does not.
inline const QString helpBubbles = QStringLiteral("helpBubbles");
// Read as whole seconds: 3 gives 3.0, while "0.3" is cut to 0 and gives the 0.5 default, as does a
// negative number.
inline const QString delaiBulle = QStringLiteral("delaiBulle");
inline const QString soundBulle = QStringLiteral("soundBulle");

// Tools window: last files and folders of the file panels
inline const QString openAVIW = QStringLiteral("openAVIW");
inline const QString destinationAVIW = QStringLiteral("destinationAVIW");
inline const QString vMux = QStringLiteral("vMux");
inline const QString aMux = QStringLiteral("aMux");
inline const QString muxFolder = QStringLiteral("muxFolder");
inline const QString ogmFile = QStringLiteral("ogmFile");
inline const QString ogmFolder = QStringLiteral("ogmFolder");
inline const QString repairFile = QStringLiteral("repairFile");
inline const QString repairFolder = QStringLiteral("repairFolder");
inline const QString soundFile = QStringLiteral("soundFile");
inline const QString soundFolder = QStringLiteral("soundFolder");
inline const QString cutFolder = QStringLiteral("cutFolder");
inline const QString addedToJoin = QStringLiteral("addedToJoin");
inline const QString joinFile = QStringLiteral("joinFile");
// An entry separate from addedToJoin: keys are compared whole, so writing one leaves the other
// alone.
inline const QString addedToJoin2 = QStringLiteral("addedToJoin2");
inline const QString joinFile2 = QStringLiteral("joinFile2");
inline const QString subChoice = QStringLiteral("subChoice");
inline const QString toolsToolbarItems = QStringLiteral("toolsToolbarItems");

// A mirror of the maker's update server (absent: the maker's own)
inline const QString updateServer = QStringLiteral("updateServer");

} // namespace SettingsKeys
