/*
 * Carries out desktop requests by starting external programs, by D-Bus calls and through
 * PowerSession. A file or program is looked up before it is used, and an empty result leads to the
 * fallback: a beep, false, or nothing at all. Documents and addresses both go through openWatched,
 * and revealFile falls back on openDocument when the file manager does not answer. Callers reach
 * all this through instance(), which prefers the object given to setInstance.
 */
#include "platform/DesktopServices.h"

#include "foundation/ResourceFolder.h"
#include "platform/PowerSession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <cstdio>

namespace {

// Not owned: whoever sets it must reset it to nullptr before destroying the object, or instance()
// returns a dangling reference.
DesktopServices* s_instance = nullptr;

bool runDetached(const QString& program, const QStringList& arguments)
{
    const QString path = QStandardPaths::findExecutable(program);
    return !path.isEmpty() && QProcess::startDetached(path, arguments);
}

// xdg-open says by its exit status that nothing could open the address (3: no tool for it, 4:
// the tool failed), often after a while; a browser it starts in the foreground may keep it
// running as long as the browser runs, and is left to run after the application has gone.
bool openWatched(const QUrl& url, const DesktopServices::OpenFailure& failed)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    // With nobody to hear a failure the opener is simply detached, and true then means no more
    // than that it started.
    if (!failed)
        return QProcess::startDetached(opener, {url.toString()});
    // On the heap and without a parent, because it must outlive this call, and because the
    // destructor of a QProcess kills a program that is still running. It is deleted when the
    // opener finishes or fails to start.
    auto* process = new QProcess;
    // Error output is merged in so that readAll() below also returns the messages the opener
    // writes to stderr.
    process->setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed](int code, QProcess::ExitStatus status) {
                         // Deleted later, not at once, since this runs inside a signal of the
                         // process itself.
                         process->deleteLater();
                         if (status == QProcess::NormalExit && code == 0)
                             return;
                         const QByteArray said = process->readAll().trimmed();
                         // Only the last 2000 bytes are passed on. An opener that ends with status
                         // 4 and says nothing is reported as "xdg-open: exit 4".
                         failed(said.isEmpty() ? QStringLiteral("xdg-open: exit %1").arg(code)
                                               : QString::fromLocal8Bit(said.right(2000)));
                     });
    process->start(opener, {url.toString()});
    // A program that cannot start never emits finished, so the object is deleted here. The caller
    // learns of it by false alone; `failed` is not called.
    if (!process->waitForStarted(5000)) {
        delete process;
        return false;
    }
    return true;
}

// The order of the suffixes is the order of preference: "sounds", "done" and {".oga", ".wav"} give
// sounds/done.oga if it exists, else sounds/done.wav, else an empty string.
QString firstExisting(const QString& folder, const QString& name, const QStringList& suffixes)
{
    for (const QString& suffix : suffixes) {
        const QString file = ResourceFolder::filePath(folder + QLatin1Char('/') + name + suffix);
        if (QFileInfo::exists(file))
            return file;
    }
    return {};
}

} // namespace

DesktopServices& DesktopServices::instance()
{
    static DesktopServices desktop;
    // The replacement is looked up on each call, so setInstance works at once, but a reference
    // obtained earlier still points to the former object.
    return s_instance ? *s_instance : desktop;
}

void DesktopServices::setInstance(DesktopServices* services)
{
    s_instance = services;
}

void DesktopServices::beep()
{
    // Without a window system, the terminal's bell.
    std::fputc('\a', stderr);
}

QString DesktopServices::soundFile(const QString& name)
{
    return firstExisting(QStringLiteral("sounds"), name,
                         {QStringLiteral(".oga"), QStringLiteral(".wav")});
}

QString DesktopServices::iconFile(const QString& name)
{
    return firstExisting(QStringLiteral("icons"), name,
                         {QStringLiteral(".png"), QStringLiteral(".svg")});
}

QStringList DesktopServices::soundPlayer(const QString& file)
{
    // The sound server's own player first (PulseAudio, or PipeWire through it), then
    // PipeWire's, then ffmpeg's player, which every installation has.
    if (!QStandardPaths::findExecutable(QStringLiteral("paplay")).isEmpty())
        return {QStringLiteral("paplay"), file};
    if (!QStandardPaths::findExecutable(QStringLiteral("pw-play")).isEmpty())
        return {QStringLiteral("pw-play"), file};
    // Without these options ffplay would open a window and stay running after the sound has ended.
    if (!QStandardPaths::findExecutable(QStringLiteral("ffplay")).isEmpty())
        return {QStringLiteral("ffplay"),    QStringLiteral("-nodisp"), QStringLiteral("-autoexit"),
                QStringLiteral("-loglevel"), QStringLiteral("quiet"),   file};
    return {};
}

void DesktopServices::playSound(const QString& name)
{
    const QString file = soundFile(name);
    const QStringList player = file.isEmpty() ? QStringList{} : soundPlayer(file);
    // The list holds the program first and its arguments after it. The beep covers a missing
    // sound, a missing player and a failed start, but not a player that starts and then fails.
    if (player.isEmpty() || !runDetached(player.first(), player.mid(1)))
        beep();
}

void DesktopServices::suspend(const PowerAnswer& refused)
{
    PowerSession::request(PowerSession::Action::Suspend, refused);
}

void DesktopServices::powerOff(const PowerAnswer& refused)
{
    PowerSession::request(PowerSession::Action::PowerOff, refused);
}

void DesktopServices::quitApplication()
{
    // There is no application object before main creates it or after it is destroyed.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->quit();
}

void DesktopServices::setFileIcon(const QString& path, const QString& iconName)
{
    const QString icon = iconFile(iconName);
    if (icon.isEmpty())
        return;
    // "--" ends the options, so a path beginning with a dash is still taken as a file. The
    // attribute holds the icon as a URL, not as a plain path.
    runDetached(QStringLiteral("gio"),
                {QStringLiteral("set"), QStringLiteral("--"), path,
                 QStringLiteral("metadata::custom-icon"), QUrl::fromLocalFile(icon).toString()});
}

void DesktopServices::openWithVlc(const QString& path)
{
    // A URL, never a name that could be read as an option.
    runDetached(QStringLiteral("vlc"), {QUrl::fromLocalFile(path).toString()});
}

bool DesktopServices::openDocument(const QString& path, const OpenFailure& failed)
{
    return openWatched(QUrl::fromLocalFile(path), failed);
}

bool DesktopServices::openUrl(const QUrl& url, const OpenFailure& failed)
{
    // An invalid address, the empty one included, is refused before any program is looked for.
    return url.isValid() && openWatched(url, failed);
}

void DesktopServices::revealFile(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openDocument(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URLs and a startup id, which is left empty.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Asked without waiting: a desktop without such a service answers with an error, and the
    // folder opens instead.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    // The watcher has no parent and deletes itself after the answer. The lambda keeps `this`, so
    // the object must stay alive until then, up to the 5 seconds of the call; the folder opens
    // through the virtual openDocument, so a subclass's version is used.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [this, folder](QDBusPendingCallWatcher* self) {
                         if (self->isError())
                             openDocument(folder);
                         self->deleteLater();
                     });
}

bool DesktopServices::startProgram(const QString& program, const QStringList& arguments)
{
    return runDetached(program, arguments);
}

QString DesktopServices::application(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}
