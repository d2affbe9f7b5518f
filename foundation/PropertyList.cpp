/*
 * Turns property lists into QVariant trees and back, and replaces files on the disk as a whole.
 * Reading goes from readDictionary() through readFile() and fromBytes() to toVariant(), with a
 * failure reported as a Problem. Writing goes from writeDictionary() through writeFile() and
 * toXml() to replaceWhole(), with a failure kept as an errno value for lastWriteError().
 */
#include "foundation/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
const QDateTime& plistEpoch()
{
    static const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return epoch;
}

// plist_free releases a node with all its children, so only a root may be held by a PlistPtr,
// never a node already added to a parent.
struct PlistDeleter
{
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Records are files anyone can edit: one nested deeper than this is no record of ours, and
// following it down would exhaust the stack.
constexpr int kMaxDepth = 64;

// The value of `node`; invalid (and `tooDeep` set) below kMaxDepth levels.
QVariant toVariant(plist_t node, int depth, bool& tooDeep)
{
    // The root is at depth 0, so depths 0 to 64 are read and 65 sets the flag, which also ends the
    // loops of all the levels above.
    if (depth > kMaxDepth) {
        tooDeep = true;
        return {};
    }
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        char* text = nullptr;
        // libplist hands out a copy that the caller must free, here as for data and dictionary
        // keys.
        plist_get_string_val(node, &text);
        QString value = QString::fromUtf8(text);
        free(text);
        return value;
    }
    case PLIST_UINT: {
        // libplist keeps every integer in 64 unsigned bits; negative values round-trip through it.
        uint64_t value = 0;
        // For example, -1 is held as 18446744073709551615 and the cast brings back -1.
        plist_get_uint_val(node, &value);
        return QVariant::fromValue(static_cast<qlonglong>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value != 0;
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        // The length is passed because the data may contain zero bytes.
        QByteArray value(bytes, static_cast<qsizetype>(length));
        free(bytes);
        return value;
    }
    case PLIST_DATE: {
        int32_t sec = 0;
        int32_t usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Microseconds are cut to milliseconds: 10 s and 250000 µs give 10250 ms after the epoch.
        return plistEpoch().addMSecs(qint64(sec) * 1000 + usec / 1000);
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t size = plist_array_get_size(node);
        for (uint32_t i = 0; i < size && !tooDeep; ++i)
            list.append(toVariant(plist_array_get_item(node, i), depth + 1, tooDeep));
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        while (!tooDeep) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            // A null key marks the end of the dictionary. When a value turns out too deep, its key
            // is still freed before the loop stops.
            if (!key)
                break;
            map.insert(QString::fromUtf8(key), toVariant(value, depth + 1, tooDeep));
            free(key);
        }
        free(it);
        return map;
    }
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        // A UID becomes a plain integer, and toNode() would write it back as an integer.
        return QVariant::fromValue(static_cast<qlonglong>(value));
    }
    default:
        return {};
    }
}

plist_t toNode(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return plist_new_uint(static_cast<uint64_t>(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = plistEpoch().msecsTo(value.toDateTime());
        // Seconds are rounded down, also before 2001, so that the fraction is never negative. For
        // -1500 ms, (1500 + 999) / 1000 is 2, so sec is -2 and the remainder is 500 ms, or 500000
        // µs.
        const qint64 sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        return plist_new_date(static_cast<int32_t>(sec),
                              static_cast<int32_t>((ms - sec * 1000) * 1000));
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        // The array owns each node appended to it, as the dictionary below owns its values, so
        // freeing the root frees the whole tree.
        plist_t array = plist_new_array();
        for (const QVariant& item : value.toList())
            plist_array_append_item(array, toNode(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), toNode(it.value()));
        return dict;
    }
    default:
        // Property lists have no null: an invalid value is written as an empty string.
        return plist_new_string(value.toString().toUtf8().constData());
    }
}

} // namespace

