/*
 * Follows the way from a pointer event to a visible bubble. Enter and leave events are sent to
 * buttons by hand, an event filter on the application sees them, and the bubble delay runs on a
 * ManualClock, so a test steps through it instead of waiting. Other tests post affBubbles
 * themselves and read what BubblesControl emits, or give a text straight to BubbleWindow.
 * Language, home and clock are set before a window is made.
 */
#include "ManualClock.h"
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
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The bubble delay as a user has it, on the test's clock.
constexpr int kSecondMs = 1000;
constexpr int kHalfSecondMs = kSecondMs / 2;

} // namespace

// The help bubbles: resting on a control with help shows its bubble after the delay, with the
// texts of the help table; leaving, a sheet, or "hideBubbles" keep it away.
class TestHelpBubbles : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ManualClock> m_clock; // the bubble delay runs on it

    // Two buttons, one with a help tag and one without, plus the three objects behind the bubble.
    // Members are built in this order, and bubble takes control, so control has to stand before
    // it.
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
            // Tags go by object name, so the name is set before applyHelpTags() runs. The plain
            // button gets none and so has no help.
            encode->setObjectName("encodeButton");
            plain = new QPushButton("Plain", &window);
            column->addWidget(encode);
            column->addWidget(plain);
            applyHelpTags(&window);
            qApp->installEventFilter(&filter);
            window.show();
            window.activateWindow();
        }
        ~Window() { qApp->removeEventFilter(&filter); }
        void enter(QWidget* control)
        {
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
        m_clock = std::make_unique<ManualClock>();
        m_clock->keepWaits();
    }
    void cleanup()
    {
        m_clock.reset();
        m_home.reset();
    }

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
        // The absent row leaves the setting unwritten, which is not the same as a stored 0, though
        // both wait half a second.
        if (delaiBulle.isValid())
            Settings::setInteger(SettingsKeys::delaiBulle, delaiBulle.toInt());
        RecordingDesktop desktop;
        Window w;
        // Waits in real time for the window to become active; the manual clock takes over from
        // here.
        QTRY_VERIFY(QApplication::activeWindow());
        const qint64 entered = m_clock->steadyMs();
        w.enter(w.encode);
        QVERIFY(m_clock->runUntil([&] { return w.bubble.isVisible(); }, 3000));
        const qint64 waited = m_clock->steadyMs() - entered;
        // The bubble may come up to 49 ms late but not a millisecond early: 500 to 549 ms for the
        // default, 1000 to 1049 ms for one second.
        QVERIFY2(waited >= delayMs && waited < delayMs + 50, qPrintable(QString::number(waited)));
        QCOMPARE(w.bubble.title(), "Encode");
        QVERIFY(w.bubble.explanation().contains("queue"));
        QCOMPARE(desktop.calls, QStringList{"sound:bubbles"});

        // Leaving the control, or the window's own "hideBubbles", hides it.
        w.leave(w.encode);
        QVERIFY(!w.bubble.isVisible());
        w.enter(w.encode);
        QVERIFY(m_clock->runUntil([&] { return w.bubble.isVisible(); }, 3000));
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
        // Leaves at 200 ms of the 500, then runs 600 ms more, past the moment the bubble was due
        // and past a full delay counted from leaving.
        m_clock->advance(kHalfSecondMs * 2 / 5);
        w.leave(w.encode);
        m_clock->advance(kHalfSecondMs * 6 / 5);
        QVERIFY(!w.bubble.isVisible());
        // A control without help.
        w.enter(w.plain);
        m_clock->advance(kHalfSecondMs * 7 / 5);
        QVERIFY(!w.bubble.isVisible());
        // A sheet over the window.
        QDialog sheet(&w.window);
        // The sheet is a child of the window but stands on the stack after it, so it is destroyed
        // first and takes itself out of the parent; the other way round it would be deleted twice.
        sheet.setWindowModality(Qt::WindowModal);
        sheet.show();
        w.enter(w.encode);
        m_clock->advance(kHalfSecondMs * 7 / 5);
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
        // The bubble is placed 220 left of the posted x and at the posted y: 400 becomes 180, 315
        // stays.
        QCOMPARE(bubble.at, QPoint(180, 315));
        QVERIFY(desktop.calls.isEmpty());
        // A tag the table does not hold: empty fields.
        NotificationCenter::instance().post(NotificationNames::affBubbles,
                                            {{"x", "1"}, {"y", "1"}, {"tag", "9999"}});
        // The signal still comes for an unknown tag, with empty title and text.
        bubble = shown.last().first().value<BubblesControl::Bubble>();
        QVERIFY(bubble.title.isEmpty() && bubble.text.isEmpty());
        // Not numbers: nothing.
        NotificationCenter::instance().post(NotificationNames::affBubbles,
                                            {{"x", "left"}, {"y", "1"}, {"tag", "160"}});
        // Two signals for three posts: coordinates that are not numbers are dropped before
        // anything is shown.
        QCOMPARE(shown.size(), 2);
        // The French table.
        Localizer::instance().setLanguage("fr");
        // entry() looks the text up in the language in force at the call, so no new object is
        // needed.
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
        // The same 220 to the left, and 15 below the pointer. The pointer is 5 above the bottom
        // edge, so this lies 10 below it and the bubble has to move up.
        text.at = pointer + QPoint(-220, 15);
        bubble.showBubble(text);
        const QRect shown = bubble.frameGeometry();
        QVERIFY2(free.contains(shown), qPrintable(QString("%1,%2 %3x%4")
                                                      .arg(shown.x())
                                                      .arg(shown.y())
                                                      .arg(shown.width())
                                                      .arg(shown.height())));
        // Moving straight up could put the bubble over the pointer, so both checks are needed.
        QVERIFY(!shown.contains(pointer));
        // Mouse events pass through such a window, so a bubble that appears does not count as
        // leaving the control.
        QVERIFY(bubble.windowFlags() & Qt::WindowTransparentForInput);
    }
};

QTEST_MAIN(TestHelpBubbles)
#include "tst_HelpBubbles.moc"
