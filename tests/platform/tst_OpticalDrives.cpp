/*
 * Checks which optical drives and mounted video discs are offered, with and without UDisks2. A
 * fake UDisks2 on a private bus is switched on or off for each row, while a temporary folder plays
 * /dev, the mount points and the mount table. The setup fills the folder and the fake once; the
 * tests then write or build the mount table they need and compare what comes back.
 */
#include "FakeUDisks.h"
#include "PrivateBus.h"
#include "platform/OpticalDrives.h"

#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestOpticalDrives : public QObject
{
    Q_OBJECT
    PrivateBus m_bus; // first made, last gone
    FakeUDisks m_udisks;
    QTemporaryDir m_dir;
    // Whether the fake service is on the bus at the moment; answer keeps it in step.
    bool m_registered = false;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Acts only on a change of state, so rows may come in any order, or repeat one, without
    // registering the service twice.
    void answer(bool udisks)
    {
        if (udisks == m_registered)
            return;
        if (udisks)
            QVERIFY(m_udisks.registerOn(PrivateBus::fake()));
        else
            FakeUDisks::unregisterFrom(PrivateBus::fake());
        m_registered = udisks;
    }

private slots:
    void initTestCase()
    {
        if (!m_bus.start())
            QSKIP("dbus-daemon is not installed (scripts/setup installs it)");
        // A mounted video disc whose name has a space, the drives of /dev, another file system.
        QVERIFY(QDir().mkpath(path("media/MY FILM/VIDEO_TS")));
        QVERIFY(QDir().mkpath(path("dev")));
        QVERIFY(QDir().mkpath(path("data/VIDEO_TS")));
        // Empty files are enough to stand for the devices, as only their names matter here; sda is
        // there to be left out of the list.
        for (const char* name : {"sr0", "sr1", "sda"}) {
            QFile device(path("dev/") + name);
            QVERIFY(device.open(QIODevice::WriteOnly));
        }
        m_udisks.addDrive("DVD_RW", true, "/dev/sr0", "MY_FILM", {path("media/MY FILM")});
        // This disk also has a VIDEO_TS folder at its mount point, so it would show up if the
        // folder alone decided.
        m_udisks.addDrive("Disk", false, "/dev/sda1", "data", {path("data")});
    }

    // The drives come from UDisks2 when it answers, else from the devices; a mounted video disc
    // is offered once, whichever of the two listed it.
    void drivesAndMountedDiscs_data()
    {
        QTest::addColumn<bool>("udisks");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("paths");
        const QString mounted = path("media/MY FILM");
        // The two sources can be told apart by their results: the fake names /dev/sr0 and the
        // label MY_FILM, while the devices give paths in the temporary folder, sr1 as well, and a
        // label taken from the mount folder's name.
        QTest::newRow("UDisks2") << true
                                 << QStringList{"MY_FILM — /dev/sr0", "MY_FILM — " + mounted}
                                 << QStringList{"/dev/sr0", mounted};
        QTest::newRow("no UDisks2: the devices")
            << false << QStringList{path("dev/sr0"), path("dev/sr1"), "MY FILM — " + mounted}
            << QStringList{path("dev/sr0"), path("dev/sr1"), mounted};
    }
    void drivesAndMountedDiscs()
    {
        QFETCH(bool, udisks);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, paths);
        answer(udisks);
        QFile mounts(path("mounts"));
        QVERIFY(mounts.open(QIODevice::WriteOnly));
        mounts.write("/dev/sda1 " + QFile::encodeName(path("data")) + " ext4 rw 0 0\n");
        // The mount table writes a space as \040, octal for character 32; the doubled backslash
        // puts a single one in the file.
        mounts.write("/dev/sr0 " + QFile::encodeName(path("media/MY\\040FILM")) +
                     " udf ro,nosuid 0 0\n");
        mounts.close();
        const QList<OpticalDrives::Place> places =
            OpticalDrives::list({path("dev"), path("mounts")});
        QStringList gotLabels, gotPaths;
        for (const auto& place : places) {
            gotLabels << place.label;
            gotPaths << place.path;
        }
        // Joined into one string, the labels appear whole in a failure message. Order counts in
        // both comparisons: drives first, then mounted discs.
        QCOMPARE(gotLabels.join(" | "), labels.join(" | "));
        QCOMPARE(gotPaths, paths);
    }

    // Only disc file systems that hold a VIDEO_TS folder; the table's escapes read back.
    void mountedVideoDiscs()
    {
        // Of four lines only the first qualifies: the second has a VIDEO_TS folder but is ext4,
        // the third is udf but has no such folder, and the last lacks the fields of an entry and
        // must be passed over.
        const QByteArray table = "/dev/sr0 " + QFile::encodeName(path("media/MY\\040FILM")) +
                                 " iso9660 ro 0 0\n"
                                 "/dev/sda1 " +
                                 QFile::encodeName(path("data")) +
                                 " ext4 rw 0 0\n"
                                 "/dev/sr1 " +
                                 QFile::encodeName(path("dev")) + " udf ro 0 0\nmalformed\n";
        const auto places = OpticalDrives::mountedVideoDiscs(table);
        QCOMPARE(places.size(), 1);
        QCOMPARE(places.first().path, path("media/MY FILM"));
    }
};

QTEST_GUILESS_MAIN(TestOpticalDrives)
#include "tst_OpticalDrives.moc"
