#include "foundation/ToolRun.h"

#include "foundation/Localizer.h"
#include "foundation/TaskStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr qsizetype kTailBytes = 4096;
// How long a killed child may take to go before it is reported as stuck rather than waited for.
constexpr int kKilledDeadlineMs = 2000;
int s_killedDeadlineMs = kKilledDeadlineMs;

ToolRun::SignalSender s_sender;

int sendSignal(pid_t pid, int signal)
{
    return s_sender ? s_sender(pid, signal) : ::kill(pid, signal);
}

// Whether a process of `group` still runs. A zombie writes nothing more; where the machine's
// first process is slow to reap orphans (a container's init), the group's killed programs stand
// as zombies for seconds, and waiting on them would take a stop for a stuck child.
bool groupHasLiveMember(pid_t group)
{
    const QDir proc(QStringLiteral("/proc"));
    // Without a readable /proc of our own there is no telling: the group is taken as alive.
    if (!QFileInfo::exists(proc.filePath(QString::number(::getpid()) + QStringLiteral("/stat"))))
        return true;
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        entry.toLong(&number);
        if (!number)
            continue;
        QFile stat(proc.filePath(entry) + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid pgrp …": the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 3 || fields.at(2).toLong() != group)
            continue;
        if (fields.at(0) != "Z" && fields.at(0) != "X")
            return true;
    }
    return false;
}

void configure(QProcess& process, const ToolRun::Options& options)
{
    process.setProcessEnvironment(ToolRun::environment(options.libraryEnvironment));
    process.setProcessChannelMode(options.mergeErrors ? QProcess::MergedChannels
                                                      : QProcess::SeparateChannels);
    if (!options.workingFolder.isEmpty())
        process.setWorkingDirectory(options.workingFolder);
    // A group of its own: a shell line and every program it starts stop and pause together.
    // And if we die without stopping it (killed), the child dies with us.
    process.setChildProcessModifier([nice = options.niceIncrement] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (nice > 0)
            (void)::nice(nice);
    });
}

// The program a shell line runs first, for messages: `"/x/mencoder" "in.vob" …` -> mencoder.
QString firstProgramOf(const QString& commandLine)
{
    QString word = commandLine.trimmed();
    if (word.startsWith(QLatin1Char('"')) || word.startsWith(QLatin1Char('\''))) {
        const qsizetype end = word.indexOf(word.front(), 1);
        word = word.mid(1, end < 0 ? -1 : end - 1);
    } else {
        word = word.section(QLatin1Char(' '), 0, 0);
    }
    return QFileInfo(word).fileName();
}

QString lastNonEmptyLine(const QByteArray& tail)
{
    const QString text = ToolRun::decode(tail, ToolRun::Encoding::Utf8);
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("[\r\n]")));
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = it->trimmed();
        if (!line.isEmpty())
            return line;
    }
    return {};
}

bool isMissingOrEmpty(const QString& path)
{
    const QFileInfo info(path);
    return !info.exists() || (info.isFile() && info.size() == 0);
}

// What programs print when the system refused their writes. mencoder prints nothing of the kind
// and exits 0: its file is also measured (writtenShort).
const char* const kWriteErrors[] = {"No space left on device", "Disk quota exceeded",
                                    "Input/output error", "File too large",
                                    "Read-only file system"};

// Below this, the disk holding a file a program just wrote is full: the file stopped there.
constexpr qint64 kFullDisk = 64 * 1024;

bool diskFull(const QString& path)
{
    struct statvfs disk;
    if (::statvfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &disk) != 0)
        return false;
    return qint64(disk.f_bavail) * qint64(disk.f_frsize) < kFullDisk && disk.f_blocks > 0;
}

// The bytes mencoder says it put into its file: "Video stream: … size: 1660096 bytes …" and
// "Audio stream: … size: 177360 bytes …", its last words.
qint64 saidWritten(const QByteArray& tail)
{
    static const QRegularExpression stream(
        QStringLiteral("(?:Video|Audio) stream:[^\\n]*size:\\s*(\\d+) bytes"));
    qint64 total = 0;
    for (auto it = stream.globalMatch(QString::fromLatin1(tail)); it.hasNext();)
        total += it.next().captured(1).toLongLong();
    return total;
}

