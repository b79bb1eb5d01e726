#include "app/frmsplash.h"
#include "ui/twips.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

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
        QApplication::processEvents();
    }
    ~Splash() { delete window.data(); }
    bool closed() const { return window.isNull() || !window->isVisible(); }
};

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

TEST(Splash, TickShowsTheMainWindowOnceThenCloses)
{
    Splash s;
    EXPECT_EQ(s.mainShown, 0); // nothing before the tick
    s.window->tmrTimer_Timer();
    EXPECT_EQ(s.mainShown, 1);
    QApplication::processEvents();
    EXPECT_TRUE(s.closed());
}

TEST(Splash, RealTimerFiresAfterItsInterval)
{
    Splash s;
    QTest::qWait(1000);
    EXPECT_EQ(s.mainShown, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.mainShown == 1; }, 3000));
    QTest::qWait(1700);
    EXPECT_EQ(s.mainShown, 1); // the tick comes once
}

TEST(Splash, CharacterKeysCloseItWithoutTheMainWindow)
{
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Escape, Qt::Key_A, Qt::Key_Return, Qt::Key_Backspace, Qt::Key_5}) {
        Splash s;
        QTest::keyClick(s.window->Picture1, key);
        QApplication::processEvents();
        EXPECT_TRUE(s.closed()) << key;
        EXPECT_EQ(s.mainShown, 0) << key;
    }
}

TEST(Splash, KeysWithoutACharacterDoNothing)
{
    Splash s;
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Down, Qt::Key_F1, Qt::Key_F5, Qt::Key_Shift})
        QTest::keyClick(s.window->Picture1, key);
    QApplication::processEvents();
    EXPECT_FALSE(s.closed());
    EXPECT_TRUE(s.window->tmrTimer->isActive());
}

TEST(Splash, OnlyAClickOnTheFrameSurfaceClosesIt)
{
    Splash s;
    QTest::mouseClick(s.window->Picture1, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseClick(s.window->lblProductName, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(s.window->lblVersion, Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_FALSE(s.closed());
    QTest::mouseClick(s.window->Frame1, Qt::LeftButton, {}, QPoint(ui::twips(600), ui::twips(3600)));
    QApplication::processEvents();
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
    QApplication::processEvents();
    EXPECT_EQ(tries, 1);
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->tmrTimer->isActive()); // no retry every 1500 ms
    delete window.data();
}

} // namespace
