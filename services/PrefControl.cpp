/*
 * Stores each preference as soon as its control changes and posts a notification where other parts
 * must follow. Most setters only clamp or convert a value for Settings. Moving the task store
 * takes several steps: moveStorage() asks through canMove(), tests the folder with checkTarget(),
 * makes the new bundles, has the tasks deleted, switches the settings and only then removes the
 * old bundles. The answer to canMove() comes back through the observer set up in the constructor,
 * which leaves it in m_answer.
 */
#include "services/PrefControl.h"

#include "analysis/SourceProbe.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/ResourceFolder.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TaskStore.h"
#include "platform/DesktopServices.h"
#include "platform/ProcessorInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

QString t(const char* key)
{
    return tr_key(QString::fromLatin1(key));
}

// The path as the file system sees it: resolved when it exists, cleaned when it does not yet.
QString resolved(const QString& path)
{
    const QFileInfo info(path);
    // canonicalFilePath() is empty for a path that does not exist, hence the fallback to the
    // cleaned absolute path.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool isInside(const QString& folder, const QString& container)
{
    const QString inner = resolved(folder);
    const QString outer = resolved(container);
    // The added slash keeps "/data/store2" from counting as inside "/data/store". A folder is not
    // inside itself, so the present store passes as a target in checkTarget().
    return inner != outer && inner.startsWith(outer + QLatin1Char('/'));
}

} // namespace

PrefControl::PrefControl(QObject* parent) : QObject(parent)
{
    NotificationCenter::instance().observe(
        this, NotificationNames::reponseChange, [this](const Notification& n) {
            // A missing or non-numeric "reponse" converts to 0, which canMove() takes as leave to
            // move.
            m_answer = n.payload.value(QStringLiteral("reponse")).toString().toInt();
        });
}

PrefControl::~PrefControl()
{
    // The observer's function captures this object, so it must be gone before the object is.
    NotificationCenter::instance().remove(this);
    // Closing the window is announced, as the other windows wait for it.
    NotificationCenter::instance().post(NotificationNames::closePrefs);
}

void PrefControl::setDestinationEvent(int row)
{
    Settings::setInteger(SettingsKeys::destinationEvent, row);
}

void PrefControl::setDimAuto(int row)
{
    // Row 2 is the manual size; every other row is announced as automatic.
    Settings::setInteger(SettingsKeys::dimAuto, row);
    NotificationCenter::instance().post(row == 2 ? NotificationNames::dimensionManuelle
                                                 : NotificationNames::dimensionAudo);
}

void PrefControl::setAfterEncoding(int row)
{
    Settings::setInteger(SettingsKeys::afterEncoding, qBound(0, row, 4));
}

void PrefControl::setAfterTask(bool on)
{
    Settings::setInteger(SettingsKeys::afterTask, on ? 1 : 0);
}

void PrefControl::setDesktopNotices(bool on)
{
    // The setting holds the off state, so the switch is inverted: on writes 0.
    Settings::setInteger(SettingsKeys::desktopNoticesOff, on ? 0 : 1);
}

void PrefControl::setSoundBulle(bool on)
{
    Settings::setInteger(SettingsKeys::soundBulle, on ? 1 : 0);
}

QStringList PrefControl::delayMenu()
{
    // Entry 0 has a text of its own; from 1 to 5 the index equals the seconds, so setDelaiBulle()
    // can store the index as it is. A longer menu needs a higher bound there too.
    QStringList menu{t("prefControl20")};
    for (int seconds = 1; seconds <= 5; ++seconds)
        menu << t("prefControl21").arg(seconds);
    return menu;
}

void PrefControl::setDelaiBulle(int index)
{
    Settings::setInteger(SettingsKeys::delaiBulle, qBound(0, index, 5));
}

void PrefControl::setOpenDML(bool on)
{
    Settings::setInteger(SettingsKeys::openDML, on ? 1 : 0);
}

void PrefControl::setCloseManager(bool on)
{
    Settings::setInteger(SettingsKeys::closeManager, on ? 1 : 0);
}

void PrefControl::setEventTasksManager(int row)
{
    Settings::setInteger(SettingsKeys::eventTasksManager, qBound(0, row, 2));
    // The first time the opacity is enabled it is stored as fully opaque; a value chosen earlier
    // is kept.
    if (row == 2 && !Settings::exists(SettingsKeys::opacityTasksManager))
        Settings::setOpacityTasksManager(1.0);
    emit opacityEnabledChanged(row == 2);
}

void PrefControl::setOpacityTasksManager(int value)
{
    // The slider counts in percent and the setting is a fraction: 35 is stored as 0.35, and 140 is
    // cut to 100 and stored as 1.0.
    Settings::setOpacityTasksManager(qBound(0, value, 100) / 100.0);
}

int PrefControl::opacitySliderValue()
{
    if (!Settings::exists(SettingsKeys::opacityTasksManager))
        return 100;
    // Rounded, not truncated: 0.29 * 100 is slightly below 29 in floating point and would show as
    // 28.
    return qRound(Settings::opacityTasksManager() * 100);
}