// The words the shell makes of a command line: enough of its quoting for the commands we build
// (single quotes, double quotes with backslash escapes, backslashes outside quotes).
QStringList shellWords(const QString& line)
{
    QStringList words;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('\'')) {
            const qsizetype end = line.indexOf(QLatin1Char('\''), i + 1);
            word += line.mid(i + 1, (end < 0 ? line.size() : end) - i - 1);
            i = end < 0 ? line.size() : end;
            inWord = true;
        } else if (c == QLatin1Char('"')) {
            for (++i; i < line.size() && line.at(i) != QLatin1Char('"'); ++i) {
                if (line.at(i) == QLatin1Char('\\') && i + 1 < line.size())
                    ++i;
                word += line.at(i);
            }
            inWord = true;
        } else if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            word += line.at(++i);
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

// Whether `path` is the word after "-o".
bool namedAsOutput(const QStringList& words, const QString& path)
{
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        if (words.at(i) != QLatin1String("-o"))
            continue;
        if (QFileInfo(words.at(i + 1)).absoluteFilePath() == QFileInfo(path).absoluteFilePath())
            return true;
    }
    return false;
}

} // namespace

ToolRun::ToolRun(QObject* parent) : QObject(parent)
{}

ToolRun::~ToolRun()
{
    // Receivers may already be half destroyed: stop quietly.
    blockSignals(true);
    stop(1000);
}

QProcessEnvironment ToolRun::environment(bool libraryEnvironment)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (libraryEnvironment)
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"),
                           TaskStore::libFolder() + QLatin1Char('/'));
    return environment;
}

void ToolRun::startShell(const QString& commandLine, const Options& options)
{
    m_programName = firstProgramOf(commandLine);
    m_words = shellWords(commandLine);
    start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine}, options);
}

void ToolRun::startDirect(const QString& program, const QStringList& arguments,
                          const Options& options)
{
    m_programName = QFileInfo(program).fileName();
    m_words = arguments;
    start(program, arguments, options);
}

void ToolRun::start(const QString& program, const QStringList& arguments, const Options& options)
{
    Q_ASSERT(!m_process);
    m_options = options;
    m_process = new QProcess(this);
    configure(*m_process, options);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &ToolRun::onReadyRead);
    connect(m_process, &QProcess::readyReadStandardError, this, &ToolRun::onReadyReadErrors);
    connect(m_process, &QProcess::finished, this, &ToolRun::onFinished);
    connect(m_process, &QProcess::errorOccurred, this, &ToolRun::onErrorOccurred);
    m_process->start(program, arguments);
    m_pid = m_process->processId();
}

void ToolRun::deliver(const QByteArray& bytes, bool last)
{
    if (bytes.isEmpty() && m_pending.isEmpty())
        return;
    keepTail(bytes, m_outputTail);
    noteWriteError(bytes);
    // A character cut by the pipe waits for its other bytes in the next chunk.
    QByteArray chunk = m_pending + bytes;
    m_pending.clear();
    if (!last && m_options.encoding == Encoding::Utf8) {
        const qsizetype held = incompleteUtf8Tail(chunk);
        m_pending = chunk.right(held);
        chunk.chop(held);
    }
    if (!chunk.isEmpty())
        emit chunkArrived(decode(chunk, m_options.encoding));
}

void ToolRun::keepTail(const QByteArray& bytes, QByteArray& tail)
{
    tail.append(bytes);
    if (tail.size() > kTailBytes)
        tail.remove(0, tail.size() - kTailBytes);
}

void ToolRun::onReadyRead()
{
    deliver(m_process->readAllStandardOutput());
}

void ToolRun::onReadyReadErrors()
{
    if (m_options.mergeErrors)
        return;
    const QByteArray bytes = m_process->readAllStandardError();
    keepTail(bytes, m_errorTail);
    noteWriteError(bytes);
}

void ToolRun::noteWriteError(const QByteArray& bytes)
{
    if (!m_writeError.isEmpty())
        return;
    for (const char* error : kWriteErrors) {
        const qsizetype at = bytes.indexOf(error);
        if (at < 0)
            continue;
        const qsizetype start = bytes.lastIndexOf('\n', at) + 1;
        qsizetype end = bytes.indexOf('\n', at);
        end = end < 0 ? bytes.size() : end;
        m_writeError = decode(bytes.mid(start, end - start), Encoding::Utf8).trimmed();
        return;
    }
}

