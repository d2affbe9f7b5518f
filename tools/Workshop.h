#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

class ToolRun;

// The workshop's file as logic: what `ffmpeg -i` and `avifix -i` say of one AVI, MPEG or
// QuickTime file, which actions its kind allows, its details with one entry per sound track,
// and the change of an AVI's FourCC. The tools window shows it; `tevanor3-cli tools inspect`
// and `tools fourcc` drive the very same object.
class Workshop : public QObject
{
    Q_OBJECT
public:
    explicit Workshop(QObject* parent = nullptr);
    ~Workshop() override;

    enum Kind
    {
        Avi = 1,
        QuickTime = 2,
        Other = 3 // MPEG
    };
    static int kindOf(const QString& path);
    // AVI, MPEG and QuickTime files, by their extension in either case.
    static bool accepts(const QString& path);

    struct Actions
    {
        bool fourcc = false;
        bool audioOnly = false;
        bool rebuild = false;
        bool extractVideo = false;
        bool extractAudio = false;
        bool reencode = false;
        bool details = false;
    };
    static Actions actionsFor(int kind);

    struct File
    {
        QString path;
        QString name;
        QString duree = QStringLiteral("--:--:--");
        qint64 seconds = -1;
        QString rate = QStringLiteral("-- fps");
        QString dim = QStringLiteral("---x---");
        QSize picture; // as the file stores it; empty when unknown
        QString sizeText;
        QString fourcc = QStringLiteral("----");
        int kind = Avi;
        bool inspecting = false;
        QString ffmpegOutput;
        QString avifixOutput;
        QString refusal; // why its first bytes are no film's; then no program read it
    };
    // What the two outputs say of the file at `path` (its size read from the disk).
    static File describe(const QString& path, const QString& ffmpegOutput,
                         const QString& avifixOutput);

    struct Track
    {
        QString frequency;
        QString channels;
        QString codec;
        QString bitrate;
        QString rateType;
    };
    struct Details
    {
        QString rate;
        QString dim;
        QString duree;
        QString frameCount;
        QString videoBitrate;
        QString videoCodec;
        QList<Track> tracks; // one per sound track, in order; none for a silent file
    };
    // Read from the outputs the inspection kept: the track count and each track's fields come
    // from the same program's lines, so they always agree.
    static Details details(const File& file);
    // Why the inspected file is not a film the workshop can work on (ffmpeg found no picture
    // in it), with ffmpeg's own last word; empty for a film.
    static QString notAFilm(const File& file);

    // --- The file ---
    void inspect(const QString& path);
    const File& file() const { return m_file; }
    bool hasFile() const { return !m_file.path.isEmpty(); }
    bool isBusy() const { return !m_run.isNull(); }
    void forget();

    // --- FourCC ---
    static QStringList fourccCodes();
    // Four letters or digits: anything else never reaches avifix.
    static bool isFourcc(const QString& code);
    enum class Change
    {
        Started,
        NoFile,  // beep
        NotAvi,  // only an AVI has a FourCC
        BadCode, // not four letters or digits
        Busy
    };
    // Rewrites the file's FourCC with `avifix -F`, then reads it back.
    Change changeFourcc(const QString& code);
    QString lastFailure() const { return m_failure; }

signals:
    void fileChanged();
    void inspectionFinished();
    void fourccChanged(bool succeeded);

private:
    void run(const QString& program, const QStringList& arguments, bool mergeErrors,
             std::function<void(const QString&, bool failed)> done);
    void onFfmpegRead(const QString& output);

    File m_file;
    QPointer<ToolRun> m_run;
    QString m_output;
    QString m_failure;
};
