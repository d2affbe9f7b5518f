/*
 * Builds the list of places a disc can be opened from, each a label with a path. list() takes the
 * drives from UDisks2, or from the device nodes when UDisks2 gives no usable answer, then adds the
 * video discs found in the mounts table unless their path is already listed. The mounts table is
 * read in both cases, so a disc image mounted by hand shows up too. Nothing is kept between calls:
 * a new call asks again and sees the discs inserted since.
 */
#include "platform/OpticalDrives.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QVariantMap>
#include <algorithm>
#include <optional>

namespace {

using Interfaces = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, Interfaces>;

const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kDrive = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
constexpr int kAnswerMs = 1500; // asked when a menu opens: never long

// "aay" arrives as a QDBusArgument inside the variant.
QStringList byteStrings(const QVariant& value)
{
    QStringList strings;
    // A block object without mount points gives an invalid variant here; the empty list then means
    // the drive is shown alone.
    if (!value.canConvert<QDBusArgument>())
        return strings;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QByteArray bytes;
        argument >> bytes;
        // UDisks2 ends each path with a NUL byte, which must not get into the QString: it would no
        // longer compare equal to the same path read from the mounts table.
        strings << QFile::decodeName(bytes.left(bytes.indexOf('\0')));
    }
    argument.endArray();
    return strings;
}

QString byteString(const QVariant& value)
{
    const QByteArray bytes = value.toByteArray();
    return QFile::decodeName(bytes.left(bytes.indexOf('\0')));
}

// File names are case-sensitive on Linux, and a disc may be mounted with its names in lower case,
// so both spellings are tried.
bool holdsVideoTs(const QString& folder)
{
    return QFileInfo(folder + QStringLiteral("/VIDEO_TS")).isDir() ||
           QFileInfo(folder + QStringLiteral("/video_ts")).isDir();
}

bool isOpticalDrive(const QVariantMap& drive)
{
    if (drive.value(QStringLiteral("Optical")).toBool())
        return true;
    // Looks at what the drive can take rather than what is in it, so a drive without a disc still
    // counts.
    const QStringList media = drive.value(QStringLiteral("MediaCompatibility")).toStringList();
    return std::any_of(media.cbegin(), media.cend(),
                       [](const QString& m) { return m.startsWith(QLatin1String("optical")); });
}

// UDisks2's optical drives, with their mounted video discs; nullopt when it does not answer.
std::optional<QList<OpticalDrives::Place>> udisksDrives()
{
    qDBusRegisterMetaType<Interfaces>();
    qDBusRegisterMetaType<ManagedObjects>();
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return std::nullopt;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/org/freedesktop/UDisks2"),
        QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("GetManagedObjects"));
    // Events go on while it answers: the same process may be the one that answers.
    const QDBusMessage reply = bus.call(call, QDBus::BlockWithGui, kAnswerMs);
    // An error or a timeout gives nullopt and sends list() to the device nodes. An answer without
    // optical drives gives an empty list instead, and the device nodes are then left out.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const ManagedObjects objects =
        qdbus_cast<ManagedObjects>(reply.arguments().first().value<QDBusArgument>());
    QList<OpticalDrives::Place> places;
    for (auto object = objects.cbegin(); object != objects.cend(); ++object) {
        const QVariantMap block = object.value().value(kBlock);
        const QString device = byteString(block.value(QStringLiteral("Device")));
        // Objects without the Block interface, such as the drives themselves, give an empty map
        // and so an empty device.
        if (device.isEmpty())
            continue;
        const QDBusObjectPath drivePath =
            block.value(QStringLiteral("Drive")).value<QDBusObjectPath>();
        // An unknown drive path gives an empty map: the block can then only qualify by its /dev/sr
        // name.
        const QVariantMap drive = objects.value(drivePath).value(kDrive);
        if (!isOpticalDrive(drive) && !device.startsWith(QLatin1String("/dev/sr")))
            continue;
        const QString model = drive.value(QStringLiteral("Model")).toString().trimmed();
        const QString label = block.value(QStringLiteral("IdLabel")).toString().trimmed();
        QString name = device;
        // The disc's label comes before the drive's model, as in "MY_FILM — /dev/sr0". Both texts
        // go into one arg() call, so a "%2" inside a label is not taken for a placeholder.
        if (!label.isEmpty())
            name = QStringLiteral("%1 — %2").arg(label, device);
        else if (!model.isEmpty())
            name = QStringLiteral("%1 — %2").arg(model, device);
        places << OpticalDrives::Place{name, device};
        const QStringList mounts =
            byteStrings(object.value().value(kFilesystem).value(QStringLiteral("MountPoints")));
        for (const QString& mount : mounts) {
            if (holdsVideoTs(mount))
                places << OpticalDrives::Place{
                    QStringLiteral("%1 — %2").arg(label.isEmpty() ? device : label, mount), mount};
        }
    }
    return places;
}

QList<OpticalDrives::Place> deviceDrives(const QString& devFolder)
{
    QList<OpticalDrives::Place> places;
    const QDir dev(devFolder);
    for (const QString& name :
         dev.entryList({QStringLiteral("sr[0-9]*")}, QDir::System | QDir::Files, QDir::Name))
        places << OpticalDrives::Place{dev.filePath(name), dev.filePath(name)};
    return places;
}

// /proc/self/mounts escapes spaces and the like as octal: "\040".
QString unescapeMountField(const QByteArray& field)
{
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        // In "My\040Disc" the digits 040 are octal for 32, a space; skipping 3 more characters
        // goes on at "D". A backslash not followed by three octal digits is kept as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(code);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return QFile::decodeName(out);
}

} // namespace

QList<OpticalDrives::Place> OpticalDrives::mountedVideoDiscs(const QByteArray& mounts)
{
    QList<Place> places;
    for (const QByteArray& line : mounts.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The second field is the mount point and the third the file system type. The empty piece
        // after the last newline has a single field and is dropped here.
        if (fields.size() < 3 || (fields[2] != "iso9660" && fields[2] != "udf"))
            continue;
        const QString folder = unescapeMountField(fields[1]);
        if (holdsVideoTs(folder))
            places << Place{QStringLiteral("%1 — %2").arg(QFileInfo(folder).fileName(), folder),
                            folder};
    }
    return places;
}

QList<OpticalDrives::Place> OpticalDrives::list()
{
    return list(Sources());
}

QList<OpticalDrives::Place> OpticalDrives::list(const Sources& sources)
{
    // The argument of value_or() is computed first, so the device folder is read even when UDisks2
    // answers.
    QList<Place> places = udisksDrives().value_or(deviceDrives(sources.devFolder));
    QFile mounts(sources.mounts);
    if (mounts.open(QIODevice::ReadOnly)) {
        for (const Place& mounted : mountedVideoDiscs(mounts.readAll())) {
            // Compared by path alone: UDisks2 may give the same mounted disc under another label.
            const bool known = std::any_of(places.cbegin(), places.cend(),
                                           [&](const Place& p) { return p.path == mounted.path; });
            if (!known)
                places << mounted;
        }
    }
    return places;
}