QString PrefControl::opacityText(int value)
{
    return QStringLiteral("%1 %").arg(value);
}

void PrefControl::setSupprGreenNow(bool on)
{
    Settings::setInteger(SettingsKeys::supprGreenNow, on ? 1 : 0);
}

void PrefControl::setAutolaunchTasks(bool on)
{
    Settings::setInteger(SettingsKeys::autolaunchTasks, on ? 1 : 0);
}

void PrefControl::setMaxLaunchedTasks(int index)
{
    // Index 1 stands for two tasks at once. The choice is stored and announced even on a machine
    // with one processor; the warning does not undo it.
    Settings::setInteger(SettingsKeys::maxLaunchedTasks, index == 1 ? 1 : 0);
    NotificationCenter::instance().post(NotificationNames::maxLaunchedChange);
    if (index == 1 && !ProcessorInfo::hasSeveralProcessors()) {
        DesktopServices::instance().beep();
        emit oneProcessorWarning();
    }
}

bool PrefControl::acceptsPlayer(int row, const QString& program)
{
    const QFileInfo file(program);
    if (!file.isFile() || !file.isExecutable())
        return false;
    // The whole file name must match, so "mpv" passes for row 1 but "mpv-1" does not. Rows other
    // than 1 and 2 accept no program.
    const QString name = file.fileName();
    if (row == 1)
        return name == QLatin1String("mplayer") || name == QLatin1String("mpv");
    if (row == 2)
        return name == QLatin1String("vlc");
    return false;
}

PrefControl::PlayerChoice PrefControl::choosePlayer(int row, const QString& program)
{
    if (row == 0) {
        Settings::setInteger(SettingsKeys::toUseForPreview, 0);
        return PlayerChoice::Accepted;
    }
    if (program.isEmpty() || !acceptsPlayer(row, program)) {
        // A cancelled choice and a wrong program both go back to the inside player. The stored
        // path is left alone, as row 0 does not need it.
        Settings::setInteger(SettingsKeys::toUseForPreview, 0);
        if (program.isEmpty())
            return PlayerChoice::Cancelled;
        DesktopServices::instance().beep();
        return PlayerChoice::WrongProgram;
    }
    Settings::setInteger(SettingsKeys::toUseForPreview, row);
    // Stored as an absolute path, so that it does not depend on the working directory of a later
    // run.
    Settings::setString(SettingsKeys::pathPlayer, QFileInfo(program).absoluteFilePath());
    return PlayerChoice::Accepted;
}

void PrefControl::setGenerIndex(bool on)
{
    Settings::setInteger(SettingsKeys::generIndex, on ? 1 : 0);
}

QStringList PrefControl::iconSets()
{
    // These prefixes are also the start of the icon file names, and both chooseIconSet() and
    // applicationIcon() check against this list. A new set needs its entry here and its two files
    // in the resources.
    return {QStringLiteral("matrix_"), QStringLiteral("shrek_"), QStringLiteral("blondin_"),
            QStringLiteral("pulp_")};
}

void PrefControl::chooseIconSet(const QString& prefix)
{
    if (prefix.isEmpty())
        Settings::remove(SettingsKeys::chooseIcone); // back to the standard icons
    else if (iconSets().contains(prefix))
        Settings::setString(SettingsKeys::chooseIcone, prefix);
    else
        return;
    NotificationCenter::instance().post(NotificationNames::changeIcon);
}

QString PrefControl::applicationIcon(bool busy)
{
    // The sets are read from the resources at run time: installed icons are read-only.
    const QString prefix = Settings::string(SettingsKeys::chooseIcone);
    // The stored prefix is checked again before it becomes part of a path. "matrix_" while busy
    // gives icons/sets/matrix_rouge.svg; an unknown prefix or an absent file falls through to the
    // standard icon.
    if (iconSets().contains(prefix)) {
        const QString file = ResourceFolder::filePath(
            QStringLiteral("icons/sets/%1%2.svg")
                .arg(prefix, busy ? QStringLiteral("rouge") : QStringLiteral("vert")));
        if (QFileInfo::exists(file))
            return file;
    }
    return DesktopServices::iconFile(busy ? QStringLiteral("inaction") : QStringLiteral("Tevanor"));
}

void PrefControl::setNewIcone(bool doNotMark)
{
    Settings::setInteger(SettingsKeys::setNewIcone, doNotMark ? 1 : 0);
}

QStringList PrefControl::languageMenu()
{
    QStringList menu;
    for (const char* code : {"fr", "en", "de", "es", "it", "ru", "ja", "nl", "ar", "br", "co"})
        menu << SourceProbe::languageName(QString::fromLatin1(code));
    return menu;
}

void PrefControl::setAutoLanguageSelection(bool off)
{
    // The parameter is the off state and is stored without inversion: 1 when `off` is true.
    Settings::setInteger(SettingsKeys::autoLanguageSelection, off ? 1 : 0);
}

