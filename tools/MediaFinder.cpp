#include "tools/MediaFinder.h"

#include "foundation/Localizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

namespace {

constexpr int kRefreshMs = 200;

} // namespace

QString MediaFinder::field(const FoundFile& entry, int column)
{
    switch (column) {
    case ExtensionColumn:
        return entry.extension;
    case FileColumn:
        return entry.file;
    default:
        return entry.path;
    }
}

MediaFinder::MediaFinder(QObject* parent) : QObject(parent)
{
    m_refresh.setInterval(kRefreshMs);
    // The table is redrawn a few times a second, not once per file read.
    connect(&m_refresh, &QTimer::timeout, this, &MediaFinder::showIncoming);
}

MediaFinder::~MediaFinder()
{
    stop();
}

QStringList MediaFinder::extensionsFor(int button)
{
    switch (button) {
    case 1:
        return {QStringLiteral("avi"), QStringLiteral("mpg"), QStringLiteral("mpeg")};
    case 5:
        return {QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("ogg"),
                QStringLiteral("wma"), QStringLiteral("ac3"), QStringLiteral("mp2")};
    default:
        return {QStringLiteral("avi")};
    }
}

QString MediaFinder::locateProgram()
{
    for (const char* name : {"plocate", "locate"}) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!program.isEmpty())
            return program;
    }
    return {};
}

QList<MediaFinder::Command> MediaFinder::searchCommands(const QStringList& extensions,
                                                        const QString& locate, const QString& home)
{
    QList<Command> commands;
    if (!locate.isEmpty()) {
        // -b: the pattern is matched against the name alone; with a wildcard it must match it
        // whole, so "*.avi" means "ends in .avi". -i ignores case, -0 separates with NULs.
        for (const QString& extension : extensions)
            commands.append({locate,
                             {QStringLiteral("-0"), QStringLiteral("-i"), QStringLiteral("-b"),
                              QStringLiteral("*.") + extension}});
        return commands;
    }
    // One walk for all extensions: walking the home folder once per extension would multiply
    // the wait. Hidden folders (caches, trash, settings) are not the user's films.
    QStringList arguments{
        QDir::cleanPath(home),   QStringLiteral("-mindepth"), QStringLiteral("1"),
        QStringLiteral("("),     QStringLiteral("-type"),     QStringLiteral("d"),
        QStringLiteral("-name"), QStringLiteral(".*"),        QStringLiteral("-prune"),
        QStringLiteral(")"),     QStringLiteral("-o"),        QStringLiteral("("),
        QStringLiteral("-type"), QStringLiteral("f"),         QStringLiteral("(")};
    for (int i = 0; i < extensions.size(); ++i) {
        if (i > 0)
            arguments << QStringLiteral("-o");
        arguments << QStringLiteral("-iname") << QStringLiteral("*.") + extensions.at(i);
    }
    arguments << QStringLiteral(")") << QStringLiteral("-print0") << QStringLiteral(")");
    commands.append({QStringLiteral("find"), arguments});
    return commands;
}

void MediaFinder::startSearch(int button)
{
    stop();
    m_files.clear();
    m_incoming.clear();
    m_unread.clear();
    m_sortColumn = -1;
    m_descending = false;
    emit listChanged();
    m_extensions = extensionsFor(button);
    m_walked = m_home.isEmpty() ? QDir::homePath() : m_home;
    const QString locate = m_locateChosen ? m_locate : locateProgram();
    m_usingLocate = !locate.isEmpty();
    m_pending = searchCommands(m_extensions, locate, m_walked);
    m_refresh.start();
    runNext();
}

// What was read since the last refresh joins the list shown, all at once: a row the table shows
// is always the entry the actions take.
void MediaFinder::showIncoming()
{
    if (m_incoming.isEmpty())
        return;
    m_files += m_incoming;
    m_incoming.clear();
    // Files found after the user sorted take their places in that order.
    if (m_sortColumn >= 0)
        sortList();
    emit listChanged();
}

