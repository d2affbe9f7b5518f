#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <sys/types.h>

// One run of an external program, as every worker and probe starts it.
//
// The child gets a process group of its own, so that a shell command line that chains several
// programs is terminated, paused and resumed as a whole. Its output is delivered chunk by chunk,
// in arrival order, decoded in the chosen encoding line by line (a line holding bytes that are
// invalid in it is read as Latin-1; a character cut by the pipe arrives whole with the next chunk).
// The end of the output is announced once, whether the program exited, could not be started, or was
// stopped.
class ToolRun : public QObject
{
    Q_OBJECT
public:
    enum class Encoding
    {
        Utf8,
        Ascii
    };

    struct Options
    {
        // LD_LIBRARY_PATH = the support "lib" folder, for the programs of the resource folder.
        bool libraryEnvironment = true;
        // Standard error on the same pipe as standard output. When false, standard error is not
        // parsed, but its last lines are kept for the failure reason.
        bool mergeErrors = true;
        Encoding encoding = Encoding::Utf8;
        QString workingFolder;
        // Added to the child's niceness: a run that is to take only what other programs leave.
        int niceIncrement = 0;
    };

    struct Result
    {
        QByteArray output;
        int exitCode = -1;
        bool crashed = false;
        bool startFailed = false;
        bool timedOut = false;
        bool stopped = false; // ended because `stopWanted` said so
    };

    explicit ToolRun(QObject* parent = nullptr);
    ~ToolRun() override; // a child still running is stopped

    void startShell(const QString& commandLine, const Options& options);
    void startDirect(const QString& program, const QStringList& arguments, const Options& options);

    // Terminate signal, then a synchronous drain of the pipe: chunks that arrive meanwhile are
    // delivered before this returns. A child that ignores the signal is killed after the grace
    // period; one that a kill does not end within two more seconds is stuck in the kernel and is
    // reported (stuck(), a failure), not waited for. outputEnded() is not emitted: the caller
    // goes on with its own completion steps. Does nothing once the output has ended.
    void stop(int graceMs = 3000);
    bool pause();
    bool resume();
    void kill(); // the watchdog: ends the child at once
    // Writes to the child's standard input (a player's single-key commands); false once it has
    // ended.
    bool write(const QByteArray& bytes);
    // The end of the standard input, once everything is written (a mail for sendmail).
    void closeInput();

    qint64 pid() const;
    bool isRunning() const;
    bool hasEnded() const { return m_ended; }

    // What happened
    bool startFailed() const { return m_startFailed; }
    bool stoppedByUser() const { return m_stoppedByUser; }
    int exitCode() const { return m_exitCode; }
    bool crashed() const { return m_crashed; }
    bool stuck() const { return m_stuck; }
    QString programName() const { return m_programName; }
    QString lastOutputLine() const;

    // Did this run fail? A non-zero exit or a crash not caused by our own stop, a program that
    // could not be started, a write the system refused (said in its output), or an expected
    // output file missing, empty, left on a full disk or shorter than the program said it wrote.
    // A user stop never fails.
    bool failed(const QStringList& expectedOutputs = {}) const;
    // The localised reason, quoting the program's last output line.
    QString failureReason(const QStringList& expectedOutputs = {}) const;

    static QString decode(const QByteArray& bytes, Encoding encoding);
    // How many bytes at the end of `bytes` begin a UTF-8 character that is not complete.
    static qsizetype incompleteUtf8Tail(const QByteArray& bytes);
    // For tests: how signals reach children (kill(2) when none is set).
    using SignalSender = std::function<int(pid_t, int)>;
    static void setSignalSender(SignalSender sender);
    // For tests: how long a killed child may take to go before it is reported as stuck.
    static void setKilledDeadlineMs(int ms);
    static int killedDeadlineMs();
    static QProcessEnvironment environment(bool libraryEnvironment);

    // Runs to the end (or the timeout) while a local event loop keeps timers and the interface
    // alive. Standard error is merged into the output unless options say otherwise. When
    // `stopWanted` is given it is asked every 50 ms; once it says so the run is ended at once.
    static Result runAndWait(const QString& program, const QStringList& arguments,
                             const Options& options, int timeoutMs = -1,
                             const std::function<bool()>& stopWanted = {});

signals:
    void chunkArrived(const QString& text);
    void outputEnded();

private:
    void start(const QString& program, const QStringList& arguments, const Options& options);
    void onReadyRead();
    void onReadyReadErrors();
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void onErrorOccurred(QProcess::ProcessError error);
    void deliver(const QByteArray& bytes, bool last = false);
    void keepTail(const QByteArray& bytes, QByteArray& tail);
    void drainPipes(bool last);
    void noteWriteError(const QByteArray& bytes);
    // Why an expected output is cut short although the program ended well; empty when none is.
    QString writtenShort(const QStringList& expectedOutputs) const;
    bool signalGroup(int signal);
    void endOutput(bool announce);
    void abandonStuckChild();

    QProcess* m_process = nullptr;
    Options m_options;
    QString m_programName;
    QStringList m_words; // the command as given, to know which file a program's "-o" names
    QByteArray m_outputTail;
    QByteArray m_pending; // the start of a character cut by the pipe
    QString m_writeError; // the line in which the program said a write was refused
    QByteArray m_errorTail;
    qint64 m_pid = 0;
    int m_exitCode = -1;
    bool m_crashed = false;
    bool m_startFailed = false;
    bool m_stoppedByUser = false;
    bool m_ended = false;
    bool m_stopping = false;
    bool m_stuck = false;
};
