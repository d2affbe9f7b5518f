/*
 * Drives Tn3TaskView items one by one, with no window and no controller around them. A test writes
 * its task records with makeTask(), builds a view on a uid, then acts on it by direct calls or by
 * posting on the shared NotificationCenter. Results are read in two places: the view's own state,
 * and the record TaskStore holds for the same uid. Tests that care about outgoing messages call
 * listen() first, because posts made before that are not recorded. The fixture object is shared by
 * all the tests, so init() and cleanup() renew the home, the recorded posts and the observers
 * around each one.
 */
#include "TestHome.h"
#include "TestWorkers.h"
#include "WaitUntil.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "queue/Tn3TaskView.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

class TestTn3TaskView : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that a test's home can be destroyed and rebuilt while the fixture object
    // itself lives on.
    std::unique_ptr<TestHome> m_home;
    // The identity under which listen() registers, so one remove() call in cleanup() drops the
    // registrations of a whole test.
    QObject m_listener;
    // Notifications in the order they were received, repeats included; tests clear it midway to
    // look at one step alone.
    QList<Notification> m_posts;

    // Adds one more name to the recording and may be called several times in a test. Posts of
    // different names land in the same list, which is what lets a test check their relative order.
    void listen(const QString& name)
    {
        NotificationCenter::instance().observe(&m_listener, name,
                                               [this](const Notification& n) { m_posts << n; });
    }
    QStringList postedNames() const
    {
        QStringList names;
        for (const Notification& n : m_posts)
            names << n.name;
        return names;
    }

