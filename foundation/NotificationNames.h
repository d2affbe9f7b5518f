#pragma once

#include <QString>

// Every notification name of the application. Payload keys are given beside each name.
namespace NotificationNames {

inline const QString newFileOpen = QStringLiteral("newFileOpen"); // path
inline const QString retourDuree = QStringLiteral(
    "retourDuree"); // duree, type, path, realAngle, angleCount, angleSelected, titlesTimes
inline const QString rectHasChanged = QStringLiteral("rectHasChanged"); // top, left, right, bottom
inline const QString rectHasChanged2 =
    QStringLiteral("rectHasChanged2"); // top, left, right, bottom
inline const QString updateSafeGui = QStringLiteral("updateSafeGui");
inline const QString newTaskSend = QStringLiteral("newTaskSend");   // uid
inline const QString ordreToStart = QStringLiteral("ordreToStart"); // uid
inline const QString lastTaskEnding = QStringLiteral("lastTaskEnding");
inline const QString aTaskHasTermined = QStringLiteral("aTaskHasTermined"); // needed
inline const QString mustUpdateTaskList = QStringLiteral("mustUpdateTaskList");
inline const QString ordreToDelete = QStringLiteral("ordreToDelete"); // uidsToDel (list)
inline const QString ordreToChange =
    QStringLiteral("ordreToChange"); // uidToChange (list), newState
inline const QString aViewHasBeenDeleted = QStringLiteral("aViewHasBeenDeleted"); // poof
inline const QString needJoin2chunks =
    QStringLiteral("needJoin2chunks"); // uid, myUid, number, path
inline const QString needCreateRecapNow =
    QStringLiteral("needCreateRecapNow");                             // uid, path, dateFin
inline const QString launchPreview = QStringLiteral("launchPreview"); // cible
inline const QString previewReenc = QStringLiteral("previewReenc");   // commande, verMplayer
inline const QString toolsNeedClose = QStringLiteral("toolsNeedClose");
inline const QString toolsWinClose = QStringLiteral("toolsWinClose");
inline const QString newFileToSplit = QStringLiteral("newFileToSplit");               // path
inline const QString newSoundFileToEnc = QStringLiteral("newSoundFileToEnc");         // path
inline const QString newFileForAviWorkshop = QStringLiteral("newFileForAviWorkshop"); // path
inline const QString updateTrackingMain = QStringLiteral("updateTrackingMain");
inline const QString canRollOver = QStringLiteral("canRollOver");
inline const QString affBubbles = QStringLiteral("affBubbles"); // x, y, tag
inline const QString hideBubbles = QStringLiteral("hideBubbles");
inline const QString closePrefs = QStringLiteral("closePrefs");
inline const QString closeUpdate = QStringLiteral("closeUpdate");
inline const QString changeIcon = QStringLiteral("changeIcon");
inline const QString dimensionAudo = QStringLiteral("dimensionAudo");
inline const QString dimensionManuelle = QStringLiteral("dimensionManuelle");
inline const QString maxLaunchedChange = QStringLiteral("maxLaunchedChange");
inline const QString canIChange = QStringLiteral("canIChange");
inline const QString reponseChange = QStringLiteral("reponseChange"); // reponse
inline const QString deleteAllTasks = QStringLiteral("deleteAllTasks");
inline const QString sysctlAuthenticated = QStringLiteral("SysctlAuthenticatedNotification");
inline const QString sysctlDeauthenticated = QStringLiteral("SysctlDeauthenticatedNotification");
// The task store moved to another folder: the queue takes its runner lock there.
inline const QString storageMoved = QStringLiteral("storageMoved");

} // namespace NotificationNames