void MediaFinder::runNext()
{
    if (m_pending.isEmpty()) {
        m_refresh.stop();
        showIncoming();
        emit listChanged();
        emit searchFinished(rowCount());
        return;
    }
    const Command command = m_pending.takeFirst();
    auto* process = new QProcess(this);
    m_process = process;
    m_errors.clear();
    process->setStandardInputFile(QProcess::nullDevice());
    connect(process, &QProcess::readyReadStandardOutput, this, &MediaFinder::onReadable);
    connect(process, &QProcess::readyReadStandardError, this, [this, process] {
        const QByteArray errors = process->readAllStandardError();
        if (m_errors.size() < 4096)
            m_errors += errors.left(4096);
    });
    connect(process, &QProcess::finished, this, &MediaFinder::onRunEnded);
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && process == m_process)
            onRunEnded();
    });
    process->start(command.program, command.arguments);
}

void MediaFinder::onReadable()
{
    if (!m_process)
        return;
    m_unread += m_process->readAllStandardOutput();
    takeEntries(false);
}

void MediaFinder::onRunEnded()
{
    QProcess* process = m_process;
    if (!process)
        return;
    m_unread += process->readAllStandardOutput();
    takeEntries(true);
    m_process = nullptr;
    process->disconnect(this);
    process->deleteLater();
    // A locate that cannot answer (no database yet, an unreadable one) says why and fails;
    // finding nothing is a failure without a word. The home folder is walked instead.
    const bool locateFailed =
        m_usingLocate && (process->error() == QProcess::FailedToStart ||
                          (process->exitCode() != 0 && !m_errors.trimmed().isEmpty()));
    if (locateFailed) {
        m_usingLocate = false;
        m_incoming.clear();
        m_unread.clear();
        m_pending = searchCommands(m_extensions, {}, m_walked);
    }
    runNext();
}

// Every complete name read becomes an entry when it names an existing file; the text after the
// last separator waits for the next read, or is taken at the end of the run.
void MediaFinder::takeEntries(bool all)
{
    int start = 0;
    for (;;) {
        int end = m_unread.indexOf('\0', start);
        if (end < 0) {
            if (!all || start >= m_unread.size())
                break;
            end = m_unread.size();
        }
        const QString path = QFile::decodeName(m_unread.mid(start, end - start));
        start = end + 1;
        const QFileInfo info(path);
        if (path.isEmpty() || !info.isFile())
            continue;
        m_incoming.append({info.absoluteFilePath(), info.fileName(), info.suffix()});
    }
    m_unread.remove(0, std::min<qsizetype>(start, m_unread.size()));
}

void MediaFinder::stop()
{
    m_pending.clear();
    m_refresh.stop();
    if (!m_process)
        return;
    QProcess* process = m_process;
    m_process = nullptr;
    process->disconnect(this);
    process->kill();
    process->waitForFinished(2000);
    process->deleteLater();
}

FoundFile MediaFinder::fileAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return m_files.at(m_descending ? rowCount() - 1 - row : row);
}

bool MediaFinder::sortBy(int column)
{
    if (m_files.isEmpty() || column < ExtensionColumn || column > PathColumn)
        return false;
    if (column == m_sortColumn) {
        m_descending = !m_descending;
    } else {
        m_sortColumn = column;
        m_descending = false;
        sortList();
    }
    emit listChanged();
    return true;
}

void MediaFinder::sortList()
{
    const int column = m_sortColumn;
    std::stable_sort(
        m_files.begin(), m_files.end(), [column](const FoundFile& a, const FoundFile& b) {
            return QString::compare(field(a, column), field(b, column), Qt::CaseInsensitive) < 0;
        });
}

QString MediaFinder::statusText() const
{
    if (isSearching())
        return tr_key(QStringLiteral("TevanorControl89"));
    const int count = rowCount();
    return tr_key(count > 1 ? QStringLiteral("TheToolsControl81")
                            : QStringLiteral("TheToolsControl82"))
        .arg(count);
}
