#include "MediaProbe.h"
#include "SampleDvd.h"
#include "TestHome.h"
#include "foundation/PropertyList.h"
#include "foundation/TextHelpers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <memory>

namespace {

struct Run
{
    int exitCode = -1;
    QString output;
    QString errors;
};

double streamSeconds(const QList<MediaProbe::Packet>& packets, int stream)
{
    return MediaProbe::span(packets, stream).duration();
}

} // namespace

// The headless front end end to end, with the real programs on the sample DVD.
class TestCli : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    SampleDvd m_dvd{TEVANOR_SAMPLE_DVD};

    QString films(const QString& name = {}) const { return m_home->filePath("films/" + name); }

    Run cli(const QStringList& arguments)
    {
        QProcess process;
        process.setWorkingDirectory(m_home->path());
        process.start(CLI_PROGRAM, arguments);
        process.waitForFinished(600000);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    QStringList tasks() const
    {
        return QDir(m_home->filePath("Library/Application Support/Tevanor 3/tasks.bundle"))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

private slots:
    void initTestCase()
    {
        qputenv("TEVANOR_RESOURCES", QByteArray());
        QVERIFY(m_dvd.isValid());
    }
    void init()
    {
        m_home = std::make_unique<TestHome>();
        QVERIFY(QDir().mkpath(films()));
    }

    void twoPassesTwoAc3TracksCutInTwo()
    {
        const Run run = cli({"encode", m_dvd.folder(), "-o", films("Film.avi"), "--passes", "2",
                             "--codec", "xvid", "--size", "15", "--audio-codec", "ac3", "--track",
                             "1", "--second-track", "2", "--cut-in-two", "--run"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors + run.output.right(2000)));
        QVERIFY(run.output.contains("Produced:"));
        const double title = m_dvd.seconds(1);
        const qint64 size = QFileInfo(films("Film.avi")).size();
        qInfo("15 MB aimed at, %lld bytes made (%.1f %%)", size, 100.0 * size / (15 * 1048576.0));
        QVERIFY(qAbs(size - 15 * 1048576.0) <= 0.05 * 15 * 1048576.0);
        double total = 0;
        for (const QString& part :
             {QStringLiteral("Film (part 1).avi"), QStringLiteral("Film (part 2).avi")}) {
            const QString piece = films(part);
            QCOMPARE(MediaProbe::streams(piece).size(), 3);
            const auto packets = MediaProbe::packets(piece);
            const double video = streamSeconds(packets, 0);
            for (int track : {1, 2})
                QVERIFY2(qAbs(streamSeconds(packets, track) - video) <= 0.5, qPrintable(part));
            QString log;
            QVERIFY2(MediaProbe::playsToTheEnd(piece, &log), qPrintable(log));
            total += video;
        }
        QVERIFY2(qAbs(total - title) <= 1, qPrintable(QString::number(total)));
        const Run list = cli({"queue", "list"});
        QCOMPARE(list.output.count("Finished"), 7);
        QCOMPARE(cli({"queue", "clean"}).exitCode, 0);
        QVERIFY(tasks().isEmpty());
    }

    // Every film is made of square pixels and says so, in its header and in its stream, whatever
    // shape the disc had: players must not show it narrower or wider than it was made.
    void declaredShapeIsTheMadeOne_data()
    {
        QTest::addColumn<QString>("disc");
        QTest::addColumn<QStringList>("options");
        const QString pal = TEVANOR_SAMPLE_DVD, ntsc = TEVANOR_SAMPLE_DVD_NTSC;
        QTest::newRow("16:9 with bars") << pal << QStringList{};
        QTest::newRow("4:3") << pal << QStringList{"--title", "3"};
        QTest::newRow("NTSC") << ntsc << QStringList{};
        QTest::newRow("2.35, H.264") << pal << QStringList{"--aspect", "2.35", "--codec", "h264"};
        QTest::newRow("free, DivX 4")
            << pal << QStringList{"--aspect", "free", "--width", "600", "--codec", "divx4"};
        QTest::newRow("halves") << pal << QStringList{"--cut-in-two"};
    }
    void declaredShapeIsTheMadeOne()
    {
        QFETCH(QString, disc);
        QFETCH(QStringList, options);
        const Run run = cli(QStringList{"encode", disc, "-o", films("Shape.avi"), "--length", "6",
                                        "--bitrate", "800", "--run"} +
                            options);
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors + run.output.right(2000)));
        const QStringList made = QDir(films()).entryList({"Shape*.avi"});
        QVERIFY(!made.isEmpty());
        for (const QString& name : made) {
            const QString film = films(name);
            const QJsonObject picture = MediaProbe::streams(film).at(0).toObject();
            const int width = picture.value("width").toInt(),
                      height = picture.value("height").toInt();
            QCOMPARE(picture.value("sample_aspect_ratio").toString(), QStringLiteral("1:1"));
            const QStringList shape = picture.value("display_aspect_ratio").toString().split(':');
            QCOMPARE(shape.value(0).toInt() * height, shape.value(1).toInt() * width);
            // The stream itself, without the header around it.
            const bool h264 = picture.value("codec_name").toString() == "h264";
            const QString bare = films(h264 ? "bare.h264" : "bare.m4v");
            QVERIFY(MediaProbe::ffmpeg(
                {"-i", film, "-map", "0:v", "-c", "copy", "-f", h264 ? "h264" : "m4v", bare}));
            const QString streamShape =
                MediaProbe::streams(bare).at(0).toObject().value("sample_aspect_ratio").toString();
            QVERIFY2(streamShape == "1:1" || streamShape.isEmpty(), qPrintable(name + streamShape));
            QFile::remove(bare);
        }
    }

    // A track passed through as it is: the picture keeps its own frames, none inserted to
    // follow the sound, both end together, and the track is in step with the picture to half of
    // one of its frames.
    void copiedAc3KeepsEveryFrame_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("soundFrames"); // of 32 ms
        QTest::addColumn<double>("step");     // when the French track's tone steps, or 0
        QTest::newRow("English, 20 s, 4 MB")
            << QStringList{"--track", "2", "--length", "20", "--size", "4"} << 500 << 625 << 0.0;
        QTest::newRow("French, chapters 2-3")
            << QStringList{"--track", "1", "--chapters", "2-3", "--size", "8"} << 1500 << 1875
            << 30.0;
    }
    void copiedAc3KeepsEveryFrame()
    {
        QFETCH(QStringList, options);
        QFETCH(int, frames);
        QFETCH(int, soundFrames);
        QFETCH(double, step);
        const Run run = cli(QStringList{"encode", m_dvd.folder(), "-o", films("Copied.avi"),
                                        "--audio", "copy", "--run"} +
                            options);
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors + run.output.right(2000)));
        const auto packets = MediaProbe::packets(films("Copied.avi"));
        const int made = int(std::count_if(packets.cbegin(), packets.cend(),
                                           [](const auto& p) { return p.type == "video"; }));
        QVERIFY2(qAbs(made - frames) <= 2, qPrintable(QString::number(made)));
        const double picture = MediaProbe::span(packets, 0).end;
        const double sound = MediaProbe::span(packets, 1).end;
        QVERIFY2(qAbs(picture - sound) <= 0.04,
                 qPrintable(QStringLiteral("%1 %2").arg(picture).arg(sound)));
        // Every frame of the copied track decodes: none cut into where the copy began, no piece
        // of one at its end.
        const int copied = int(std::count_if(packets.cbegin(), packets.cend(),
                                             [](const auto& p) { return p.type == "audio"; }));
        QVERIFY2(qAbs(copied - soundFrames) <= 1, qPrintable(QString::number(copied)));
        QProcess decode;
        decode.start("ffmpeg", {"-nostdin", "-v", "error", "-i", films("Copied.avi"), "-map", "0:a",
                                "-f", "null", "-"});
        QVERIFY(decode.waitForFinished(60000));
        const QByteArray errors = decode.readAllStandardError();
        QVERIFY2(decode.exitCode() == 0 && errors.isEmpty(), errors.constData());
        if (step > 0) {
            const double heard =
                MediaProbe::toneChange(films("Copied.avi"), 0, step - 0.5, 1.0, 550, 660);
            QVERIFY2(qAbs(heard - step) <= 0.02, qPrintable(QString::number(heard)));
        }
        // The target counts the copied track at its own bitrate, not at the encoder's.
        const int target = options.at(options.indexOf("--size") + 1).toInt();
        const double share = QFileInfo(films("Copied.avi")).size() / (target * 1048576.0);
        QVERIFY2(share >= 0.96 && share <= 1.01, qPrintable(QString::number(share)));
    }

    // A range of chapters, or the whole title, holds its frames from the first, and its sound in
    // step with them: the sample disc's French track sounds 440, 550, 660 and 770 Hz in its four
    // chapters (30 s on the PAL disc; on the NTSC one the tone steps at 21, 42 and 63 s, the
    // chapters at 630, 1260 and 1890 frames), the 4:3 title's MPEG track 440 Hz to 10 s and 550
    // Hz after (its second chapter starts at 10.2 s, on a group of pictures). The player leaves
    // out a title's last picture.
    void chapterRangesInStep_data()
    {
        QTest::addColumn<QString>("disc");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("chapters"); // empty: the whole title
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("firstFrame");      // the source's picture it starts with
        QTest::addColumn<QList<double>>("hertz"); // the tones heard, in order
        QTest::addColumn<QList<double>>("steps"); // when, in the film, each steps to the next
        QTest::addColumn<bool>("tonesOnMarks");   // the range starts and ends with its tones
        QTest::addColumn<QStringList>("options");
        const QString pal = TEVANOR_SAMPLE_DVD, ntsc = TEVANOR_SAMPLE_DVD_NTSC;
        using L = QList<double>;
        QTest::newRow("first") << pal << "1"
                               << "1-1" << 750 << 0 << L{440} << L{} << true << QStringList{};
        QTest::newRow("middle") << pal << "1"
                                << "2-3" << 1500 << 750 << L{550, 660} << L{30} << true
                                << QStringList{};
        // The same disc as an image gives the same film.
        QTest::newRow("image, middle")
            << SampleDvd(pal).image() << "1"
            << "2-3" << 1500 << 750 << L{550, 660} << L{30} << true << QStringList{};
        QTest::newRow("last") << pal << "1"
                              << "4-4" << 749 << 2250 << L{770} << L{} << true << QStringList{};
        QTest::newRow("whole title")
            << pal << "1"
            << "" << 2999 << 0 << L{440, 550, 660, 770} << L{30, 60, 90} << true << QStringList{};
        QTest::newRow("NTSC, first")
            << ntsc << "1"
            << "1-1" << 630 << 0 << L{440} << L{} << false << QStringList{};
        QTest::newRow("NTSC, middle") << ntsc << "1"
                                      << "2-3" << 1260 << 630 << L{550, 660}
                                      << L{42 - 1260 * 1.001 / 60} << false << QStringList{};
        QTest::newRow("NTSC, last")
            << ntsc << "1"
            << "4-4" << 626 << 1890 << L{770} << L{} << false << QStringList{};
        QTest::newRow("4:3, MPEG sound, second chapter")
            << pal << "3"
            << "2-2" << 244 << 255 << L{550} << L{} << false << QStringList{};
        QTest::newRow("4:3, MPEG sound, whole title")
            << pal << "3"
            << "" << 499 << 0 << L{440, 550} << L{10} << true << QStringList{};
        // Frames that refer across pictures: the range starts with its chapter's second.
        QTest::newRow("H.264, middle") << pal << "1"
                                       << "2-3" << 1499 << 751 << L{550, 660} << L{29.96} << true
                                       << QStringList{"--codec", "h264"};
    }
    void chapterRangesInStep()
    {
        QFETCH(QString, disc);
        QFETCH(QString, title);
        QFETCH(QString, chapters);
        QFETCH(int, frames);
        QFETCH(int, firstFrame);
        QFETCH(QList<double>, hertz);
        QFETCH(QList<double>, steps);
        QFETCH(bool, tonesOnMarks);
        QFETCH(QStringList, options);
        const QString film = films("Range " + chapters + ".avi");
        QStringList range{"--chapters", chapters};
        if (chapters.isEmpty())
            range.clear();
        const Run run = cli(QStringList{"encode", disc, "--title", title, "-o", film, "--track",
                                        "1", "--bitrate", "600", "--run"} +
                            range + options);
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors + run.output.right(2000)));
        const auto packets = MediaProbe::packets(film);
        const int made = int(std::count_if(packets.cbegin(), packets.cend(),
                                           [](const auto& p) { return p.type == "video"; }));
        QVERIFY2(qAbs(made - frames) <= 2, qPrintable(QString::number(made)));
        // From its first picture: not the one before it, nor one made up of half a picture.
        const SampleDvd sample(QFileInfo(disc).isDir() ? disc : QFileInfo(disc).path());
        const QString vob = sample.videoTs() + (title == "3" ? "/VTS_02_1.VOB" : "/VTS_01_1.VOB");
        QCOMPARE(MediaProbe::firstPictureIn(film, vob, sample.value("title1_crop"),
                                            qMax(0, firstFrame - 3), firstFrame + 3),
                 firstFrame);
        // The sound lasts as long as the picture, to a frame.
        const double picture = streamSeconds(packets, 0), sound = streamSeconds(packets, 1);
        QVERIFY2(qAbs(sound - picture) <= 0.04,
                 qPrintable(QStringLiteral("%1 %2").arg(sound).arg(picture)));
        // Each step of the tone where the picture has it, to the sample's packet.
        for (int i = 0; i < steps.size(); ++i) {
            const double heard =
                MediaProbe::toneChange(film, 0, steps[i] - 0.5, 1.0, hertz[i], hertz[i + 1]);
            QVERIFY2(qAbs(heard - steps[i]) <= 0.02,
                     qPrintable(QStringLiteral("step %1: at %2 s").arg(i).arg(heard)));
        }
        // And each tone over its whole span, the range's first and last fiftieth of a second
        // included where the disc's tones step on its marks: nothing of the chapter before or
        // after. (An MP3 starts with the 23 ms its encoder and decoder take to begin: the first
        // fiftieth is taken after them.)
        QList<double> edges{0};
        edges << steps << picture;
        for (int i = 0; i < hertz.size(); ++i) {
            const double from = edges[i] + (tonesOnMarks || i > 0 ? 0 : 0.1);
            const double to = edges[i + 1] - (tonesOnMarks || i + 1 < hertz.size() ? 0 : 0.1);
            for (const auto& [start, length] :
                 QList<std::pair<double, double>>{{from + 0.05, to - from - 0.1},
                                                  {from + (i == 0 ? 0.025 : 0), 0.02},
                                                  {to - 0.02, 0.02}}) {
                const MediaProbe::Tone heard = MediaProbe::tone(film, 0, start, length);
                QVERIFY2(qAbs(heard.hertz - hertz[i]) <= (length < 0.1 ? 30 : 3),
                         qPrintable(QStringLiteral("tone %1 from %2 s: %3 Hz")
                                        .arg(i)
                                        .arg(start)
                                        .arg(heard.hertz)));
            }
        }
    }

    // Each chapter's sound file starts at its mark and lasts the chapter: on the NTSC disc a
    // chapter is 630 frames at 30000/1001 (21.021 s) and the title ends 627 frames after the last
    // mark, while its sound goes on to 84 s.
    void soundOfEachChapter_data()
    {
        QTest::addColumn<QString>("disc");
        QTest::addColumn<QList<double>>("lengths");
        QTest::newRow("PAL") << QString(TEVANOR_SAMPLE_DVD) << QList<double>{30, 30, 30, 30};
        QTest::newRow("NTSC") << QString(TEVANOR_SAMPLE_DVD_NTSC)
                              << QList<double>{21.021, 21.021, 21.021, 84 - 63.063};
    }
    void soundOfEachChapter()
    {
        QFETCH(QString, disc);
        QFETCH(QList<double>, lengths);
        const Run run = cli(
            {"audio", disc, "-o", films("Sound.mp3"), "--per-chapter", "--track", "1", "--run"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors + run.output.right(2000)));
        const QList<double> hertz{440, 550, 660, 770};
        for (int i = 0; i < hertz.size(); ++i) {
            const QString file = films(QStringLiteral("Sound.mp3 chapter %1.mp3").arg(i + 1));
            const MediaProbe::Tone whole = MediaProbe::tone(file);
            QVERIFY2(qAbs(whole.seconds - lengths[i]) <= 0.04,
                     qPrintable(file + ": " + QString::number(whole.seconds)));
            QVERIFY2(qAbs(whole.hertz - hertz[i]) <= 3, qPrintable(QString::number(whole.hertz)));
            // From its very first samples: nothing of the chapter before.
            const MediaProbe::Tone start = MediaProbe::tone(file, 0, 0.0, 0.02);
            QVERIFY2(qAbs(start.hertz - hertz[i]) <= 30, qPrintable(QString::number(start.hertz)));
        }
    }

    void h264WithBurntSubtitlesOfChapters()
    {
        const Run run = cli({"encode", m_dvd.folder(), "-o", films("Chapters.avi"), "--codec",
                             "h264", "--bitrate", "600", "--chapters", "1-2", "--subtitles", "burn",
                             "--sub-track", "0", "--run"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors + run.output.right(2000)));
        const auto packets = MediaProbe::packets(films("Chapters.avi"));
        QVERIFY(qAbs(streamSeconds(packets, 0) - 60) <= 1.5);
        QCOMPARE(MediaProbe::streams(films("Chapters.avi"))
                     .at(0)
                     .toObject()
                     .value("codec_name")
                     .toString(),
                 QStringLiteral("h264"));
    }

    // The halves run side by side (the second starts before the first ends) and are joined
    // into one film of the whole title; the halves do not stay beside it.
    void twoHalvesSideBySideThenJoined()
    {
        const Run run = cli({"encode", m_dvd.folder(), "-o", films("Halves.avi"), "--size", "8",
                             "--audio-codec", "mp3", "--track", "1", "--two-halves", "--run"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors + run.output.right(2000)));
        const QStringList lines = run.output.split('\n');
        const auto firstLine = [&lines](const QString& start) {
            for (int i = 0; i < lines.size(); ++i) {
                if (lines[i].startsWith(start))
                    return i;
            }
            return -1;
        };
        const int secondStart =
            lines.indexOf(QRegularExpression("^started .*"), firstLine("started") + 1);
        QVERIFY2(secondStart > 0 && secondStart < firstLine("finished"), qPrintable(run.output));
        // The film takes the name given with -o once the halves are gone.
        const QString joined = films("Halves.avi");
        QCOMPARE(QDir(films()).entryList(QDir::Files), QStringList{"Halves.avi"});
        const auto packets = MediaProbe::packets(joined);
        const double video = streamSeconds(packets, 0);
        // Every frame of the title (the player gives all but its last), the sound ending with
        // the picture, and in step on both sides of the join (at 60 s, the third mark).
        const int frames = int(std::count_if(packets.cbegin(), packets.cend(),
                                             [](const auto& p) { return p.type == "video"; }));
        QVERIFY2(qAbs(frames - m_dvd.seconds(1) * 25) <= 2, qPrintable(QString::number(frames)));
        QVERIFY2(qAbs(streamSeconds(packets, 1) - video) <= 0.04, qPrintable(run.output));
        const QList<double> hertz{440, 550, 660, 770};
        for (int step = 1; step < hertz.size(); ++step) {
            const double heard = MediaProbe::toneChange(joined, 0, step * 30 - 0.5, 1.0,
                                                        hertz[step - 1], hertz[step]);
            QVERIFY2(qAbs(heard - step * 30) <= 0.02, qPrintable(QString::number(heard)));
        }
        QString log;
        QVERIFY2(MediaProbe::playsToTheEnd(joined, &log), qPrintable(log));
        QVERIFY(cli({"queue", "list"}).output.contains("Join the halves of Halves"));
    }

    // The recap page beside the film, read back from the PDF.
    void recapPageBesideTheFilm()
    {
        const Run run = cli({"encode", m_dvd.folder(), "-o", films("Recap.avi"), "--size", "4",
                             "--length", "00:00:20", "--recap", "--run"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors + run.output.right(2000)));
        const QString pdf = films("Recap - recap.pdf");
        QVERIFY2(QFileInfo::exists(pdf), qPrintable(run.output));
        QVERIFY(run.output.contains("Recap - recap.pdf"));
        QProcess reader;
        reader.start("pdftotext", {"-layout", pdf, "-"});
        QVERIFY(reader.waitForFinished(30000));
        const QString text = QString::fromUtf8(reader.readAllStandardOutput());
        const double mib = QFileInfo(films("Recap.avi")).size() / 1048576.0;
        for (const QString& expected :
             {QStringLiteral("Recap.avi"), QString::number(mib, 'f', 2) + " MiB",
              QStringLiteral("00:00:20"), QStringLiteral("Xvid"), QStringLiteral("kbit/sec"),
              QStringLiteral("Encode took")})
            QVERIFY2(text.contains(expected), qPrintable(expected + " in:\n" + text));
        QVERIFY2(text.contains(QRegularExpression("Encode took\\s+\\d+ min \\d+ sec")),
                 qPrintable(text));
        QVERIFY(QDir(m_home->filePath("Library/Application Support/Tevanor 3/recaps.bundle"))
                    .isEmpty());
    }

    // A VOB file that holds two titles (120 s and 12 s) restarts its clock at the second: the
    // film is planned for both, and lands on the size asked for.
    void vobOfTwoTitlesLandsOnItsSize()
    {
        const QString vob = m_home->filePath("two titles.vob");
        QVERIFY(QFile::copy(m_dvd.videoTs() + "/VTS_01_1.VOB", vob));
        const Run run =
            cli({"encode", vob, "-o", films("Vob.avi"), "--size", "8", "--passes", "2", "--run"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors + run.output.right(2000)));
        QVERIFY2(run.output.contains("00:02:12"), qPrintable(run.output));
        const double share = QFileInfo(films("Vob.avi")).size() / (8 * 1048576.0);
        QVERIFY2(share >= 0.96 && share <= 1.01, qPrintable(QString::number(share)));
    }

    // A bitrate the encoder cannot go down to: the film is kept, and the task, the front end's
    // exit and the recap say how far it is from its plan.
    void filmFarFromItsPlanIsSaid()
    {
        const Run run = cli({"encode", m_dvd.folder(), "-o", films("Far.avi"), "--bitrate", "20",
                             "--length", "10", "--recap", "--run"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains(QRegularExpression("Far.avi came out at \\d+ % of the size "
                                                        "planned for it")),
                 qPrintable(run.errors));
        QVERIFY(QFileInfo(films("Far.avi")).size() > 0);
        // Under the task's own line, as it finished.
        QVERIFY2(
            run.output.contains(QRegularExpression("finished .*Encode Far\\s+Far.avi came out")),
            qPrintable(run.output));
        QProcess reader;
        reader.start("pdftotext", {"-layout", films("Far - recap.pdf"), "-"});
        QVERIFY(reader.waitForFinished(30000));
        const QString text = QString::fromUtf8(reader.readAllStandardOutput());
        QVERIFY2(text.contains("of the size planned"), qPrintable(text));
    }

    void audioPerChapter()
    {
        const Run run = cli({"audio", m_dvd.folder(), "-o", films("Sound"), "--per-chapter",
                             "--track", "2", "--run"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors + run.output.right(2000)));
        for (int n = 1; n <= 4; ++n) {
            const QString file = films(QString("Sound chapter %1.mp3").arg(n));
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));
            QVERIFY(qAbs(streamSeconds(MediaProbe::packets(file), 0) - 30) <= 1);
        }
    }

    // A script's sound job made in a second that a task of the command before already holds is
    // queued in the next free second, as a whole and per chapter.
    void soundJobInATakenSecondQueues_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("suffix"); // of the folder that takes the second
        QTest::newRow("whole") << QStringList{} << QString();
        QTest::newRow("per chapter") << QStringList{"--per-chapter"} << QStringLiteral("chapt1");
    }
    void soundJobInATakenSecondQueues()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, suffix);
        const QString store =
            m_home->filePath("Library/Application Support/Tevanor 3/tasks.bundle");
        QStringList taken;
        const QDateTime now = QDateTime::currentDateTime();
        for (int second = 0; second < 3; ++second) {
            taken << now.addSecs(second).toString("yyyyMMddHHmmss");
            QVERIFY(QDir().mkpath(store + "/" + taken.last() + suffix));
        }
        const Run run = cli(
            QStringList{"audio", m_dvd.folder(), "-o", films("Sound"), "--track", "1"} + options);
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors + run.output));
        const QString queued = run.output.section(QRegularExpression("\\s+"), 1, 1).left(14);
        QVERIFY2(queued.size() == 14 && !taken.contains(queued), qPrintable(run.output));
    }

    void subtitleExtraction()
    {
        const Run run =
            cli({"subtitles", m_dvd.folder(), "-o", films("Subs"), "--sub-track", "0", "--run"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors + run.output.right(2000)));
        QFile index(films("Subs.idx"));
        QVERIFY(index.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(index.readAll()).count("timestamp:"),
                 m_dvd.value("title1_subtitle_count").toInt());
        // The pair is what the job made, and the summary says so.
        QVERIFY2(run.output.contains(films("Subs.idx")) && run.output.contains(films("Subs.sub")),
                 qPrintable(run.output.right(500)));
    }

    void refusedSettings_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("message");
        QTest::newRow("odd width")
            << QStringList{"--width", "641", "--aspect", "free", "--height", "360"}
            << "The width must be even.";
        QTest::newRow("bitrate 9")
            << QStringList{"--bitrate", "9"} << "The video bitrate is too low";
        QTest::newRow("no such track") << QStringList{"--track", "7"} << "no audio track 7";
        QTest::newRow("length of the whole title")
            << QStringList{"--length", "00:02:00"} << "shorter than the source";
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << "unknown option";
        QTest::newRow("two halves of chapters")
            << QStringList{"--two-halves", "--chapters", "1-2"} << "cannot be used with --chapters";
        QTest::newRow("two halves one at a time")
            << QStringList{"--two-halves", "--tasks", "1"} << "cannot be used with --tasks 1";
    }
    void refusedSettings()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, message);
        const Run run =
            cli(QStringList{"encode", m_dvd.folder(), "-o", films("Refused.avi")} + options);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
        QVERIFY(tasks().isEmpty());
    }

    // Values that would take over a shell line are refused before anything is queued; a
    // destination name of the same characters is simply a name.
    void hostileOptionsRunNothing_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("value");
        QTest::newRow("fps, commands") << "--fps"
                                       << "25 ; touch PWNED ;";
        QTest::newRow("fps, substitution") << "--fps"
                                           << "$(touch PWNED)";
        QTest::newRow("fps, not a number") << "--fps"
                                           << "fast";
        QTest::newRow("fourcc, commands") << "--fourcc"
                                          << "DX50;touch PWNED";
        QTest::newRow("fourcc, five") << "--fourcc"
                                      << "\"'`xy";
        QTest::newRow("fourcc, option") << "--fourcc"
                                        << "-o x";
    }
    void hostileOptionsRunNothing()
    {
        QFETCH(QString, option);
        QFETCH(QString, value);
        const Run run = cli({"encode", m_dvd.folder(), "-o", films("Film.avi"), option, value,
                             "--bitrate", "400", "--length", "3", "--run"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.errors.contains(option), qPrintable(run.errors));
        QVERIFY(tasks().isEmpty());
        QVERIFY(QDir(films()).isEmpty());
        QVERIFY(!QFileInfo::exists(m_home->filePath("PWNED")));
    }
    void hostileDestinationIsJustAName()
    {
        const QString name = "$(touch PWNED) `touch PWNED` 'a' \"b\" %1 ; x";
        const Run run = cli({"encode", m_dvd.folder(), "-o", films(name + ".avi"), "--bitrate",
                             "400", "--length", "3", "--fourcc", "DX50", "--run"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors + run.output.right(2000)));
        QCOMPARE(QDir(films()).entryList(QDir::Files), QStringList{name + ".avi"});
        QVERIFY(!QFileInfo::exists(m_home->filePath("PWNED")));
        QVERIFY(!QFileInfo::exists(films("PWNED")));
    }

    // Subtitles extracted twice to one name, and beside a film whose name is taken: no pair is
    // ever written over, and a pair made in a chain stays beside the film once the queue is
    // cleaned.
    void subtitlePairsAreNeverLost()
    {
        for (int run = 0; run < 2; ++run) {
            const Run extract = cli(
                {"subtitles", m_dvd.folder(), "-o", films("Subs"), "--sub-track", "0", "--run"});
            QVERIFY2(extract.exitCode == 0, qPrintable(extract.errors));
        }
        for (const QString& pair : {QStringLiteral("Subs"), QStringLiteral("Subs 2")}) {
            QFile index(films(pair + ".idx"));
            QVERIFY2(index.open(QIODevice::ReadOnly), qPrintable(pair));
            QCOMPARE(QString::fromUtf8(index.readAll()).count("timestamp:"),
                     m_dvd.value("title1_subtitle_count").toInt());
            QVERIFY(QFileInfo(films(pair + ".sub")).size() > 0);
        }

        QFile taken(films("Film.avi"));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("an earlier film");
        taken.close();
        const Run chain = cli({"encode", m_dvd.folder(), "-o", films("Film.avi"), "--bitrate",
                               "400", "--length", "15", "--audio-codec", "ac3", "--subtitles",
                               "extract", "--sub-track", "0", "--run"});
        QVERIFY2(chain.exitCode == 0, qPrintable(chain.errors + chain.output.right(2000)));
        QCOMPARE(cli({"queue", "clean"}).exitCode, 0);
        QVERIFY(tasks().isEmpty());
        QCOMPARE(QFileInfo(films("Film.avi")).size(), qint64(15));
        QVERIFY(QFileInfo(films("Film 2.avi")).size() > 0);
        QVERIFY(QFileInfo(films("Film 2.idx")).size() > 0);
        QVERIFY(QFileInfo(films("Film 2.sub")).size() > 0);
        QCOMPARE(MediaProbe::streams(films("Film 2.avi")).size(), 2);
    }

    // Two programs analyse two discs at the same time: each job is made of its own disc's
    // record, chapters, crop and picture.
    void concurrentAnalysesKeepTheirOwnDiscs()
    {
        const SampleDvd ntsc(TEVANOR_SAMPLE_DVD_NTSC);
        QVERIFY(ntsc.isValid());
        QProcess pal;
        QProcess other;
        for (QProcess* process : {&pal, &other})
            process->setWorkingDirectory(m_home->path());
        pal.start(CLI_PROGRAM, {"encode", m_dvd.folder(), "-o", films("Pal.avi"), "--chapters",
                                "2-2", "--bitrate", "800"});
        other.start(CLI_PROGRAM, {"encode", ntsc.folder(), "-o", films("Ntsc.avi"), "--chapters",
                                  "2-2", "--bitrate", "800"});
        QVERIFY(pal.waitForFinished(300000) && other.waitForFinished(300000));
        QCOMPARE(pal.exitCode(), 0);
        QCOMPARE(other.exitCode(), 0);
        const QString store =
            m_home->filePath("Library/Application Support/Tevanor 3/tasks.bundle/");
        QCOMPARE(tasks().size(), 2);
        for (const QString& task : tasks()) {
            const QVariantMap source =
                PropertyList::readDictionary(store + task + "/infoSource.plist");
            const QVariantMap encodage =
                PropertyList::readDictionary(store + task + "/encodage.plist");
            const bool isPal = encodage.value("destination").toString().endsWith("/Pal");
            const SampleDvd& disc = isPal ? m_dvd : ntsc;
            QCOMPARE(source.value("path").toString(), disc.videoTs());
            const QStringList crop = disc.value("title1_crop").split(':');
            QCOMPARE(encodage.value("crop").toString(),
                     QString("crop=%1:%2:%3:%4").arg(crop[0], crop[1], crop[2], crop[3]));
            const QStringList chapters = disc.value("title1_chapters").split(',');
            QCOMPARE(encodage.value("timeToEnc").toString().toLongLong(),
                     TextHelpers::timeTextToSeconds(chapters[2]) -
                         TextHelpers::timeTextToSeconds(chapters[1]));
            const QJsonArray picture = MediaProbe::streams(store + task + "/screen.jpg");
            QCOMPARE(picture.at(0).toObject().value("height").toInt(), isPal ? 576 : 480);
        }
    }

    void noAudioTrackWithAudioOn()
    {
        const QString vob = m_home->filePath("silent.vob");
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                "testsrc2=size=720x576:rate=25", "-t", "3", "-target", "pal-dvd",
                                "-an", vob});
        QVERIFY(ffmpeg.waitForFinished(60000));
        const Run refused = cli({"encode", vob, "-o", films("Silent.avi"), "--bitrate", "800"});
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.errors.contains("There is no audio track"), qPrintable(refused.errors));
        QVERIFY(tasks().isEmpty());
        QCOMPARE(
            cli({"encode", vob, "-o", films("Silent.avi"), "--bitrate", "800", "--audio", "none"})
                .exitCode,
            0);
    }

    // An image of the disc is read as its folder is: the same analysis, the subtitles with the
    // disc's palette. An encrypted image is refused as an encrypted folder is.
    void discImageAsItsFolder()
    {
        const QString image = m_dvd.image();
        QVERIFY2(QFileInfo(image).isFile(), "the sample DVD is built with its image");
        QJsonObject fromFolder =
            QJsonDocument::fromJson(cli({"analyse", m_dvd.folder(), "--json"}).output.toUtf8())
                .object();
        const Run analysed = cli({"analyse", image, "--json"});
        QVERIFY2(analysed.exitCode == 0, qPrintable(analysed.errors));
        QJsonObject fromImage = QJsonDocument::fromJson(analysed.output.toUtf8()).object();
        QCOMPARE(fromImage.take("path").toString(), image);
        QCOMPARE(fromImage.value("type").toString(), QStringLiteral("VIDEO_TS"));
        fromFolder.remove("path");
        QCOMPARE(fromImage, fromFolder);

        const Run subtitles =
            cli({"subtitles", image, "-o", films("Subs"), "--sub-track", "0", "--run"});
        QVERIFY2(subtitles.exitCode == 0, qPrintable(subtitles.errors + subtitles.output));
        const QStringList made = QDir(films()).entryList({"Subs*.idx"});
        QCOMPARE(made.size(), 1);
        QFile index(films(made.first()));
        QVERIFY(index.open(QIODevice::ReadOnly));
        const QByteArray text = index.readAll();
        QVERIFY2(text.contains("palette: ebebeb"), text.constData());
        QVERIFY(text.contains("timestamp: "));

        // The title's first video packet marked as scrambled, in a copy of the image.
        QFile source(image);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QByteArray bytes = source.readAll();
        QFile vob(m_dvd.videoTs() + "/VTS_01_1.VOB");
        QVERIFY(vob.open(QIODevice::ReadOnly));
        const qsizetype start = bytes.indexOf(vob.read(2048));
        QVERIFY(start > 0);
        const qsizetype pes = bytes.indexOf(QByteArray("\x00\x00\x01\xE0", 4), start);
        bytes[pes + 6] = char(bytes[pes + 6] | 0x30);
        QFile scrambled(m_home->filePath("Encrypted.iso"));
        QVERIFY(scrambled.open(QIODevice::WriteOnly));
        QCOMPARE(scrambled.write(bytes), bytes.size());
        scrambled.close();
        const Run encrypted = cli({"analyse", scrambled.fileName()});
        QVERIFY(encrypted.exitCode != 0);
        QVERIFY2(encrypted.errors.contains("encrypted"), qPrintable(encrypted.errors));
    }

    void sourcesAndDestinationsThatCannotBeUsed()
    {
        Run missing = cli({"encode", "/nonexistent/VIDEO_TS", "-o", films("A.avi")});
        QCOMPARE(missing.exitCode, 2);
        QVERIFY(missing.errors.contains("no such file or folder"));
        Run folder = cli({"encode", m_dvd.folder(), "-o", "/nonexistent/folder/A.avi"});
        QCOMPARE(folder.exitCode, 2);
        QVERIFY(folder.errors.contains("does not exist"));
        // A title the disc does not have is said with how many it has; the others stay listed.
        Run noTitle = cli({"encode", m_dvd.folder(), "-o", films("A.avi"), "--title", "5"});
        QCOMPARE(noTitle.exitCode, 2);
        QVERIFY2(noTitle.errors.contains("has 3 title(s): there is no title 5"),
                 qPrintable(noTitle.errors));
        Run third = cli({"analyse", m_dvd.folder(), "--title", "3", "--json"});
        QCOMPARE(third.exitCode, 0);
        const QJsonObject thirdTitle = QJsonDocument::fromJson(third.output.toUtf8()).object();
        QCOMPARE(thirdTitle.value("titles").toArray().size(), 3);
        // Its track as the text output shows it, not the player's raw id and format.
        QCOMPARE(thirdTitle.value("audio").toArray(), QJsonArray{"1-German (MPEG)"});
        // An encrypted disc: a copy whose title VOB marks its packets as scrambled.
        const QString copy = m_home->filePath("crypt/VIDEO_TS");
        QVERIFY(QDir().mkpath(copy));
        for (const QString& name : QDir(m_dvd.videoTs()).entryList({"*.IFO", "*.BUP"}))
            QVERIFY(QFile::copy(m_dvd.videoTs() + "/" + name, copy + "/" + name));
        QFile vob(m_dvd.videoTs() + "/VTS_02_1.VOB");
        QVERIFY(vob.open(QIODevice::ReadOnly));
        QByteArray packs = vob.read(64 * 2048);
        const qsizetype pes = packs.indexOf(QByteArray("\x00\x00\x01\xE0", 4));
        packs[pes + 6] = char(packs[pes + 6] | 0x30);
        QFile scrambled(copy + "/VTS_01_1.VOB");
        QVERIFY(scrambled.open(QIODevice::WriteOnly));
        scrambled.write(packs);
        scrambled.close();
        Run encrypted = cli({"encode", copy, "-o", films("A.avi")});
        QCOMPARE(encrypted.exitCode, 2);
        QVERIFY2(encrypted.errors.contains("encrypted"), qPrintable(encrypted.errors));
        QVERIFY(tasks().isEmpty());
        QCOMPARE(cli({"--help"}).exitCode, 0);
        QCOMPARE(cli({"encode", "--help"}).exitCode, 0);
        QCOMPARE(cli({"frobnicate"}).exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_Cli.moc"
