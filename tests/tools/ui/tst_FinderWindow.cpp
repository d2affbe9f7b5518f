/*
 * Follows a search from the tools window to the finder and back: searchMedia() or a panel's button
 * starts MediaFinder on a folder of test files, searchFinished tells that the rows are ready, and
 * OpenItem, InfoItem or PlayItem then acts on the selected row. The results are read from the
 * panels, from a notification and from the calls noted by RecordingDesktop. Changing the panel
 * hides the finder, so a test that moves to another panel searches again.
 */
#include "TestHome.h"
#include "TestWorkers.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/TaskStore.h"
#include "tools/TheToolsControl.h"
#include "tools/ui/FinderWindow.h"
#include "tools/ui/ToolsPanels.h"
#include "tools/ui/ToolsWindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolBar>

namespace {

// The files stay empty and the videos among them are still listed, so the search does not depend
// on their content.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

// The finder as the tools window uses it: a search from a panel's button, and the selected
// file opened in the panel shown, revealed or played.
class TestFinderWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    QString m_films;

    // The search of a button, walking the test's own folder.
    FinderWindow* search(ToolsWindow& w, int button)
    {
        FinderWindow* finder = w.finderWindow();
        // Without a locate program the finder walks the folder set as home. Both have to be set
        // before searchMedia() starts the search.
        finder->finder().setLocateProgram({});
        finder->finder().setHome(m_films);
        QSignalSpy finished(&finder->finder(), &MediaFinder::searchFinished);
        w.searchMedia(button);
        // On failure QVERIFY runs a plain return, which does not compile in a function returning a
        // pointer, so the check sits in a lambda returning nothing. After a timeout the finder is
        // still returned, with the test marked as failed.
        [&] {
            QVERIFY(finished.wait(10000));
        }();
        return finder;
    }
    void select(FinderWindow* finder, const QString& name)
    {
        for (int row = 0; row < finder->finder().rowCount(); ++row) {
            if (finder->finder().fileAt(row).file == name) {
                // The row number comes from the finder but is used in the view's model, so both
                // have to list the rows in the same order.
                finder->view()->selectionModel()->select(finder->view()->model()->index(row, 0),
                                                         QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
                return;
            }
        }
        QFAIL(qPrintable("not listed: " + name));
    }
    void trigger(FinderWindow* finder, const char* item)
    {
        // The item has to be the object name of an existing action, as findChild() gives null for
        // an unknown one. Callers check the result as soon as trigger() returns, so the action has
        // to do its work within the call.
        finder->findChild<QAction*>(QString::fromLatin1(item))->trigger();
    }

private slots:
    void init()
    {
        Localizer::instance().setLanguage("en");
        m_home = std::make_unique<TestHome>();
        QVERIFY(TaskStore::createFolders());
        m_films = m_home->filePath("films");
        // Three videos, one with its ending in capitals, and a song that the video search must
        // leave out: hence the 3 rows expected in the tests.
        touch(m_films + "/film.avi");
        touch(m_films + "/clip.mpg");
        touch(m_films + "/Zed.AVI");
        touch(m_films + "/song.mp3");
    }
    void cleanup() { m_home.reset(); }

    void searchShowsWhatItFound()
    {
        TheToolsControl tools;
        ToolsWindow w(tools);
        w.showPanel(ToolsWindow::Repair);
        FinderWindow* finder = search(w, 1);
        QVERIFY(finder->isVisible());
        QCOMPARE(finder->view()->model()->rowCount(), 3);
        QCOMPARE(finder->findChild<QLabel*>("spotStatus")->text(), "3 files found");
        QCOMPARE(finder->findChild<QToolBar*>("spotToolbar")->actions().size(), 4);

        // Another panel, and the finder goes.
        w.showPanel(ToolsWindow::Cut);
        QVERIFY(!finder->isVisible());
    }

    // Open goes only into a panel that takes that kind of file, with the finder's sound.
    void openTakesOnlyWhatThePanelTakes()
    {
        RecordingDesktop desktop;
        TheToolsControl tools;
        ToolsWindow w(tools);
        w.showPanel(ToolsWindow::Repair);
        FinderWindow* finder = search(w, 1);
        select(finder, "clip.mpg");
        trigger(finder, "OpenItem");
        QCOMPARE(desktop.calls, QStringList{"beep"});
        QCOMPARE(w.panels().repairFileField->text(), tr_key("TheToolsControl2"));
        select(finder, "film.avi");
        trigger(finder, "OpenItem");
        // Only the last call is compared, since the beep of the refused file is still in the list.
        QCOMPARE(desktop.calls.last(), "sound:addSpotlight");
        QCOMPARE(w.panels().repairFileField->text(), "film.avi");

        w.showPanel(ToolsWindow::JoinAvi);
        finder = search(w, 1);
        select(finder, "Zed.AVI");
        trigger(finder, "OpenItem");
        QCOMPARE(w.panels().joinList->count(), 1);

        // The page of all tools takes no file.
        w.showPanel(ToolsWindow::AllTools);
        finder = search(w, 1);
        select(finder, "film.avi");
        desktop.calls.clear();
        trigger(finder, "OpenItem");
        QCOMPARE(desktop.calls, QStringList{"beep"});
    }

    // The videos are found from the workshop, which opens AVI and MPEG results alike.
    void workshopFindsAndOpensVideos()
    {
        RecordingDesktop desktop;
        TheToolsControl tools;
        ToolsWindow w(tools);
        w.showPanel(ToolsWindow::Workshop);
        QVERIFY(w.panels().aviEncodeView->isAncestorOf(w.panels().spotlightBTN1));
        // The steps of search() are written out because the button itself is to start the search
        // here.
        FinderWindow* finder = w.finderWindow();
        finder->finder().setLocateProgram({});
        finder->finder().setHome(m_films);
        QSignalSpy finished(&finder->finder(), &MediaFinder::searchFinished);
        w.panels().spotlightBTN1->click();
        QVERIFY(finished.wait(10000));
        QCOMPARE(finder->view()->model()->rowCount(), 3);
        select(finder, "clip.mpg");
        trigger(finder, "OpenItem");
        QCOMPARE(desktop.calls.last(), "sound:addSpotlight");
        QCOMPARE(w.workshop().file().path, m_films + "/clip.mpg");
        QVERIFY(finder->isVisible());
    }

    // Sorting by name twice shows the names from the end, and the actions follow what is shown.
    void actionsFollowTheRowShown()
    {
        RecordingDesktop desktop;
        TheToolsControl tools;
        ToolsWindow w(tools);
        w.showPanel(ToolsWindow::Repair);
        FinderWindow* finder = w.finderWindow();
        finder->sortByColumn(MediaFinder::FileColumn);
        QCOMPARE(desktop.calls, QStringList{"beep"}); // nothing to sort yet
        finder = search(w, 1);
        QHeaderView* header = finder->view()->horizontalHeader();
        finder->sortByColumn(MediaFinder::FileColumn);
        // The second call on the same column turns the order round. Zed.AVI then comes first, so
        // case is ignored: by character code capitals sort before small letters, and film.avi
        // would be first instead.
        finder->sortByColumn(MediaFinder::FileColumn);
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(finder->view()->model()->index(0, MediaFinder::FileColumn).data().toString(),
                 "Zed.AVI");
        // Taken by its place in the view and not by name, to show that the actions resolve the row
        // as sorted.
        finder->view()->selectionModel()->select(finder->view()->model()->index(0, 0),
                                                 QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
        trigger(finder, "InfoItem");
        QCOMPARE(desktop.calls.last(), "reveal:" + m_films + "/Zed.AVI");

        QVariantMap played;
        QObject observer;
        // The lambda fills played by reference and has to run before trigger() returns. Without a
        // notification played stays empty and the comparison below fails.
        NotificationCenter::instance().observe(
            &observer, NotificationNames::previewReenc,
            [&played](const Notification& n) { played = n.payload; });
        trigger(finder, "PlayItem");
        QCOMPARE(played.value("commande").toStringList(),
                 (QStringList{m_films + "/Zed.AVI", "-framedrop"}));
        QCOMPARE(played.value("verMplayer").toString(), "dmplayer");

        trigger(finder, "OpenItem");
        QCOMPARE(w.panels().repairFileField->text(), "Zed.AVI");

        // Nothing selected: nothing happens.
        finder->view()->clearSelection();
        desktop.calls.clear();
        // Unlike a refused file, an empty selection does not even beep.
        trigger(finder, "InfoItem");
        trigger(finder, "OpenItem");
        QVERIFY(desktop.calls.isEmpty());
    }
};

QTEST_MAIN(TestFinderWindow)
#include "tst_FinderWindow.moc"
