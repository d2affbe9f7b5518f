#include "analysis/StartUp.h"

#include "analysis/Housekeeping.h"
#include "foundation/Localizer.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "platform/DesktopServices.h"
#include "queue/CreateRecapFile.h"

#include <QCoreApplication>
#include <QFileInfo>

StartUp::StartUp(QObject* parent) : QObject(parent)
{
    connect(&m_update, &UpdateCheck::finished, this, &StartUp::onUpdateChecked);
}

bool StartUp::checkAtStart()
{
    return Settings::exists(SettingsKeys::majAuto) && Settings::integer(SettingsKeys::majAuto) == 0;
}

void StartUp::run()
{
    emit subtitleEditorChecked(!Housekeeping::subtitleEditor().isEmpty());
    m_missing = EnvironmentCheck::run();
    QStringList missing;
    for (const EnvironmentCheck::Missing& item : m_missing)
        missing << item.what;
    emit environmentChecked(missing);
    emit helpBubblesRestored(Housekeeping::helpBubblesOn());
    emit orphanRecapsRemoved(CreateRecapFile::removeOrphanFolders());
    emit mainWindowWanted();
    if (!m_missing.isEmpty()) {
        DesktopServices::instance().beep();
        emit environmentIncomplete(missing);
    }
    if (checkAtStart()) {
        m_onDemand = false;
        m_update.start();
        emit updateCheckStarted();
    }
}

QString StartUp::installerProgram()
{
    const QString beside =
        QCoreApplication::applicationDirPath() + QStringLiteral("/tn3-installer");
    if (QFileInfo(beside).isExecutable())
        return beside;
    return DesktopServices::application(QStringLiteral("tn3-installer"));
}

bool StartUp::openInstaller()
{
    const QString installer = installerProgram();
    if (installer.isEmpty() || !DesktopServices::instance().startProgram(installer, {}))
        return false;
    // The installer starts the application again once it has finished.
    emit quitWanted();
    return true;
}

void StartUp::checkForUpdate()
{
    m_onDemand = true;
    m_update.start();
}

StartUp::Answer StartUp::answerFor(const UpdateCheck::Result& result)
{
    if (!result.readable)
        return {QStringLiteral("TevanorControl5"), tr_key(QStringLiteral("TevanorControl6")),
                false};
    if (!result.isNewer(UpdateCheck::runningVersion()))
        return {QStringLiteral("TevanorControl1"),
                tr_key(QStringLiteral("TevanorControl2")).arg(result.lastVersion), false};
    return {QStringLiteral("TevanorControl3"),
            tr_key(QStringLiteral("TevanorControl4")).arg(result.lastVersion), true};
}

void StartUp::onUpdateChecked(const UpdateCheck::Result& result)
{
    if (m_onDemand) {
        emit updateAnswered(answerFor(result));
        return;
    }
    // At start-up only a newer version is worth an alert.
    if (result.isNewer(UpdateCheck::runningVersion()))
        emit newerVersionFound(result.lastVersion);
}
