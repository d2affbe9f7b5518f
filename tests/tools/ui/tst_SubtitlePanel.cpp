#include "TestHome.h"
#include "TestWorkers.h"
#include "WaitUntil.h"
#include "foundation/Localizer.h"
#include "foundation/PropertyList.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TaskStore.h"
#include "tools/SubtitleControl.h"
#include "tools/TheToolsControl.h"
#include "tools/ui/ToolsPanels.h"
#include "tools/ui/ToolsWindow.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <sys/stat.h>

namespace {

// Makes the parent folders, replaces the content and returns the path, so that a file can be
// created where its path is needed.
QString write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray kSrt = "1\n00:00:01,000 --> 00:00:02,500\nHello\n\n2\n00:00:03,000 --> "
                        "00:00:04,000\nWorld\n\n";

} // namespace

// The subtitle panel: SRT files converted by quillet (the real one), its failures shown, and the
// subtitle editor's versions against its update record.
class TestSubtitlePanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // The PATH found at the start; cleanup() puts it back after each test.
    QByteArray m_path;
    // What the next dialog answers; to be set before the click that opens it.
    QStringList m_answer;
    QStringList m_asked;             // the suggested paths of the dialogs
    QList<ToolsWindow::Ask> m_kinds; // and what each asked for

    std::unique_ptr<ToolsWindow> window(TheToolsControl& tools)
    {
        auto made = std::make_unique<ToolsWindow>(tools);
        // The answer is given inside the call, so the choice is already made when the dialog would
        // have opened. The lambda holds this test object, which outlives the windows made in its
        // tests.
        made->setChooser([this](ToolsWindow::Ask kind, const QString&, const QString& start,
                                std::function<void(const QStringList&)> done) {
            m_asked << start;
            m_kinds << kind;
            done(m_answer);
        });
        return made;
    }
    // Chooses the SRT file and converts it into `output`; true when quillet ran to its end.
    bool convert(ToolsWindow& w, const QString& srt, const QString& output)
    {
        m_answer = {srt};
        w.panels().chooseSubFile->click();
        QSignalSpy finished(&w.subtitles(), &SubtitleControl::conversionFinished);
        m_answer = {output};
        w.panels().convertSub->click();
        // A refused conversion is over when click() returns, so there is no signal to wait for.
        // True tells only that quillet ended, not that it succeeded: failedConversionIsShown()
        // gets true as well.
        return w.subtitles().isConverting() ? finished.wait(10000) : false;
    }
    // A folder served as the update server, holding the editor's record.
    void announce(const QByteArray& record)
    {
        const QString server = m_home->filePath("server");
        write(server + "/updates/vlmcheck.xml", record);
        // A file URL lets the record be read without a network.
        Settings::setString(SettingsKeys::updateServer, QUrl::fromLocalFile(server).toString());
    }
    void installEditor(const QByteArray& version)
    {
        const QString bin = m_home->filePath("bin");
        // The version becomes the format text of printf: a backslash and n in it are written as a
        // line break, and it must hold no percent sign or single quote.
        write(bin + "/velmora", "#!/bin/sh\nprintf '" + version + "'\n");
        QFile::setPermissions(bin + "/velmora",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", bin.toUtf8() + ":/usr/bin:/bin");
    }

private slots:
    void initTestCase()
    {
        m_path = qgetenv("PATH");
        // The real converter of the build tree.
        qunsetenv("TEVANOR_RESOURCES");
    }
    void init()
    {
        Localizer::instance().setLanguage("en");
        m_home = std::make_unique<TestHome>();
        QVERIFY(TaskStore::createFolders());
        m_answer.clear();
        m_asked.clear();
        // The home's bin folder comes first, so an editor written there by installEditor() is
        // found before one of the system.
        qputenv("PATH", m_home->filePath("bin").toUtf8() + ":/usr/bin:/bin");
    }
    void cleanup()
    {
        qputenv("PATH", m_path);
        m_home.reset();
    }

    void convertsBesideTheSrtFile()
    {
        TheToolsControl tools;
        auto w = window(tools);
        w->showPanel(ToolsWindow::Subtitles);
        const QString srt = write(m_home->filePath("Movies/film.srt"), kSrt);
        QCOMPARE(w->panels().subFormat->currentText(), ".sub");
        const QString output = m_home->filePath("Movies/film.sub");
        QVERIFY(convert(*w, srt, output));
        // Saved under a title of its own, not the joined file's.
        QCOMPARE(m_kinds.last(), ToolsWindow::Ask::SaveSubtitles);
        // m_asked holds the path suggested, not the one answered: the name of the SRT file with
        // the ending of the chosen format, in the same folder.
        QCOMPARE(m_asked.last(), output);
        QCOMPARE(Settings::string(SettingsKeys::subChoice), srt);
        // Times become frames at 25 per second: 1.000 s gives 25, 2.500 s gives 62.5 and is
        // written as 62, 3 s gives 75 and 4 s gives 100.
        QCOMPARE(contents(output), QByteArray("{25}{62}Hello\n{75}{100}World\n"));
        // Readable by others as any file the user makes, not only by its owner.
        const mode_t mask = ::umask(022);
        ::umask(mask);
        // umask() can be read only by setting it, hence the pair of calls above. With a mask of
        // 022, 022 & 044 is 0 and both group and others must be able to read; with 077 neither
        // may.
        QCOMPARE(QFileInfo(output).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 (mask & 044) ? QFile::Permissions() : (QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(w->panels().subResult->text().contains("2 subtitles processed."));
        QVERIFY(!w->panels().subResult->text().contains("QUILLET"));
        // The SRT file is forgotten: converting again only beeps.
        QCOMPARE(w->panels().subtField->text(), tr_key("TheToolsControl2"));
        RecordingDesktop desktop;
        w->panels().convertSub->click();
        QCOMPARE(desktop.calls, QStringList{"beep"});
        // The SRT file and the result. Hidden files are counted too, so a temporary file left
        // behind would show.
        QCOMPARE(QDir(m_home->filePath("Movies")).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // quillet's refusal is shown with its status and its own words; nothing is left under the
    // chosen name, and a file already there stays whole.
    void failedConversionIsShown()
    {
        TheToolsControl tools;
        auto w = window(tools);
        w->showPanel(ToolsWindow::Subtitles);
        const QString srt = write(m_home->filePath("Movies/broken.srt"), "not\nsubtitles\n");
        const QString output = write(m_home->filePath("Movies/broken.sub"), "earlier");
        QVERIFY(convert(*w, srt, output));
        QVERIFY(w->lastAlert());
        QCOMPARE(w->lastAlert()->objectName(), "subtitlesNotConverted");
        QVERIFY(w->lastAlert()->text().contains("status 1"));
        QCOMPARE(w->lastAlert()->informativeText(), "Syntax error at subtitle 1.");
        QCOMPARE(contents(output), QByteArray("earlier"));
        QCOMPARE(QDir(m_home->filePath("Movies")).entryList(QDir::Files | QDir::Hidden).size(), 2);
        // A failed run has to give the button back, or no further conversion could be started from
        // the panel.
        QVERIFY(w->panels().convertSub->isEnabled());
    }

    void outputMayNotBeTheSrtFile_data()
    {
        QTest::addColumn<QString>("output");
        // One file under three names. Comparing the texts would catch only the first; the third
        // needs the link to be followed on disk.
        QTest::newRow("same path") << "Movies/film.srt";
        QTest::newRow("through a dot") << "Movies/./film.srt";
        QTest::newRow("through a link") << "link/film.srt";
    }
    void outputMayNotBeTheSrtFile()
    {
        QFETCH(QString, output);
        TheToolsControl tools;
        auto w = window(tools);
        w->showPanel(ToolsWindow::Subtitles);
        const QString srt = write(m_home->filePath("Movies/film.srt"), kSrt);
        QVERIFY(QFile::link(m_home->filePath("Movies"), m_home->filePath("link")));
        // False because nothing was started; had quillet run, its output would have been meant for
        // its own input.
        QVERIFY(!convert(*w, srt, m_home->filePath(output)));
        QVERIFY(w->lastAlert());
        QCOMPARE(w->lastAlert()->objectName(), "subtitlesSameFile");
        QCOMPARE(contents(srt), kSrt);
    }

    // The editor's version against its record; the download is offered only for another text.
    // Whatever the language and the versions read after the window was sized, every button and
    // text of the panel is shown whole.
    void nothingIsClipped_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("fr") << "fr";
    }
    void nothingIsClipped()
    {
        QFETCH(QString, language);
        Localizer::instance().setLanguage(language);
        installEditor("2.10.4-rc1+git20261201.a1b2c3d4e5f6 (Debian 12, bookworm, backports)\\n");
        announce(PropertyList::toXml(
            QVariantMap{{"lastVersion", "2.11.0-beta2"}, {"link", "https://e.org/v"}}));
        TheToolsControl tools;
        auto w = window(tools);
        QSignalSpy changed(&w->subtitles(), &SubtitleControl::editorChanged);
        w->show();
        w->showPanel(ToolsWindow::Subtitles);
        QVERIFY(waitUntil([&] { return changed.size() >= 2; }, 5000));
        QTest::qWait(50);
        QWidget* panel = w->panels().vlmBox->parentWidget();
        for (QWidget* shown : panel->findChildren<QWidget*>()) {
            auto* button = qobject_cast<QPushButton*>(shown);
            auto* label = qobject_cast<QLabel*>(shown);
            if ((!button && !label) || !shown->isVisible() || (label && label->wordWrap()))
                continue;
            QVERIFY2(shown->width() >= shown->sizeHint().width(),
                     qPrintable(QStringLiteral("%1: %2 < %3")
                                    .arg(shown->objectName())
                                    .arg(shown->width())
                                    .arg(shown->sizeHint().width())));
        }
    }

    void editorVersions_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("shownOff");
        QTest::addColumn<QString>("shownOn");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("beeped");
        const QByteArray announced =
            PropertyList::toXml(QVariantMap{{"lastVersion", "2.10"}, {"link", "https://e.org/v"}});
        QTest::newRow("same text")
            << true << PropertyList::toXml(QVariantMap{{"lastVersion", "2.1"}}) << "2.1"
            << "2.1" << false << false;
        QTest::newRow("newer") << true << announced << "2.1"
                               << "2.10" << true << false;
        QTest::newRow("not installed") << false << announced << "Not installed"
                                       << "2.10" << true << false;
        // Offline, or a record that is not one: no beep, the panel says it does not know.
        QTest::newRow("unreadable record") << true << QByteArray("<html/>") << "2.1"
                                           << "N/A" << false << false;
    }
    void editorVersions()
    {
        QFETCH(bool, installed);
        QFETCH(QByteArray, record);
        if (installed)
            installEditor("2.1\\nbuilt on Debian\\n");
        announce(record);
        RecordingDesktop desktop;
        TheToolsControl tools;
        auto w = window(tools);
        QSignalSpy changed(&w->subtitles(), &SubtitleControl::editorChanged);
        w->showPanel(ToolsWindow::Subtitles);
        // Once when the editor is looked up, once when its record is read.
        QVERIFY(waitUntil([&] { return changed.size() >= 2; }, 5000));
        QTEST(w->panels().vlmVersionoff->text(), "shownOff");
        QTEST(w->panels().vlmVersionon->text(), "shownOn");
        QTEST(w->panels().vlmDownBTN->isEnabled(), "offered");
        QTEST(desktop.calls.contains("beep"), "beeped");
        QCOMPARE(w->panels().vlmLaunch->isEnabled(), installed);
        QCOMPARE(w->panels().vlmIcon->pixmap().isNull(), !installed);

        // Shown again: the server is not asked again.
        const QString shown = w->panels().vlmVersionon->text();
        announce(record.replace("2.10", "2.11"));
        w->showPanel(ToolsWindow::Cut);
        w->showPanel(ToolsWindow::Subtitles);
        QTest::qWait(100); // the server, in this process, would answer within milliseconds
        QCOMPARE(w->panels().vlmVersionon->text(), shown);

        if (w->panels().vlmDownBTN->isEnabled()) {
            QSignalSpy download(w.get(), &ToolsWindow::updateDownloadRequested);
            w->panels().vlmDownBTN->click();
            QCOMPARE(download.size(), 1);
        }
        w->subtitles().launchEditor();
        QCOMPARE(desktop.calls.last(),
                 installed ? "start:" + m_home->filePath("bin") + "/velmora" : QString("beep"));
    }
};

QTEST_MAIN(TestSubtitlePanel)
#include "tst_SubtitlePanel.moc"