QString ToolRun::writtenShort(const QStringList& expectedOutputs) const
{
    for (const QString& output : expectedOutputs) {
        const QFileInfo file(output);
        if (!file.isFile())
            continue;
        if (diskFull(output))
            return tr_key(QStringLiteral("ToolRun7")).arg(m_programName, output);
        // The sizes mencoder reports are those of its "-o" file, not of side files (VobSub pairs).
        if (!namedAsOutput(m_words, output))
            continue;
        const qint64 said = saidWritten(m_outputTail + m_errorTail);
        if (said > 0 && file.size() < said)
            return tr_key(QStringLiteral("ToolRun8"))
                .arg(m_programName, output)
                .arg(said)
                .arg(file.size());
    }
    return {};
}

void ToolRun::drainPipes(bool last)
{
    deliver(m_process->readAllStandardOutput(), last);
    onReadyReadErrors();
}

void ToolRun::onFinished(int exitCode, QProcess::ExitStatus status)
{
    drainPipes(true);
    m_exitCode = exitCode;
    m_crashed = status == QProcess::CrashExit;
    endOutput(true);
}

void ToolRun::onErrorOccurred(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart)
        return;
    m_startFailed = true;
    // Like a program that printed nothing; announced from the event loop, never from inside start.
    QMetaObject::invokeMethod(
        this, [this] { endOutput(true); }, Qt::QueuedConnection);
}

void ToolRun::endOutput(bool announce)
{
    if (m_ended)
        return;
    m_ended = true;
    if (announce)
        emit outputEnded();
}

bool ToolRun::signalGroup(int signal)
{
    if (m_pid <= 0 || !isRunning())
        return false;
    return sendSignal(-static_cast<pid_t>(m_pid), signal) == 0 ||
           sendSignal(static_cast<pid_t>(m_pid), signal) == 0;
}

void ToolRun::stop(int graceMs)
{
    if (!m_process || m_ended)
        return;
    // From here on this function alone reads the pipes and reports.
    disconnect(m_process, nullptr, this, nullptr);
    m_stoppedByUser = m_process->state() != QProcess::NotRunning;
    signalGroup(SIGTERM);
    signalGroup(SIGCONT); // a paused child must wake up to die
    QElapsedTimer clock;
    clock.start();
    bool killed = false;
    while (m_process->state() != QProcess::NotRunning) {
        m_process->waitForFinished(50);
        drainPipes(false);
        if (!killed && clock.elapsed() > graceMs) {
            signalGroup(SIGKILL);
            killed = true;
        } else if (killed && clock.elapsed() > graceMs + s_killedDeadlineMs) {
            abandonStuckChild();
            return;
        }
    }
    drainPipes(true);
    // The shell may be gone while a program it started still finishes: wait for the whole group,
    // so that no encoder keeps writing a file that the caller goes on to use.
    const auto group = -static_cast<pid_t>(m_pid);
    // An injected sender stands for the kernel: its answer alone counts.
    while (m_pid > 0 && sendSignal(group, 0) == 0 && (s_sender || groupHasLiveMember(-group))) {
        if (clock.elapsed() > graceMs + s_killedDeadlineMs) {
            m_stuck = true; // uninterruptible I/O: reported, not waited for
            break;
        }
        if (clock.elapsed() > graceMs)
            sendSignal(group, SIGKILL);
        QThread::msleep(20);
    }
    m_exitCode = m_process->exitCode();
    m_crashed = m_process->exitStatus() == QProcess::CrashExit;
    if (m_process->error() == QProcess::FailedToStart)
        m_startFailed = true;
    endOutput(false);
}

void ToolRun::abandonStuckChild()
{
    // A child that a kill does not end is stuck in the kernel: waiting for it would freeze the
    // window. It is let go; its process object goes when it finally ends.
    m_stuck = true;
    m_crashed = true;
    m_exitCode = -1;
    QProcess* process = m_process;
    m_process = nullptr;
    process->setParent(nullptr);
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    endOutput(false);
}

void ToolRun::setSignalSender(SignalSender sender)
{
    s_sender = std::move(sender);
}

void ToolRun::setKilledDeadlineMs(int ms)
{
    s_killedDeadlineMs = ms;
}

int ToolRun::killedDeadlineMs()
{
    return s_killedDeadlineMs;
}

bool ToolRun::pause()
{
    return signalGroup(SIGSTOP);
}

bool ToolRun::resume()
{
    return signalGroup(SIGCONT);
}

void ToolRun::kill()
{
    signalGroup(SIGKILL);
}

bool ToolRun::write(const QByteArray& bytes)
{
    if (!isRunning())
        return false;
    return m_process->write(bytes) == bytes.size();
}

