#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

// One file the finder found.
struct FoundFile
{
    QString path;
    QString file;      // the last component of the path
    QString extension; // without the dot
};

// The media file finder: lists the video or sound files of the computer, from the locate
// database when plocate or locate is installed, else by a walk of the home folder. The programs
// run without a shell and print NUL-separated paths, so that a name holding a line break, a
// quote or a leading dash is listed as it is. Results come in as they are read.
class MediaFinder : public QObject
{
    Q_OBJECT
public:
    explicit MediaFinder(QObject* parent = nullptr);
    ~MediaFinder() override;

    // The extensions a search button looks for, in order: 1 video, 5 sound, any other AVI.
    static QStringList extensionsFor(int button);
    // plocate, else locate, on PATH; empty when neither is installed.
    static QString locateProgram();

    struct Command
    {
        QString program;
        QStringList arguments;
    };
    // With a locate program: one run per extension, matching the file's name without regard to
    // case. Without: one walk of `home` that skips hidden folders.
    static QList<Command> searchCommands(const QStringList& extensions, const QString& locate,
                                         const QString& home);

    // Tests choose the locate program (an empty text forces the walk) and the folder walked.
    void setLocateProgram(const QString& program)
    {
        m_locate = program;
        m_locateChosen = true;
    }
    void setHome(const QString& home) { m_home = home; }

    // Empties the list and starts the search of a button; a search under way is stopped first.
    void startSearch(int button);
    void stop();
    bool isSearching() const { return m_process != nullptr; }

    enum Column
    {
        ExtensionColumn,
        FileColumn,
        PathColumn
    };
    static QString field(const FoundFile& entry, int column);
    // Rows as the table shows them: the list stays ascending, a descending sort shows it from
    // the end.
    int rowCount() const { return int(m_files.size()); }
    FoundFile fileAt(int row) const;
    const QList<FoundFile>& files() const { return m_files; }
    // A new column sorts ascending, the same column again flips the order. False on an empty
    // list (the window beeps).
    bool sortBy(int column);
    int sortColumn() const { return m_sortColumn; }
    bool sortDescending() const { return m_descending; }

    // The status line: searching, or the number found.
    QString statusText() const;

signals:
    // The list grew or was reordered.
    void listChanged();
    void searchFinished(int count);

private:
    void runNext();
    void onReadable();
    void onRunEnded();
    void takeEntries(bool all);
    void sortList();
    void showIncoming();

    QString m_locate;
    bool m_locateChosen = false;
    QString m_home;
    QList<Command> m_pending;
    QPointer<QProcess> m_process;
    QByteArray m_unread;
    QList<FoundFile> m_files;
    QList<FoundFile> m_incoming; // read, not yet shown
    QByteArray m_errors;
    QStringList m_extensions;
    QString m_walked;
    bool m_usingLocate = false;
    QTimer m_refresh;
    int m_sortColumn = -1;
    bool m_descending = false;
};
