// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frmquelvar.h"
#include "app/frmsplash.h"
#include "support/stationfile.h"
#include "support/waits.h"
#include "ui/twips.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using app::frmSplash;

namespace {

struct Splash {
    int mainShown = 0;
    QPointer<frmSplash> window;
    Splash()
    {
        window = new frmSplash([this] {
            ++mainShown;
            return true;
        });
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window)) << "the splash shown";
    }
    ~Splash() { delete window.data(); }
    bool closed() const { return window.isNull() || !window->isVisible(); }
};

/// Runs the application's event loop as the program does, `action` first; returns
/// exec()'s result, or 99 when the program was still running after `seconds`.
int runProgram(const std::function<void()>& action, int seconds = 4)
{
    QTimer::singleShot(0, action);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &watchdog, [] { QCoreApplication::exit(99); });
    watchdog.start(seconds * 1000);
    return QApplication::exec();
}

/// Runs the application's event loop as runProgram() does, until `settled` holds and the
/// work queued by then has had its turn; returns 99 then (the program still running),
/// exec()'s result when the program ended before, or 98 when `settled` did not hold
/// within `seconds`.
int runUntil(const std::function<void()>& action, const std::function<bool()>& settled, int seconds = 4)
{
    QTimer::singleShot(0, action);
    QTimer poll; // the context of everything queued here: dropped with it, never left for a later loop
    QObject::connect(&poll, &QTimer::timeout, &poll, [&poll, &settled] {
        if (!settled())
            return;
        poll.stop();
        // A quit that the settled state posted comes before this marker, as the
        // marker's own zero-time timer and posted call come after it.
        QTimer::singleShot(0, &poll, [&poll] {
            QMetaObject::invokeMethod(&poll, [] { QCoreApplication::exit(99); }, Qt::QueuedConnection);
        });
    });
    poll.start(10);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &watchdog, [] { QCoreApplication::exit(98); });
    watchdog.start(seconds * 1000);
    return QApplication::exec();
}

TEST(Splash, IsCentredFramelessWithItsTimerRunning)
{
    Splash s;
    EXPECT_EQ(s.window->size(), QSize(ui::twips(7380), ui::twips(4245)));
    EXPECT_TRUE(s.window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(s.window->windowType(), Qt::SplashScreen);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_LE((s.window->frameGeometry().center() - screen.center()).manhattanLength(), 2);
    EXPECT_TRUE(s.window->tmrTimer->isActive());
    EXPECT_EQ(s.window->tmrTimer->interval(), 1500);
    // The labels keep one right edge; the picture shows the logo at full size.
    const int right = s.window->lblProductName->geometry().right();
    EXPECT_EQ(s.window->lblPlatform->geometry().right(), right);
    EXPECT_EQ(s.window->lblVersion->geometry().right(), right);
    EXPECT_EQ(s.window->Picture1->pixmap().size(), QSize(125, 135));
    EXPECT_EQ(s.window->Picture1->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(s.window->lblProductName->focusPolicy(), Qt::NoFocus);
}

TEST(Splash, TickOpensTheMainWindowOnceAndTheProgramRunsOn)
{
    // The main window the program opens, over a station file of the test's own.
    QTemporaryDir dir;
    testsupport::makeStationFile(dir.filePath(QStringLiteral("quelvar.mdb")), {});
    int opened = 0;
    QPointer<app::frmQuelvar> main;
    QPointer<frmSplash> splash = new frmSplash([&] {
        ++opened;
        main = new app::frmQuelvar;
        main->loadDatabase(dir.filePath(QStringLiteral("quelvar.mdb")));
        main->show();
        return true;
    });
    splash->show();
    EXPECT_EQ(opened, 0); // nothing before the tick
    // Still running once the splash is gone and the main window shows: the splash's
    // closing did not end it.
    EXPECT_EQ(runUntil([&] { splash->tmrTimer_Timer(); }, [&] { return splash.isNull() && main && main->isVisible(); }),
              99);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(splash.isNull());
    ASSERT_FALSE(main.isNull());
    EXPECT_TRUE(main->isVisible());
    // Its closing is the end of the program.
    EXPECT_EQ(runProgram([&] { main->close(); }), 0);
}

TEST(Splash, RealTimerFiresAfterItsInterval)
{
    QElapsedTimer clock;
    clock.start(); // before the splash and its timer
    int ticks = 0;
    qint64 tickedAt = -1;
    QPointer<frmSplash> window = new frmSplash([&] {
        if (++ticks == 1)
            tickedAt = clock.elapsed();
        return true;
    });
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks > 0; }, 5000)) << "the tick";
    // Not before its 1500 ms (a coarse timer may come up to 5 % early).
    EXPECT_GE(tickedAt, 1400);
    // The tick comes once: the splash closes, and its timer goes with it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); })) << "the splash gone";
    EXPECT_EQ(ticks, 1);
    delete window.data();
}