void ToolRun::closeInput()
{
    if (isRunning())
        m_process->closeWriteChannel();
}

qint64 ToolRun::pid() const
{
    return m_pid;
}

bool ToolRun::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

QString ToolRun::lastOutputLine() const
{
    const QString error = lastNonEmptyLine(m_errorTail);
    return error.isEmpty() ? lastNonEmptyLine(m_outputTail) : error;
}

bool ToolRun::failed(const QStringList& expectedOutputs) const
{
    if (m_stuck)
        return true;
    if (m_stoppedByUser)
        return false;
    if (m_startFailed || m_crashed || m_exitCode != 0 || !m_writeError.isEmpty())
        return true;
    if (std::any_of(expectedOutputs.cbegin(), expectedOutputs.cend(), isMissingOrEmpty))
        return true;
    return !writtenShort(expectedOutputs).isEmpty();
}

QString ToolRun::failureReason(const QStringList& expectedOutputs) const
{
    if (!failed(expectedOutputs))
        return {};
    const QString name = m_programName.isEmpty() ? QStringLiteral("?") : m_programName;
    if (m_startFailed)
        return tr_key(QStringLiteral("ToolRun1")).arg(name);
    if (m_stuck)
        return tr_key(QStringLiteral("ToolRun6")).arg(name);
    QString line = lastOutputLine();
    if (line.isEmpty())
        line = tr_key(QStringLiteral("ToolRun5"));
    if (m_crashed)
        return tr_key(QStringLiteral("ToolRun4")).arg(name, line);
    if (!m_writeError.isEmpty())
        return tr_key(QStringLiteral("ToolRun9")).arg(name, m_writeError);
    if (m_exitCode != 0)
        return tr_key(QStringLiteral("ToolRun2")).arg(name, QString::number(m_exitCode), line);
    const auto missing =
        std::find_if(expectedOutputs.cbegin(), expectedOutputs.cend(), isMissingOrEmpty);
    if (missing != expectedOutputs.cend())
        return tr_key(QStringLiteral("ToolRun3")).arg(name, *missing, line);
    return writtenShort(expectedOutputs);
}

QString ToolRun::decode(const QByteArray& bytes, Encoding encoding)
{
    // Programs print file names and tags as they are stored: a line that is not valid in the
    // chosen encoding is read as Latin-1 on its own, so that the lines around it survive.
    QString text;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end + 1;
        const QByteArrayView line(bytes.constData() + start, end - start);
        start = end;
        if (encoding == Encoding::Ascii) {
            text += QString::fromLatin1(line);
            continue;
        }
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder(line);
        text += decoder.hasError() ? QString::fromLatin1(line) : decoded;
    }
    return text;
}

qsizetype ToolRun::incompleteUtf8Tail(const QByteArray& bytes)
{
    // The start of a character whose following bytes are still in the pipe: at most three bytes
    // from the end, a lead byte announcing more bytes than follow it.
    for (qsizetype back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<unsigned char>(bytes.at(bytes.size() - back));
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        if (byte >= 0xF8)
            return 0; // no character starts so
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

ToolRun::Result ToolRun::runAndWait(const QString& program, const QStringList& arguments,
                                    const Options& options, int timeoutMs,
                                    const std::function<bool()>& stopWanted)
{
    Result result;
    QProcess process;
    configure(process, options);
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            result.startFailed = true;
            loop.quit();
        }
    });
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop,
                     [&] { result.output += process.readAllStandardOutput(); });
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
        result.timedOut = true;
        const auto pid = static_cast<pid_t>(process.processId());
        if (pid > 0)
            ::kill(-pid, SIGKILL);
        loop.quit();
    });
    QTimer poll;
    if (stopWanted) {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!stopWanted())
                return;
            result.stopped = true;
            const auto pid = static_cast<pid_t>(process.processId());
            if (pid > 0)
                ::kill(-pid, SIGKILL);
            loop.quit();
        });
        poll.start(50);
    }
    process.start(program, arguments);
    if (timeoutMs >= 0)
        timeout.start(timeoutMs);
    if (process.state() != QProcess::NotRunning || !result.startFailed)
        loop.exec();
    if (process.state() != QProcess::NotRunning)
        process.waitForFinished(3000);
    result.output += process.readAllStandardOutput();
    if (!result.startFailed && !result.timedOut && !result.stopped) {
        result.exitCode = process.exitCode();
        result.crashed = process.exitStatus() == QProcess::CrashExit;
    }
    return result;
}
