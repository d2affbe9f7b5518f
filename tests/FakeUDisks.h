/*
 * Answers D-Bus clients' GetManagedObjects call with a tree that a test fills through addDrive.
 * The constructor teaches QtDBus the nested map types, registerOn exports the slots and claims the
 * service name, and unregisterFrom undoes both. The tree is read at each call, so a drive added
 * after registration shows in the next reply, though no signal announces it.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QFile>
#include <QMap>
#include <QObject>
#include <QVariantMap>

// UDisks2 as far as its object manager goes, registered on a test's private bus: the drives and
// block devices a test describes.
class FakeUDisks : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.ObjectManager")
public:
    using Interfaces = QMap<QString, QVariantMap>;
    using ManagedObjects = QMap<QDBusObjectPath, Interfaces>;

    ManagedObjects objects;

    FakeUDisks()
    {
        // QtDBus can marshal only registered types; without these the slot's return type would
        // keep it from being exported.
        qDBusRegisterMetaType<Interfaces>();
        qDBusRegisterMetaType<ManagedObjects>();
        qDBusRegisterMetaType<QByteArrayList>(); // "aay", as UDisks2 gives mount points
    }

    bool registerOn(QDBusConnection bus)
    {
        // The object is in place before the name appears, so a client that sees the service can
        // already call it. A refused path leaves the name unclaimed.
        return bus.registerObject(QStringLiteral("/org/freedesktop/UDisks2"), this,
                                  QDBusConnection::ExportAllSlots) &&
               bus.registerService(QStringLiteral("org.freedesktop.UDisks2"));
    }
    static void unregisterFrom(QDBusConnection bus)
    {
        bus.unregisterService(QStringLiteral("org.freedesktop.UDisks2"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/UDisks2"));
    }

    // A drive (optical or not) and its block device, with the disc's label and its mount points.
    void addDrive(const QString& name, bool optical, const QString& device, const QString& label,
                  const QStringList& mountPoints = {})
    {
        const QDBusObjectPath drive(QStringLiteral("/org/freedesktop/UDisks2/drives/") + name);
        objects[drive][QStringLiteral("org.freedesktop.UDisks2.Drive")] = {
            {QStringLiteral("Model"), name},
            {QStringLiteral("Optical"), optical},
            {QStringLiteral("MediaCompatibility"),
             optical ? QStringList{QStringLiteral("optical_cd"), QStringLiteral("optical_dvd")}
                     : QStringList{}}};
        Interfaces block;
        block[QStringLiteral("org.freedesktop.UDisks2.Block")] = {
            {QStringLiteral("Device"), zeroEnded(device)},
            {QStringLiteral("Drive"), QVariant::fromValue(drive)},
            {QStringLiteral("IdLabel"), label}};
        // An unmounted disc has no Filesystem interface at all, rather than an empty list.
        if (!mountPoints.isEmpty()) {
            QByteArrayList points;
            for (const QString& point : mountPoints)
                points << zeroEnded(point);
            block[QStringLiteral("org.freedesktop.UDisks2.Filesystem")] = {
                {QStringLiteral("MountPoints"), QVariant::fromValue(points)}};
        }
        // Replaces the whole entry, so adding the same name again without mount points also drops
        // the old Filesystem.
        objects[QDBusObjectPath(QStringLiteral("/org/freedesktop/UDisks2/block_devices/") + name)] =
            block;
    }

public slots:
    ManagedObjects GetManagedObjects() { return objects; }

private:
    // Paths travel as bytes with a closing zero: "/dev/sr0" becomes nine bytes.
    static QByteArray zeroEnded(const QString& path) { return QFile::encodeName(path) + '\0'; }
};
