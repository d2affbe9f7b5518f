#include "workers/FilmCheck.h"

#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/ToolRun.h"
#include "platform/MediaFile.h"
#include "workers/Ac3Frames.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace FilmCheck {

namespace {

QList<MediaFile::Span> ofType(const QList<MediaFile::Span>& spans, const QString& type)
{
    QList<MediaFile::Span> chosen;
    for (const MediaFile::Span& span : spans) {
        if (span.type == type && span.packets > 0)
            chosen << span;
    }
    return chosen;
}

// Was the source's own sound as short against its picture? Then the film only kept it so.
bool sourceAlreadyShort(const Expected& expected)
{
    if (expected.source.isEmpty())
        return false;
    const auto spans = MediaFile::spans(expected.source);
    if (!spans)
        return false;
    const QList<MediaFile::Span> pictures = ofType(*spans, QStringLiteral("video"));
    const QList<MediaFile::Span> sounds = ofType(*spans, QStringLiteral("audio"));
    const int index = qMax(1, expected.sourceTrack) - 1;
    if (pictures.isEmpty() || index >= sounds.size())
        return false;
    return soundCutShort(sounds.at(index).seconds(), pictures.first().seconds());
}

QString seconds(double value)
{
    return QString::number(value, 'f', 1);
}

// Writes the film anew with ffmpeg from `inputs` (its input and map options), streams copied,
// and puts it in the place of `avi` in one step. The reason when that could not be done; no
// half-written copy is left then.
QString remuxInPlace(const QString& avi, const QStringList& inputs,
                     const QStringList& outputOptions = {})
{
    const QString mended = avi + QStringLiteral(".mended");
    QFile::remove(mended);
    QStringList arguments{QStringLiteral("-nostdin"), QStringLiteral("-v"),
                          QStringLiteral("error")};
    arguments << inputs << QStringLiteral("-c") << QStringLiteral("copy") << outputOptions
              << aviWriterOptions(QFileInfo(avi).size()) << mended;
    ToolRun::Options options;
    options.libraryEnvironment = false;
    const ToolRun::Result run =
        ToolRun::runAndWait(MediaPrograms::ffmpeg(), arguments, options, 30 * 60 * 1000);
    if (run.startFailed || run.timedOut || run.crashed || run.exitCode != 0 ||
        QFileInfo(mended).size() == 0) {
        QFile::remove(mended);
        QString why = run.startFailed ? QStringLiteral("ffmpeg could not be started")
                      : run.timedOut  ? QStringLiteral("ffmpeg did not end within 30 minutes")
                                      : QString::fromLocal8Bit(run.output).trimmed();
        // ffmpeg may end without a word (a crash, an empty film): the reason is never empty.
        if (why.isEmpty())
            why = QStringLiteral("ffmpeg ended with status %1 and wrote no film").arg(run.exitCode);
        return why;
    }
    // The film is still our own partial file: the mended one takes its place in one step.
    if (::rename(QFile::encodeName(mended).constData(), QFile::encodeName(avi).constData()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(mended);
        return why;
    }
    return {};
}

} // namespace

QStringList aviWriterOptions(qint64 bytes)
{
    QStringList options;
    // A film of one RIFF needs no room kept for the index of a larger one: on a small film
    // that room is a part of its size.
    constexpr qint64 kOneRiff = 1000LL * 1024 * 1024;
    if (bytes < kOneRiff)
        options << QStringLiteral("-reserve_index_space") << QStringLiteral("40");
    return options << QStringLiteral("-f") << QStringLiteral("avi");
}

bool soundCutShort(double soundSeconds, double pictureSeconds)
{
    return soundSeconds < pictureSeconds - qMax(1.0, pictureSeconds / 10);
}

QString problem(const QString& path, const Expected& expected)
{
    const auto spans = MediaFile::spans(path);
    if (!spans)
        return {};
    const QString name = QFileInfo(path).fileName();
    const QList<MediaFile::Span> pictures = ofType(*spans, QStringLiteral("video"));
    const QList<MediaFile::Span> sounds = ofType(*spans, QStringLiteral("audio"));
    if (expected.picture && pictures.isEmpty())
        return tr_key(QStringLiteral("FilmCheck1")).arg(name);
    if (sounds.size() < expected.soundTracks)
        return tr_key(QStringLiteral("FilmCheck2"))
            .arg(name)
            .arg(sounds.size())
            .arg(expected.soundTracks);
    // What the sound is measured against: the film's picture, else the length it should have.
    double reference = pictures.isEmpty() ? expected.seconds : pictures.first().seconds();
    if (reference <= 0 && !expected.source.isEmpty()) {
        // The source's picture, or for a sound file its own track.
        if (const auto source = MediaFile::spans(expected.source)) {
            const QList<MediaFile::Span> sourcePictures = ofType(*source, QStringLiteral("video"));
            const QList<MediaFile::Span> sourceSounds = ofType(*source, QStringLiteral("audio"));
            const int track = qMax(1, expected.sourceTrack) - 1;
            reference = !sourcePictures.isEmpty()     ? sourcePictures.first().seconds()
                        : track < sourceSounds.size() ? sourceSounds.at(track).seconds()
                                                      : 0;
        }
    }
    if (reference <= 0)
        return {};
    for (int i = 0; i < qMin(int(sounds.size()), expected.soundTracks); ++i) {
        const double sound = sounds.at(i).seconds();
        if (!soundCutShort(sound, reference) || (i == 0 && sourceAlreadyShort(expected)))
            continue;
        if (pictures.isEmpty())
            return tr_key(QStringLiteral("FilmCheck4"))
                .arg(name, seconds(sound), seconds(reference));
        return tr_key(QStringLiteral("FilmCheck3"))
            .arg(name)
            .arg(i + 1)
            .arg(seconds(sound), seconds(reference));
    }
    return {};
}

QString missedPlan(const QString& path, int videoKbps, double planned)
{
    if (videoKbps <= 0 || planned <= 0)
        return {};
    const auto spans = MediaFile::spans(path);
    if (!spans)
        return {};
    const QList<MediaFile::Span> pictures = ofType(*spans, QStringLiteral("video"));
    if (pictures.isEmpty())
        return {};
    const MediaFile::Span& picture = pictures.first();
    const QString name = QFileInfo(path).fileName();
    if (qAbs(picture.seconds() - planned) > qMax(2.0, planned / 20))
        return tr_key(QStringLiteral("FilmCheck6"))
            .arg(name, seconds(picture.seconds()), seconds(planned));
    // The sound and the file's own structure take what they were planned to take: the film's
    // size had its picture met its bitrate.
    const double made = QFileInfo(path).size();
    const double plannedBytes = made - picture.bytes + videoKbps * 1000.0 / 8 * planned;
    const double share = plannedBytes > 0 ? made / plannedBytes : 0;
    if (share >= 0.9 && share <= 1.1)
        return {};
    return tr_key(QStringLiteral("FilmCheck7"))
        .arg(name)
        .arg(qRound(share * 100))
        .arg(made / 1048576.0, 0, 'f', 1)
        .arg(plannedBytes / 1048576.0, 0, 'f', 1);
}

QString declareSquarePixels(const QString& avi)
{
    ToolRun::Options options;
    options.libraryEnvironment = false;
    // Twelve bytes of the header: a moment, even for a large film.
    const ToolRun::Result run = ToolRun::runAndWait(
        MediaPrograms::avifix(), {QStringLiteral("-i"), avi, QStringLiteral("-a")}, options, 30000);
    if (run.exitCode == 0 && !run.crashed && !run.timedOut)
        return {};
    return tr_key(QStringLiteral("FilmCheck5"))
        .arg(QFileInfo(avi).fileName(), QString::fromLocal8Bit(run.output).trimmed());
}

QString mendCopiedAc3(const QString& avi)
{
    const QString sound = avi + QStringLiteral(".ac3");
    const auto fail = [&](const QString& why) {
        QFile::remove(sound);
        return tr_key(QStringLiteral("FilmCheck8")).arg(QFileInfo(avi).fileName(), why);
    };
    QFile track(sound);
    if (!track.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(track.errorString());
    Ac3Mender mender(
        [&track](const QByteArray& frame) { return track.write(frame) == frame.size(); });
    QString codec;
    const bool read = MediaFile::readFirstSound(
        avi, &codec, [&](const QByteArray& bytes) { return mender.add(bytes); },
        QStringLiteral("ac3"));
    const bool written = mender.finish() && track.flush();
    track.close();
    if (!read || codec != QLatin1String("ac3") || mender.mended() == 0) {
        QFile::remove(sound);
        return {};
    }
    if (!written)
        return fail(track.errorString());
    if (const QString why = remuxInPlace(
            avi, {QStringLiteral("-i"), avi, QStringLiteral("-i"), sound, QStringLiteral("-map"),
                  QStringLiteral("0:v:0"), QStringLiteral("-map"), QStringLiteral("1:a:0")});
        !why.isEmpty())
        return fail(why);
    QFile::remove(sound);
    return {};
}

QString endSoundWithPicture(const QString& avi)
{
    const auto spans = MediaFile::spans(avi);
    if (!spans)
        return {};
    const QList<MediaFile::Span> pictures = ofType(*spans, QStringLiteral("video"));
    const QList<MediaFile::Span> sounds = ofType(*spans, QStringLiteral("audio"));
    if (pictures.isEmpty() || sounds.isEmpty())
        return {};
    const double picture = pictures.first().end;
    double soundEnd = 0;
    for (const MediaFile::Span& sound : sounds)
        soundEnd = qMax(soundEnd, sound.end);
    if (soundEnd <= picture + kSoundPastPicture)
        return {};
    // More than the frames the player leaves out is not a tail: the film is as it was made,
    // and that is said.
    if (soundEnd > picture + kLongestSoundTail)
        return tr_key(QStringLiteral("FilmCheck10"))
            .arg(QFileInfo(avi).fileName(), seconds(soundEnd - picture));
    const QString why =
        remuxInPlace(avi, {QStringLiteral("-i"), avi, QStringLiteral("-map"), QStringLiteral("0")},
                     {QStringLiteral("-t"), QString::number(picture, 'f', 3)});
    if (why.isEmpty())
        return {};
    return tr_key(QStringLiteral("FilmCheck9")).arg(QFileInfo(avi).fileName(), why);
}

} // namespace FilmCheck