void PrefControl::setAutoLanguageAudio(const QString& language)
{
    Settings::setString(SettingsKeys::autoLanguageAudio, language);
}

void PrefControl::setAutoLanguageSub(const QString& language)
{
    Settings::setString(SettingsKeys::autoLanguageSub, language);
}

void PrefControl::setMajAuto(int column)
{
    Settings::setInteger(SettingsKeys::majAuto, column == 1 ? 1 : 0);
}

PrefControl::Storage PrefControl::storage()
{
    Storage s;
    s.row = Settings::storageInCustomFolder() ? 1 : 0;
    // The path follows the row, so the two fields cannot disagree.
    s.path = s.row == 1 ? TaskStore::storageFolder() : TaskStore::supportFolder();
    return s;
}

bool PrefControl::canMove()
{
    // The queue answers at once; without a queue to answer, nothing runs here.
    m_answer = 0;
    NotificationCenter::instance().post(NotificationNames::canIChange);
    // Any answer other than 0 refuses the move. The answer is read right after the post, so an
    // observer must reply before its handler returns.
    if (m_answer != 0) {
        DesktopServices::instance().beep();
        return false;
    }
    return true;
}

PrefControl::Move PrefControl::checkTarget(const QString& folder)
{
    if (folder.isEmpty())
        return Move::Cancelled;
    // Inside the store's own bundles it would be deleted with them; inside the store it would
    // nest one store in another. Checked before anything is made there.
    if (isInside(folder, TaskStore::storageFolder()))
        return Move::InsideStorage;
    // This creates the folder when it does not exist yet, and nothing here removes it again if the
    // move is given up later.
    if (!QDir().mkpath(folder))
        return Move::NotWritable;
    // Writing is tried out with a real file, which also finds read-only file systems that
    // permission bits do not show. The file deletes itself when `probe` goes out of scope.
    QTemporaryFile probe(folder + QStringLiteral("/.tevanor-XXXXXX"));
    if (!probe.open())
        return Move::NotWritable;
    return Move::Done;
}

PrefControl::Move PrefControl::moveStorage(int row, const QString& folder, QString* error)
{
    const QString target = row == 0 ? TaskStore::supportFolder() : folder;
    // Asked before the target is checked, so that no folder is created while a task runs.
    if (!canMove())
        return Move::TaskRunning;
    // The support folder is the store the application defines: always a place to go back to.
    const Move check = row == 0 ? Move::Done : checkTarget(target);
    if (check != Move::Done)
        return check;
    // Read now, because once the settings are switched these calls no longer lead to the old
    // store.
    const QString oldTasks = TaskStore::tasksFolder();
    const QString oldRecaps = TaskStore::recapsFolder();
    const auto fail = [error](const QString& what) {
        if (error)
            *error = what;
        return Move::CreationFailed;
    };
    // Nothing is deleted until the new place works.
    for (const char* bundle : {"/tasks.bundle", "/recaps.bundle"}) {
        // mkpath() also succeeds when the folder is already there, so moving to a place that holds
        // bundles is no error.
        if (!QDir().mkpath(target + QLatin1String(bundle)))
            return fail(target + QLatin1String(bundle));
    }
    // Every task goes (nothing is copied), each from the store it is in.
    NotificationCenter::instance().post(NotificationNames::deleteAllTasks);
    // The path is written before the choice, and the choice only if the path was stored, so the
    // settings never select a custom folder whose path failed to be saved.
    const bool stored = row == 0 ? Settings::setInteger(SettingsKeys::emplacementChoice, 0)
                                 : Settings::setString(SettingsKeys::emplacementPath,
                                                       QDir(target).absolutePath()) &&
                                       Settings::setInteger(SettingsKeys::emplacementChoice, 1);
    if (!stored)
        return fail(Settings::domainFilePath()); // the old store stays the store
    // Then the old bundles; a store moved onto itself is emptied.
    QDir(oldTasks).removeRecursively();
    QDir(oldRecaps).removeRecursively();
    // When the store is moved onto itself, the two removals above have just taken the bundles made
    // earlier, so they are created again here.
    const bool created = TaskStore::createFolders();
    // Posted even when createFolders() failed, since the settings already point to the new place.
    NotificationCenter::instance().post(NotificationNames::storageMoved);
    return created ? Move::Done : fail(TaskStore::tasksFolder());
}

QString PrefControl::reason(Move move, const QString& folder)
{
    switch (move) {
    case Move::TaskRunning:
        return t("prefControl22");
    case Move::NotWritable:
        return t("prefControl23").arg(folder);
    case Move::InsideStorage:
        return t("prefControl24").arg(folder);
    case Move::CreationFailed:
        return t("prefControl25").arg(folder);
    // Neither outcome needs an explanation, so the text stays empty.
    case Move::Done:
    case Move::Cancelled:
        break;
    }
    return {};
}