std::optional<QVariant> PropertyList::fromBytes(const QByteArray& bytes, Problem* problem)
{
    const auto refuse = [problem](Problem why) {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    if (bytes.isEmpty())
        return refuse(Problem::Empty);
    if (bytes.size() > kMaxBytes)
        return refuse(Problem::TooLarge);
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root)
        return refuse(Problem::NotAPropertyList);
    bool tooDeep = false;
    // When the tree is too deep, the value holds only part of it and must not be returned.
    QVariant value = toVariant(root, 0, tooDeep);
    // libplist frees its tree by recursion too: a tree this deep is let go rather than freed.
    if (tooDeep)
        return refuse(Problem::TooDeep);
    plist_free(root);
    if (problem)
        *problem = Problem::None;
    return value;
}

std::optional<QVariant> PropertyList::readFile(const QString& path, Problem* problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (problem)
            *problem = file.exists() ? Problem::Unreadable : Problem::Missing;
        return std::nullopt;
    }
    // Checked before readAll() so that a huge file is never loaded; fromBytes() checks again the
    // bytes really read.
    if (file.size() > kMaxBytes) {
        if (problem)
            *problem = Problem::TooLarge;
        return std::nullopt;
    }
    return fromBytes(file.readAll(), problem);
}

QByteArray PropertyList::toXml(const QVariant& value)
{
    PlistPtr root(toNode(value));
    // If the conversion fails these stay null and 0, and the empty result is what writeFile()
    // takes as a failure.
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    QByteArray bytes(xml, static_cast<qsizetype>(length));
    plist_to_xml_free(xml);
    return bytes;
}

namespace {

// The whole of `bytes` written into a new file beside `path`, forced to the disk, then renamed
// over it: on a full disk the write or the sync fails and the old file stays as it was. (A
// buffered save reported success on a full disk and left an empty record.)
bool replaceWhole(const QString& path, const QByteArray& bytes, int* error)
{
    // The temporary file is in the same folder because rename() cannot cross file systems. For
    // "tasks.plist" the pattern is ".tasks.plist.XXXXXX".
    const QFileInfo target(path);
    QByteArray temporary =
        QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName()) +
        ".XXXXXX";
    // mkstemp() writes the chosen name into the buffer, which the chmod, rename and unlink below
    // rely on.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        *error = errno;
        return false;
    }
    qsizetype done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        // write() may take fewer bytes than asked, so the loop goes on from `done`; an interrupted
        // call is retried, and a return of 0 counts as a failure.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? n : 0;
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on a
    // file without its contents.
    ok = ok && ::fsync(fd) == 0;
    if (!ok)
        *error = errno ? errno : EIO;
    // The descriptor is closed even after a failure, but an earlier error is not overwritten by
    // one from close().
    if (::close(fd) != 0 && ok) {
        ok = false;
        *error = errno;
    }
    // Records are read by the user's other programs too: the usual mode, not the private one.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // mkstemp() creates the file for its owner alone. With a umask of 022 the mode becomes 0644.
    ok = ok && ::chmod(temporary.constData(), 0666 & ~mask) == 0;
    if (ok && ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        ok = false;
        *error = errno;
    }
    if (!ok) {
        ::unlink(temporary.constData());
        return false;
    }
    // The new name itself reaches the disk.
    const int folder =
        ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    // The result is not checked: the new file already stands under its final name.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

// One value per thread, so a write on another thread cannot change the error before the caller
// reads it.
thread_local int t_lastError = 0;

} // namespace

bool PropertyList::writeFile(const QString& path, const QVariant& value)
{
    // Cleared first, so that an error from an earlier write is not reported after a successful
    // one.
    t_lastError = 0;
    const QByteArray bytes = toXml(value);
    if (bytes.isEmpty()) {
        t_lastError = EINVAL;
        return false;
    }
    return replaceWhole(path, bytes, &t_lastError);
}

int PropertyList::lastWriteError()
{
    return t_lastError;
}

// An empty map comes back both for a failure and for a dictionary without entries; only `problem`
// tells them apart. Localizer does not ask, so a missing strings file is simply an empty table to
// it.
QVariantMap PropertyList::readDictionary(const QString& path, Problem* problem)
{
    const std::optional<QVariant> value = readFile(path, problem);
    if (!value)
        return {};
    if (value->typeId() != QMetaType::QVariantMap) {
        if (problem)
            *problem = Problem::NotADictionary;
        return {};
    }
    return value->toMap();
}

bool PropertyList::writeDictionary(const QString& path, const QVariantMap& dictionary)
{
    return writeFile(path, dictionary);
}
