#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QUrl;

// What the desktop offers the queue: sounds, sleep and power, quitting, file icons, opening a
// file in another player. One instance for the application; the windows put in one that beeps
// through the window system, tests one that records.
class DesktopServices
{
public:
    virtual ~DesktopServices() = default;

    static DesktopServices& instance();
    // Replaces the instance (not owned); nullptr restores the plain desktop.
    static void setInstance(DesktopServices* services);

    virtual void beep();
    // {resources}/sounds/<name>.oga (or .wav) through the desktop's sound service; a beep where
    // there is no sound or nothing to play it.
    virtual void playSound(const QString& name);
    // Asked of the desktop session or logind (see PowerSession); `refused` hears once whether
    // the request was taken (an empty text) or why not.
    using PowerAnswer = std::function<void(const QString& refusal)>;
    virtual void suspend(const PowerAnswer& refused = {});
    virtual void powerOff(const PowerAnswer& refused = {});
    virtual void quitApplication();
    // Gives the file the icon {resources}/icons/<iconName>.png (or .svg), the freedesktop way:
    // GIO's "metadata::custom-icon", which file managers show. Nothing where gio is missing.
    virtual void setFileIcon(const QString& path, const QString& iconName);
    // A task finished the file at `path`, whatever its kind and whether it gets an icon. The
    // desktop has nothing to do with it; a terminal lists it at the end.
    virtual void fileProduced(const QString& path) { Q_UNUSED(path) }
    virtual void openWithVlc(const QString& path);
    // A document or a folder in the desktop's viewer for it; a web address in the browser.
    // False when the opener cannot be started; `failed` hears later why it could not open it
    // (no application for it, no browser), as the opener said.
    using OpenFailure = std::function<void(const QString& why)>;
    virtual bool openDocument(const QString& path, const OpenFailure& failed = {});
    virtual bool openUrl(const QUrl& url, const OpenFailure& failed = {});
    // The file shown selected in its folder by the file manager (its D-Bus service
    // org.freedesktop.FileManager1), or its folder opened where no file manager answers.
    virtual void revealFile(const QString& path);
    // Starts a program on its own (the installer, the subtitle editor): false when it cannot.
    virtual bool startProgram(const QString& program, const QStringList& arguments);
    // The path of an application found on PATH by its name ("velmora"), or empty.
    static QString application(const QString& name);

    // The file of a named sound or icon in the resources, or empty.
    static QString soundFile(const QString& name);
    static QString iconFile(const QString& name);
    // The program and arguments that play a sound file here, or nothing.
    static QStringList soundPlayer(const QString& file);
};
