/*
 * Checks when a help bubble appears, what it says and where it lands, with real widgets and
 * hand-sent events. A nested helper builds a small window, sets an event filter on the application
 * and joins a control object to the bubble; tests send enter and leave events to its buttons and
 * watch the bubble. Others skip the pointer and post the notification or read the text table
 * directly. Language, settings and notification centre are shared by the process, so init gives
 * each test a new home and English texts.
 */
#include "TestHome.h"
#include "TestWorkers.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "services/BubblesControl.h"
#include "services/ui/BubbleWindow.h"
#include "services/ui/HelpBubbleFilter.h"
#include "services/ui/HelpTags.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A second of the bubble delay, five times shorter than a user's: the waits keep their ratios.
constexpr int kSecondMs = 200;
// 100 ms. The tests that expect no bubble wait 40, 120 or 140 ms, all fractions of this, so a
// change to kSecondMs moves them together.
constexpr int kHalfSecondMs = kSecondMs / 2;

} // namespace

// The help bubbles: resting on a control with help shows its bubble after the delay, with the
// texts of the help table; leaving, a sheet, or "hideBubbles" keep it away.
class TestHelpBubbles : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

    // Member order matters: bubble is built from control, so it must be declared after it, and it
    // is destroyed first. The two buttons are children of window, which deletes them.
    struct Window
    {
        QWidget window;
        QPushButton* encode;
        QPushButton* plain;
        HelpBubbleFilter filter;
        BubblesControl control;
        BubbleWindow bubble{control};
        Window()
        {
            auto* column = new QVBoxLayout(&window);
            encode = new QPushButton("Encode", &window);
            // The name ties the button to its help tag, as in helpTagOf("encodeButton"), so it
            // must be set before applyHelpTags runs. plain gets no name and serves as the control
            // without help.
            encode->setObjectName("encodeButton");
            plain = new QPushButton("Plain", &window);
            column->addWidget(encode);
            column->addWidget(plain);
            applyHelpTags(&window);
            filter.setSecondMs(kSecondMs);
            qApp->installEventFilter(&filter);
            window.show();
            window.activateWindow();
        }
        ~Window() { qApp->removeEventFilter(&filter); }
        void enter(QWidget* control)
        {
            // The event goes straight to the widget and is handled before sendEvent returns; the
            // real pointer does not move.
            QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(control, &event);
        }
        void leave(QWidget* control)
        {
            QEvent event(QEvent::Leave);
            QApplication::sendEvent(control, &event);
        }
    };

