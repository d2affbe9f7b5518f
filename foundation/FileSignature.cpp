/*
 * Tells the kind of a media file from its first sixteen bytes, plus one byte further on for a
 * transport stream, and words the refusal when a tool is given the wrong kind. refusal() compares
 * the space the file really takes with its apparent size, then has of() classify it through
 * fromHead() and looks for the result among the wanted kinds. Nothing is kept between calls, so
 * each classification reads the file afresh.
 */
#include "foundation/FileSignature.h"

#include "foundation/Localizer.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <sys/stat.h>

namespace FileSignature {

namespace {

constexpr int kHead = 16;
constexpr qint64 kLargeFile = 1024 * 1048576;

// The signature is measured up to its first zero byte, so one that contains a zero cannot be given
// here; the MPEG start codes go through byteAt() for that reason. On a short head mid() returns
// fewer bytes and the comparison just fails.
bool startsWith(const QByteArray& bytes, const char* signature, int at = 0)
{
    const QByteArray wanted(signature);
    return bytes.mid(at, wanted.size()) == wanted;
}

unsigned char byteAt(const QByteArray& bytes, int at)
{
    // Past the end this reads as 0, so a test for zero also holds on a file that is too short; a
    // match needs a non-zero byte as well.
    return at < bytes.size() ? static_cast<unsigned char>(bytes.at(at)) : 0;
}

Kind fromHead(const QByteArray& head)
{
    // RIFF is shared by both formats. Bytes 4 to 7 hold a length, so the form type is compared at
    // offset 8.
    if (startsWith(head, "RIFF") && startsWith(head, "AVI ", 8))
        return Kind::Avi;
    if (startsWith(head, "RIFF") && startsWith(head, "WAVE", 8))
        return Kind::Wav;
    if (startsWith(head, "OggS"))
        return Kind::Ogg;
    if (startsWith(head, "\x30\x26\xb2\x75\x8e\x66\xcf\x11"))
        return Kind::Asf;
    if (startsWith(head, "ID3"))
        return Kind::Mp3;
    // An atom starts with its four-byte length, which varies, and its type follows at offset 4.
    for (const char* atom : {"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"}) {
        if (startsWith(head, atom, 4))
            return Kind::QuickTime;
    }
    if (byteAt(head, 0) == 0 && byteAt(head, 1) == 0 && byteAt(head, 2) == 1) {
        if (byteAt(head, 3) == 0xba)
            return Kind::MpegProgram;
        if (byteAt(head, 3) == 0xb3)
            return Kind::MpegVideo;
    }
    if (byteAt(head, 0) == 0x0b && byteAt(head, 1) == 0x77)
        return Kind::Ac3;
    // A frame of MPEG audio: eleven bits of sync, and a layer that is one.
    if (byteAt(head, 0) == 0xff && (byteAt(head, 1) & 0xe0) == 0xe0 &&
        (byteAt(head, 1) & 0x06) != 0)
        return Kind::Mp3;
    return Kind::Unknown;
}

QString name(Kind kind)
{
    switch (kind) {
    case Kind::Missing:
        return tr_key(QStringLiteral("FileSignature2"));
    case Kind::Empty:
        return tr_key(QStringLiteral("FileSignature3"));
    case Kind::Unknown:
        return tr_key(QStringLiteral("FileSignature4"));
    case Kind::Avi:
        return tr_key(QStringLiteral("FileSignature5"));
    case Kind::Wav:
        return tr_key(QStringLiteral("FileSignature6"));
    case Kind::MpegProgram:
    case Kind::MpegVideo:
    case Kind::MpegTransport:
        return tr_key(QStringLiteral("FileSignature7"));
    case Kind::Mp3:
        return tr_key(QStringLiteral("FileSignature8"));
    case Kind::Ac3:
        return tr_key(QStringLiteral("FileSignature9"));
    case Kind::Ogg:
        return tr_key(QStringLiteral("FileSignature10"));
    case Kind::Asf:
        return tr_key(QStringLiteral("FileSignature11"));
    case Kind::QuickTime:
        return tr_key(QStringLiteral("FileSignature12"));
    }
    return {};
}

} // namespace

Kind of(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile())
        return Kind::Missing;
    // A file that exists but cannot be opened counts as Unknown, not Missing.
    if (!file.open(QIODevice::ReadOnly))
        return Kind::Unknown;
    QByteArray head = file.read(kHead);
    if (head.isEmpty())
        return Kind::Empty;
    Kind kind = fromHead(head);
    // A transport stream repeats its sync byte every 188 bytes.
    if (kind == Kind::Unknown && byteAt(head, 0) == 0x47 && file.seek(188)) {
        // A file of 188 bytes or fewer has no second sync byte: the read comes back empty and the
        // kind stays Unknown.
        const QByteArray next = file.read(1);
        if (!next.isEmpty() && static_cast<unsigned char>(next.at(0)) == 0x47)
            kind = Kind::MpegTransport;
    }
    return kind;
}

QString refusal(const QString& path, std::initializer_list<Kind> wanted)
{
    // Most of a large file never written (a copy that stopped, a disk image of holes): the
    // programs would read gigabytes of zeros for nothing.
    const qint64 apparent = QFileInfo(path).size();
    // This test comes before the signature, since a file of holes may still start with the right
    // bytes. At 2048 MB apparent, less than 204.8 MB on the disk is refused. A missing file has
    // size 0 and goes on to be named as missing below.
    const qint64 real = realBytes(path);
    if (apparent > kLargeFile && real < apparent / 10)
        return tr_key(QStringLiteral("FileSignature14"))
            .arg(QFileInfo(path).fileName())
            .arg(double(real) / 1048576.0, 0, 'f', 1)
            .arg(double(apparent) / 1048576.0, 0, 'f', 0);
    const Kind kind = of(path);
    QStringList names;
    for (Kind each : wanted) {
        if (each == kind)
            return {};
        // Several kinds share one name: the three MPEG streams asked for together are listed once.
        if (!names.contains(name(each)))
            names << name(each);
    }
    return tr_key(QStringLiteral("FileSignature1"))
        .arg(QFileInfo(path).fileName(), names.join(tr_key(QStringLiteral("FileSignature13"))),
             name(kind));
}

qint64 realBytes(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // st_blocks counts units of 512 bytes. Whole blocks are allocated, so a 100-byte file may take
    // 4096 bytes, and the smaller figure, 100, is the one returned.
    return qMin<qint64>(qint64(info.st_blocks) * 512, qint64(info.st_size));
}

} // namespace FileSignature