private slots:
    // Done once for the run, whereas init() is repeated for each test and each data row.
    void initTestCase() { registerTestKind(); }
    void init()
    {
        // State words and messages are compared as English text, and a stored state is recognised
        // in the current language, so the language is fixed before a view reads a record.
        Localizer::instance().setLanguage("en");
        m_home = std::make_unique<TestHome>();
        QVERIFY(TaskStore::createFolders());
        m_posts.clear();
    }
    void cleanup()
    {
        // The centre is a singleton that outlives the test; a registration left behind would go on
        // filling m_posts during the next one.
        NotificationCenter::instance().remove(&m_listener);
        m_home.reset();
    }

    // Each row gives the reports sent in order and the value the bar must show at the end. A
    // starting value of 0 that never moves means the gate stayed shut.
    void progressFollowsOnlyAfterAValueUnderSix_data()
    {
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<double>("shown");
        QTest::newRow("left-overs of a pass") << QStringList{"97", "98", "99"} << 0.0;
        QTest::newRow("exactly 6 does not open") << QStringList{"6", "50"} << 0.0;
        // 97 is dropped because the gate is shut, 5.5 opens it, and 50 is then followed.
        QTest::newRow("under 6 opens") << QStringList{"97", "5.5", "50"} << 50.0;
        // 1 opens the gate and 40 is shown; 100.5 is out of range, so the bar keeps 40 instead of
        // being clamped to 100.
        QTest::newRow("above 100 ignored") << QStringList{"1", "40", "100.5"} << 40.0;
        // 2 opens the gate and is itself shown; the 0 that follows does not pull the bar back.
        QTest::newRow("0 ignored") << QStringList{"2", "0"} << 2.0;
    }
    void progressFollowsOnlyAfterAValueUnderSix()
    {
        QFETCH(QStringList, reports);
        QFETCH(double, shown);
        QVERIFY(makeTask("20071224183005"));
        Tn3TaskView item("20071224183005");
        // The pass is announced by hand, so the reports below come from the test and not from a
        // worker.
        item.processStarted(1);
        for (const QString& value : reports)
            item.updateProgressBar(value);
        QCOMPARE(item.progressValue(), shown);
        // The second entry point has no such gate: 77 is shown even in the rows where no value
        // under 6 was ever reported.
        item.updateProgressBar2("77");
        QCOMPARE(item.progressValue(), 77.0);
    }

    void storedStatesAreRestored_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("colour");
        QTest::newRow("waiting") << "Waiting" << int(TaskState::Waiting) << "redStatus";
        QTest::newRow("finished") << "Finished" << int(TaskState::Finished) << "greenStatus";
        QTest::newRow("deactivated")
            << "Deactivated" << int(TaskState::Deactivated) << "blueStatus";
        // With English set, the French word matches no state: the view keeps the Unknown state,
        // with no colour and no text, and does not fall back to Waiting.
        QTest::newRow("another language") << "En attente" << int(TaskState::Unknown) << "";
    }
    void storedStatesAreRestored()
    {
        QFETCH(QString, stored);
        QFETCH(int, state);
        QFETCH(QString, colour);
        QVERIFY(makeTask("20071224183005", "encodetask", stored));
        Tn3TaskView item("20071224183005");
        QCOMPARE(int(item.state()), state);
        QCOMPARE(item.colourName(), colour);
        // The tick is off for Deactivated alone, so an Unknown state still counts as ticked.
        QCOMPARE(item.processTicked(), state != int(TaskState::Deactivated));
        QVERIFY(item.pauseVisible() && item.previewVisible());
        if (state == int(TaskState::Unknown))
            QVERIFY(item.stateText().isEmpty());
    }

    void changeOrdersSpareRunningAndFinishedItems()
    {
        // This worker must still be running when both orders arrive, hence 5000 here against the
        // 50 of the failure test, which waits for the end.
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 5000}}));
        QVERIFY(makeTask("20071224183006", "testtask", "Finished"));
        QVERIFY(makeTask("20071224183007"));
        Tn3TaskView running("20071224183005"), finished("20071224183006"),
            waiting("20071224183007");
        running.launchMe();
        QCOMPARE(running.state(), TaskState::InProgress);
        // One order names all three uids, and each view decides for itself whether it obeys.
        // "blue" stands for Deactivated, the state whose colour is blueStatus.
        NotificationCenter::instance().post(
            NotificationNames::ordreToChange,
            {{"uidToChange", QStringList{"20071224183005", "20071224183006", "20071224183007"}},
             {"newState", "blue"}});
        QCOMPARE(running.state(), TaskState::InProgress);
        QCOMPARE(running.colourName(), QStringLiteral("yellowStatus"));
        QCOMPARE(finished.state(), TaskState::Finished);
        QCOMPARE(waiting.state(), TaskState::Deactivated);
        // The change is written to the store too, as the state's word, so a view built later on
        // this uid would restore it.
        QCOMPARE(TaskStore::readInfo("20071224183007").value("stateTask").toString(),
                 QStringLiteral("Deactivated"));
        // A deletion order spares the running one too.
        NotificationCenter::instance().post(NotificationNames::ordreToDelete,
                                            {{"uidsToDel", QStringList{"20071224183005"}}});
        QVERIFY(TaskStore::taskExists("20071224183005"));
        // Stopping by hand ends in Finished, not in Deactivated as a failure does.
        running.stopTask();
        QCOMPARE(running.state(), TaskState::Finished);
    }

    // Members of a chain share the first 14 digits of the uid and add a digit: here the base, then
    // 2 and 7. The gap between the two suffixes does not matter. The base changes itself, then
    // posts one order that the other views obey.
    void processAndDoNotProcessCascadeToLaterMembers()
    {
        listen(NotificationNames::ordreToChange);
        QVERIFY(makeTask("20071224183005"));
        QVERIFY(makeTask("200712241830052"));
        QVERIFY(makeTask("200712241830057"));
        Tn3TaskView base("20071224183005"), second("200712241830052"), cut("200712241830057");
        base.menuChange(false);
        QCOMPARE(base.state(), TaskState::Deactivated);
        QCOMPARE(second.state(), TaskState::Deactivated);
        QCOMPARE(cut.state(), TaskState::Deactivated);
        // The order names the later members alone; the base is absent because it has already
        // changed its own state.
        QCOMPARE(m_posts.first().payload.value("uidToChange").toStringList(),
                 (QStringList{"200712241830052", "200712241830057"}));
        base.menuChange(true);
        QCOMPARE(cut.state(), TaskState::Waiting);
    }

    // A join names the tasks it needs in taskToFinishBefore. Until that list is used up, the
    // user's "process" cannot make it wait for its turn; each needJoin2chunks message brings one
    // file, and the last one releases it.
    void joinWaitingForItsInputs()
    {
        listen(NotificationNames::ordreToChange);
        // The empty braces are the task's settings; the last argument holds its extra records,
        // keyed by file name.
        QVERIFY(makeTask("20071224183107", "jointask", "Deactivated", {},
                         {{"joinProcess.plist",
                           {{"taskToFinishBefore", QStringList{"20071224183005", "20071224183006"}},
                            {"destination", "/films/Film"},
                            {"delOthers", "1"}}}}));
        // A later member of the join's chain, there so that menuChange() has someone to send an
        // order to.
        QVERIFY(makeTask("200712241831077", "cuttask", "Deactivated"));
        Tn3TaskView join("20071224183107");
        join.menuChange(true);
        QCOMPARE(join.state(), TaskState::Deactivated); // still waits for its inputs
        QCOMPARE(m_posts.size(), 1);                    // but the later members are told

        // Input number 2 arrives first on purpose. Its file is stored at once, but one uid is
        // still awaited, so the join stays Deactivated.
        NotificationCenter::instance().post(NotificationNames::needJoin2chunks,
                                            {{"uid", "20071224183006"},
                                             {"myUid", "20071224183107"},
                                             {"number", "2"},
                                             {"path", "/films/B.avi"}});
        QCOMPARE(join.state(), TaskState::Deactivated);
        QCOMPARE(TaskStore::readRecord("20071224183107", "joinProcess.plist")
                     .value("filesToJoin")
                     .toStringList(),
                 QStringList{"/films/B.avi"});
        // Number 1 arrives last and must still go in front: the list turns from B into A, B. The
        // order of joining comes from "number", not from the order of arrival.
        NotificationCenter::instance().post(NotificationNames::needJoin2chunks,
                                            {{"uid", "20071224183005"},
                                             {"myUid", "20071224183107"},
                                             {"number", "1"},
                                             {"path", "/films/A.avi"}});
        const QVariantMap record = TaskStore::readRecord("20071224183107", "joinProcess.plist");
        QCOMPARE(record.value("filesToJoin").toStringList(),
                 (QStringList{"/films/A.avi", "/films/B.avi"}));
        // Once both inputs are in, the key is removed altogether and not left as an empty list.
        QVERIFY(!record.contains("taskToFinishBefore"));
        // The join starts waiting by itself here; menuChange() is not called again.
        QCOMPARE(join.state(), TaskState::Waiting);
        QCOMPARE(TaskStore::readInfo("20071224183107").value("stateTask").toString(),
                 QStringLiteral("Waiting"));
    }

    // The opposite order of arrival: the first file is already in the record, and number 2 must be
    // added after it. The awaited "x" is a filler, and only the order of the files is checked.
    void secondInputNumberTwoGoesSecond()
    {
        QVERIFY(makeTask("20071224183107", "jointask", "Deactivated", {},
                         {{"joinProcess.plist",
                           {{"filesToJoin", QStringList{"/films/A.avi"}},
                            {"taskToFinishBefore", QStringList{"x"}}}}}));
        Tn3TaskView join("20071224183107");
        NotificationCenter::instance().post(
            NotificationNames::needJoin2chunks,
            {{"myUid", "20071224183107"}, {"number", "2"}, {"path", "/films/B.avi"}});
        QCOMPARE(TaskStore::readRecord("20071224183107", "joinProcess.plist")
                     .value("filesToJoin")
                     .toStringList(),
                 (QStringList{"/films/A.avi", "/films/B.avi"}));
    }

    void deletion()
    {
        // Records what the view asks of the desktop, here the beep, as text in calls. It is made
        // before the view acts so that nothing is missed.
        RecordingDesktop desktop;
        // Both names go into one list, so that postedNames() also proves which of the two was
        // posted first.
        listen(NotificationNames::ordreToDelete);
        listen(NotificationNames::aViewHasBeenDeleted);
        // Two chains are needed: the first one's base ends up finished, the second one's base is
        // put back to waiting before its deletion.
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 5000}}));
        QVERIFY(makeTask("200712241830052"));
        QVERIFY(makeTask("200712241830057"));
        QVERIFY(makeTask("20071224183006", "testtask", "Finished"));
        QVERIFY(makeTask("200712241830062"));
        auto base = std::make_unique<Tn3TaskView>("20071224183005");
        QSignalSpy alerts(base.get(), &Tn3TaskView::alertRequested);
        base->launchMe();
        QVERIFY(!base->deleteMe(true)); // running: refused with an alert
        QCOMPARE(alerts.count(), 1);
        QVERIFY(desktop.calls.contains("beep"));
        QVERIFY(TaskStore::taskExists("20071224183005"));
        // Leaves the base Finished, which lifts the refusal and also decides that its deletion
        // will not cascade.
        base->stopTask();
        // A finished base is deleted alone.
        QVERIFY(base->deleteMe(true));
        // The view only marks itself as ended; the object still exists and belongs to whoever
        // created it, here the unique_ptr.
        QVERIFY(base->hasEnded());
        QCOMPARE(postedNames(), QStringList{NotificationNames::aViewHasBeenDeleted});
        // An empty payload means a deletion by the user; compare the "poof" entry of the broadcast
        // case below.
        QVERIFY(m_posts.first().payload.isEmpty());

        m_posts.clear();
        Tn3TaskView other("20071224183006");
        // The restart takes the task from Finished back to Waiting, and a deletion in that state
        // does pass on to the later members.
        QVERIFY(other.restartTask());
        QCOMPARE(other.state(), TaskState::Waiting);
        QVERIFY(!other.restartTask()); // only a finished task restarts
        QVERIFY(other.deleteMe(true));
        // The view reports its own end first, then orders the rest of the chain to go.
        QCOMPARE(postedNames(), (QStringList{NotificationNames::aViewHasBeenDeleted,
                                             NotificationNames::ordreToDelete}));
        QCOMPARE(m_posts.last().payload.value("uidsToDel").toStringList(),
                 QStringList{"200712241830062"});

        // Deleted by a broadcast: the puff is not shown and nothing cascades.
        m_posts.clear();
        // Built only now, after the earlier orders, so that the broadcast below is the first one
        // it receives.
        Tn3TaskView member("200712241830052");
        NotificationCenter::instance().post(NotificationNames::ordreToDelete,
                                            {{"uidsToDel", QStringList{"200712241830052"}}});
        QVERIFY(member.hasEnded());
        // The listener also records the order that the test itself posts, so the view's answer is
        // looked for at the end of the list.
        QCOMPARE(m_posts.last().name, NotificationNames::aViewHasBeenDeleted);
        QCOMPARE(m_posts.last().payload.value("poof").toString(), QStringLiteral("1"));
        QVERIFY(TaskStore::taskExists("200712241830057"));
    }

    void failureDeactivatesTheTaskAndTheRestOfItsChain()
    {
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 50}, {"fail", "1"}}));
        QVERIFY(makeTask("200712241830052"));
        Tn3TaskView first("20071224183005"), second("200712241830052");
        first.launchMe();
        // The worker fails some time after launchMe() has returned, so the state has to be waited
        // for.
        QVERIFY(waitUntil([&] { return first.state() == TaskState::Deactivated; }));
        QVERIFY(first.warningVisible());
        QCOMPARE(first.errorText(), QStringLiteral("the program failed: last words"));
        QCOMPARE(TaskStore::readInfo("20071224183005").value("stateTask").toString(),
                 QStringLiteral("Deactivated"));
        // No further wait is needed: the order to the later members has already been obeyed when
        // the first view is seen as Deactivated.
        QCOMPARE(second.state(), TaskState::Deactivated);
        // Process again clears the warning.
        first.menuChange(true);
        QVERIFY(!first.warningVisible());
        QCOMPARE(second.state(), TaskState::Waiting);
    }

    // The worker gives up during launchMe() itself, so the result is checked without waiting. The
    // view must drop its worker as well, or it would still seem to have one.
    void workerThatCannotStartCancels()
    {
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"cancelAtOnce", "1"}}));
        Tn3TaskView item("20071224183005");
        item.launchMe();
        QCOMPARE(item.state(), TaskState::Deactivated);
        QCOMPARE(item.errorText(), QStringLiteral("missing input"));
        QVERIFY(item.worker() == nullptr);
    }

    // A kind no worker runs never starts and never waits: it is shown as damaged, with why,
    // and its record is left as it was.
    void unknownKindStartsNothing()
    {
        QVERIFY(makeTask("20071224183005", "nosuchtask"));
        Tn3TaskView item("20071224183005");
        QCOMPARE(item.state(), TaskState::Deactivated);
        QVERIFY(item.isDamaged());
        // The message quotes the kind, so the user can tell which one was not recognised.
        QVERIFY2(item.errorText().contains("\"nosuchtask\""), qPrintable(item.errorText()));
        item.launchMe();
        QCOMPARE(item.state(), TaskState::Deactivated);
        // View and record differ on purpose: the view shows Deactivated while the store keeps
        // "Waiting".
        QCOMPARE(TaskStore::readInfo("20071224183005").value("stateTask").toString(), "Waiting");
    }

    void iconsByKind()
    {
        RecordingDesktop desktop;
        QVERIFY(makeTask("20071224183005"));
        Tn3TaskView item("20071224183005");
        // The extension is matched whatever its case: b.VOB gets "vob" and c.mp3 gets "MP3". The
        // .srt file matches nothing, so five files make four calls.
        for (const char* file : {"/f/a.avi", "/f/b.VOB", "/f/c.mp3", "/f/d.AC3", "/f/e.srt"})
            item.setIcone(file);
        QCOMPARE(desktop.calls, (QStringList{"icon:avi:/f/a.avi", "icon:vob:/f/b.VOB",
                                             "icon:MP3:/f/c.mp3", "icon:AC3:/f/d.AC3"}));
        // The value 1 turns the icons off, whatever the key's name suggests: the count stays at 4.
        Settings::setInteger(SettingsKeys::setNewIcone, 1);
        item.setIcone("/f/a.avi");
        QCOMPARE(desktop.calls.size(), 4);
    }

    void previewAndCommand()
    {
        RecordingDesktop desktop;
        listen(NotificationNames::launchPreview);
        QVERIFY(makeTask("20071224183005", "encodetask"));
        // The preview's path is stored apart from the task's settings and must be there before
        // previewEncoded() is called.
        QVERIFY(TaskStore::writePreview("20071224183005", "/films/Film.avi"));
        Tn3TaskView item("20071224183005");
        item.previewEncoded();
        QCOMPARE(m_posts.last().payload.value("cible").toString(),
                 QStringLiteral("/films/Film.avi"));
        // The value 2 sends the preview to VLC through the desktop instead of posting
        // launchPreview. The list then holds exactly one call, which also shows that the first
        // preview never went to the desktop.
        Settings::setInteger(SettingsKeys::toUseForPreview, 2);
        item.previewEncoded();
        QCOMPARE(desktop.calls, QStringList{"vlc:/films/Film.avi"});
        // The command must come back character for character, inner quotes included.
        item.saveCLICommand("\"/res/mencoder\" dvd://1 -o \"/films/Film.avi\"");
        QCOMPARE(item.commandText(),
                 QStringLiteral("\"/res/mencoder\" dvd://1 -o \"/films/Film.avi\""));
    }
};

// A core application is enough, since no widget is made; it still provides the event loop that the
// waits need.
QTEST_GUILESS_MAIN(TestTn3TaskView)
#include "tst_Tn3TaskView.moc"