private slots:
    void init()
    {
        Localizer::instance().setLanguage("en");
        m_home = std::make_unique<TestHome>();
    }
    void cleanup() { m_home.reset(); }

    void bubbleComesAfterTheDelay_data()
    {
        QTest::addColumn<QVariant>("delaiBulle");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("absent: half a second") << QVariant() << kHalfSecondMs;
        QTest::newRow("0: half a second") << QVariant(0) << kHalfSecondMs;
        QTest::newRow("1 second") << QVariant(1) << kSecondMs;
    }
    void bubbleComesAfterTheDelay()
    {
        QFETCH(QVariant, delaiBulle);
        QFETCH(int, delayMs);
        // An invalid variant leaves the setting unwritten, which keeps "absent" apart from a
        // stored 0, though both expect 100 ms.
        if (delaiBulle.isValid())
            Settings::setInteger(SettingsKeys::delaiBulle, delaiBulle.toInt());
        RecordingDesktop desktop;
        Window w;
        // The clock starts once a window is active, so the time taken to show it does not count as
        // delay.
        QTRY_VERIFY(QApplication::activeWindow());
        QElapsedTimer clock;
        clock.start();
        w.enter(w.encode);
        QTRY_VERIFY_WITH_TIMEOUT(w.bubble.isVisible(), 3000);
        // For a delay of 200 ms the accepted span is 185 to 899 ms: 200 * 95 / 100 - 5 at the low
        // end, below 200 + 700 at the high end.
        const qint64 waited = clock.elapsed();
        // Timers may fire up to 5 % early.
        QVERIFY2(waited >= delayMs * 95 / 100 - 5 && waited < delayMs + 700,
                 qPrintable(QString::number(waited)));
        QCOMPARE(w.bubble.title(), "Encode");
        QVERIFY(w.bubble.explanation().contains("queue"));
        QCOMPARE(desktop.calls, QStringList{"sound:bubbles"});

        // Leaving the control, or the window's own "hideBubbles", hides it.
        w.leave(w.encode);
        // No wait here: the bubble must be hidden by the time the leave event has been handled.
        QVERIFY(!w.bubble.isVisible());
        w.enter(w.encode);
        QTRY_VERIFY_WITH_TIMEOUT(w.bubble.isVisible(), 3000);
        NotificationCenter::instance().post(NotificationNames::hideBubbles);
        QVERIFY(!w.bubble.isVisible());
    }

    void noBubbleWhenItShouldNotCome()
    {
        RecordingDesktop desktop;
        Window w;
        QTRY_VERIFY(QApplication::activeWindow());
        // Left before the delay.
        w.enter(w.encode);
        // 40 ms of rest, then 120 ms more after leaving. The 160 ms in all exceed the 100 ms
        // delay, so a timer left running would have shown the bubble.
        QTest::qWait(kHalfSecondMs * 2 / 5);
        w.leave(w.encode);
        QTest::qWait(kHalfSecondMs * 6 / 5);
        QVERIFY(!w.bubble.isVisible());
        // A control without help.
        w.enter(w.plain);
        QTest::qWait(kHalfSecondMs * 7 / 5);
        QVERIFY(!w.bubble.isVisible());
        // A sheet over the window.
        QDialog sheet(&w.window);
        sheet.setWindowModality(Qt::WindowModal);
        sheet.show();
        w.enter(w.encode);
        QTest::qWait(kHalfSecondMs * 7 / 5);
        QVERIFY(!w.bubble.isVisible());
        sheet.hide();
        QVERIFY(desktop.calls.isEmpty());
    }

    void tableEntries()
    {
        Settings::setInteger(SettingsKeys::soundBulle, 1); // silent
        RecordingDesktop desktop;
        BubblesControl control;
        QSignalSpy shown(&control, &BubblesControl::showRequested);
        NotificationCenter::instance().post(NotificationNames::affBubbles,
                                            {{"x", "400.000000"},
                                             {"y", "315.000000"},
                                             {"tag", QString::number(helpTagOf("encodeButton"))}});
        auto bubble = shown.last().first().value<BubblesControl::Bubble>();
        QCOMPARE(bubble.title, "Encode");
        // x is shifted 220 to the left, from 400 to 180, while y is kept.
        QCOMPARE(bubble.at, QPoint(180, 315));
        QVERIFY(desktop.calls.isEmpty());
        // A tag the table does not hold: empty fields.
        NotificationCenter::instance().post(NotificationNames::affBubbles,
                                            {{"x", "1"}, {"y", "1"}, {"tag", "9999"}});
        bubble = shown.last().first().value<BubblesControl::Bubble>();
        QVERIFY(bubble.title.isEmpty() && bubble.text.isEmpty());
        // Not numbers: nothing.
        NotificationCenter::instance().post(NotificationNames::affBubbles,
                                            {{"x", "left"}, {"y", "1"}, {"tag", "160"}});
        // Still two: the known and the unknown tag each asked for a bubble, the bad x did not.
        QCOMPARE(shown.size(), 2);
        // The French table.
        Localizer::instance().setLanguage("fr");
        QCOMPARE(BubblesControl::entry(helpTagOf("encodeButton")).title, "Encoder");
        Localizer::instance().setLanguage("en");
    }

    // Every tagged control has texts in both languages.
    void everyTagHasItsTexts()
    {
        for (const char* language : {"en", "fr"}) {
            Localizer::instance().setLanguage(language);
            for (int tag : helpTags()) {
                const auto bubble = BubblesControl::entry(tag);
                QVERIFY2(!bubble.title.isEmpty() && !bubble.text.isEmpty(),
                         qPrintable(QString("%1 %2").arg(language).arg(tag)));
            }
        }
        Localizer::instance().setLanguage("en");
    }

    // Near the screen's edges the bubble stays on the screen and off the pointer.
    void bubbleStaysOnScreen()
    {
        BubblesControl control;
        BubbleWindow bubble(control);
        const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint pointer = free.bottomRight() - QPoint(5, 5);
        BubblesControl::Bubble text = BubblesControl::entry(helpTagOf("encodeButton"));
        // With the pointer 5 pixels inside the corner, 15 lower is 10 pixels below the last free
        // row, so showBubble has to move the bubble to keep it on the screen.
        text.at = pointer + QPoint(-220, 15);
        bubble.showBubble(text);
        const QRect shown = bubble.frameGeometry();
        QVERIFY2(free.contains(shown), qPrintable(QString("%1,%2 %3x%4")
                                                      .arg(shown.x())
                                                      .arg(shown.y())
                                                      .arg(shown.width())
                                                      .arg(shown.height())));
        QVERIFY(!shown.contains(pointer));
        // A window transparent for input lets mouse events through to what lies beneath, so the
        // bubble cannot take the pointer from the control it explains.
        QVERIFY(bubble.windowFlags() & Qt::WindowTransparentForInput);
    }
};

QTEST_MAIN(TestHelpBubbles)
#include "tst_HelpBubbles.moc"
