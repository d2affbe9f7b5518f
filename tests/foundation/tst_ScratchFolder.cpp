/*
 * Checks that the user's scratch folder lies in the temporary directory, open to its owner alone,
 * and that file names are built inside it. Three tests first put a link, an open folder or a plain
 * file at that path and expect a private folder in its place. They work on the real path, so each
 * clears it before planting.
 */
#include "foundation/ScratchFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

class TestScratchFolder : public QObject
{
    Q_OBJECT

private:
    static QString expected()
    {
        // One arg() call fills both places, so a % in the temporary path cannot swallow the user
        // id.
        return QStringLiteral("%1/tevanor-%2").arg(QDir::tempPath(), QString::number(::getuid()));
    }
    static QFile::Permissions privateMode()
    {
        return QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    }

    static void checkPrivate(const QString& path)
    {
        const QFileInfo info(path);
        QVERIFY(info.isDir());
        QVERIFY(!info.isSymLink());
        // Qt reports the current user's rights a second time as User flags; without the mask the
        // comparison would fail.
        QCOMPARE(info.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 privateMode());
    }

private slots:
    void namesLieInThePrivateFolder()
    {
        QCOMPARE(ScratchFolder::path(), expected());
        checkPrivate(expected());
        QCOMPARE(ScratchFolder::pipePath(), expected() + "/tevanorPipe");
        QCOMPARE(ScratchFolder::stillFramePath(1), expected() + "/00000001.jpg");
        QCOMPARE(ScratchFolder::stillFramePath(10), expected() + "/00000010.jpg");
    }

    void aPlantedLinkIsReplaced()
    {
        QTemporaryDir elsewhere;
        QDir(expected()).removeRecursively();
        QVERIFY(QFile::link(elsewhere.path(), expected()));
        QCOMPARE(ScratchFolder::path(), expected());
        checkPrivate(expected());
        // The link itself must go, not the folder it points to.
        QVERIFY(QDir(elsewhere.path()).exists());
    }

    void anOpenFolderIsClosed()
    {
        QDir(expected()).removeRecursively();
        QVERIFY(QDir().mkpath(expected()));
        QFile planted(expected() + "/tevanorPipe");
        QVERIFY(planted.open(QIODevice::WriteOnly));
        planted.close();
        QVERIFY(QFile::setPermissions(expected(), privateMode() | QFile::ReadOther |
                                                      QFile::WriteOther | QFile::ExeOther));
        QCOMPARE(ScratchFolder::path(), expected());
        checkPrivate(expected());
        // Tightening the mode is not enough: what lay inside must go too.
        QVERIFY(!QFileInfo::exists(expected() + "/tevanorPipe"));
    }

    void aPlantedFileIsReplaced()
    {
        QDir(expected()).removeRecursively();
        QFile planted(expected());
        QVERIFY(planted.open(QIODevice::WriteOnly));
        planted.close();
        QCOMPARE(ScratchFolder::path(), expected());
        checkPrivate(expected());
    }
};

QTEST_GUILESS_MAIN(TestScratchFolder)
#include "tst_ScratchFolder.moc"