/// A key and the name of its row.
struct NamedKey {
    const char* name;
    Qt::Key key;
};

class SplashCharacterKey : public testing::TestWithParam<NamedKey> {};

TEST_P(SplashCharacterKey, EndsTheProgramWithoutTheMainWindow)
{
    Splash s;
    EXPECT_EQ(runProgram([&] { QTest::keyClick(s.window->Picture1, GetParam().key); }), 0);
    EXPECT_TRUE(s.closed());
    EXPECT_EQ(s.mainShown, 0);
}

INSTANTIATE_TEST_SUITE_P(Splash, SplashCharacterKey,
                         testing::Values(NamedKey{"Space", Qt::Key_Space}, NamedKey{"Escape", Qt::Key_Escape},
                                         NamedKey{"A", Qt::Key_A}, NamedKey{"Return", Qt::Key_Return},
                                         NamedKey{"Backspace", Qt::Key_Backspace}, NamedKey{"Digit5", Qt::Key_5}),
                         [](const testing::TestParamInfo<NamedKey>& row) { return std::string(row.param.name); });

class SplashKeyWithoutCharacter : public testing::TestWithParam<NamedKey> {};

TEST_P(SplashKeyWithoutCharacter, DoesNothing)
{
    Splash s;
    QTest::keyClick(s.window->Picture1, GetParam().key);
    ASSERT_TRUE(testsupport::runQueuedWork()); // what the key queued, if anything
    EXPECT_FALSE(s.closed());
    EXPECT_TRUE(s.window->tmrTimer->isActive());
}

INSTANTIATE_TEST_SUITE_P(Splash, SplashKeyWithoutCharacter,
                         testing::Values(NamedKey{"Left", Qt::Key_Left}, NamedKey{"Down", Qt::Key_Down},
                                         NamedKey{"F1", Qt::Key_F1}, NamedKey{"F5", Qt::Key_F5},
                                         NamedKey{"Shift", Qt::Key_Shift}),
                         [](const testing::TestParamInfo<NamedKey>& row) { return std::string(row.param.name); });

TEST(Splash, OnlyAClickOnTheFrameSurfaceEndsTheProgram)
{
    Splash s;
    QTest::mouseClick(s.window->Picture1, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseClick(s.window->lblProductName, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(s.window->lblVersion, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(testsupport::runQueuedWork()); // what the clicks queued, if anything
    EXPECT_FALSE(s.closed());
    EXPECT_EQ(runProgram([&] { QTest::mouseClick(s.window->Frame1, Qt::LeftButton, {}, QPoint(ui::twips(600), ui::twips(3600))); }), 0);
    EXPECT_TRUE(s.closed());
    EXPECT_EQ(s.mainShown, 0);
}

TEST(Splash, AFailedLoadLeavesTheSplashShowing)
{
    int tries = 0;
    QPointer<frmSplash> window = new frmSplash([&] {
        ++tries;
        return false;
    });
    window->show();
    window->tmrTimer_Timer();
    ASSERT_TRUE(testsupport::runQueuedWork()); // what the tick queued, if anything
    EXPECT_EQ(tries, 1);
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->tmrTimer->isActive()); // no retry every 1500 ms
    delete window.data();
}

} // namespace
