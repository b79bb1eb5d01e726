// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/frmabout.h"
#include "about/memoryregistry.h"
#include "fakesysinfohost.h"
#include "support/qtprint.h"
#include "ui/twips.h"

#include <QApplication>
#include <QColor>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#ifdef QUELVAR_HAVE_XCB
#include <xcb/xcb.h>

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#endif

using namespace Qt::StringLiterals;
using about::frmAbout;

// A failed comparison shows a colour by its name (the other Qt values: support/qtprint.h).
QT_BEGIN_NAMESPACE
inline void PrintTo(const QColor& color, std::ostream* out) { *out << color.name(QColor::HexArgb).toStdString(); }
QT_END_NAMESPACE

namespace {

constexpr char kUnavailable[] = "System Information Is Unavailable At This Time";

// Closes the shared window, if any, and runs its deferred delete.
bool unloadShared()
{
    // close() leaves the deletion to a deferred event. No event loop runs between tests, so that
    // event is sent by hand below; without it shared() would still give the old window.
    if (frmAbout* window = frmAbout::shared())
        window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return frmAbout::shared() == nullptr;
}

// Gives null both when there is no window and when it never became active, so callers need a
// single assertion before they look at the focus.
frmAbout* showSharedAndWait()
{
    frmAbout::showShared();
    frmAbout* window = frmAbout::shared();
    if (window && !QTest::qWaitForWindowActive(window))
        return nullptr;
    return window;
}

// The name of the widget that has the focus, for the failure message.
std::string focused()
{
    QWidget* widget = QApplication::focusWidget();
    return widget ? widget->objectName().toStdString() : std::string("(nothing)");
}

// Every test starts with no About window loaded and leaves none behind.
class FrmAbout : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a window left by one test does not reach the next.
    void TearDown() override { EXPECT_TRUE(unloadShared()) << "the shared About window is still loaded"; }
};

TEST_F(FrmAbout, ShowingTwiceKeepsOneWindow)
{
    frmAbout* first = showSharedAndWait();
    ASSERT_TRUE(first) << "the About window did not become active";
    EXPECT_TRUE(first->isVisible());
    // Without a parent, it is not closed or deleted along with another window.
    EXPECT_FALSE(first->parentWidget());
    EXPECT_FALSE(first->isModal());
    frmAbout::showShared();
    EXPECT_EQ(frmAbout::shared(), first);

    int windows = 0;
    // shared() can give only one window, so a second one would go unseen there; the top-level
    // widgets are counted instead. Each match adds 1 to the sum.
    for (QWidget* widget : QApplication::topLevelWidgets())
        windows += qobject_cast<frmAbout*>(widget) != nullptr && widget->isVisible();
    EXPECT_EQ(windows, 1);
}

// "OK" is the default and the cancel button; the close box closes without it.
enum class Closing { OkButton, Enter, Esc, CloseBox };

// One way to close the window, with the number of clicks cmdOK must report for it. The name also
// becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct ClosingCase {
    const char* name;
    Closing how;
    int okClicks;
};

const ClosingCase kClosings[] = {
    {"OK", Closing::OkButton, 1},
    {"Enter", Closing::Enter, 1},
    {"Esc", Closing::Esc, 1},
    {"CloseBox", Closing::CloseBox, 0},
};

// A failing row names itself.
void PrintTo(const ClosingCase& row, std::ostream* out) { *out << row.name; }

class FrmAboutClosing : public FrmAbout, public ::testing::WithParamInterface<ClosingCase> {};

TEST_P(FrmAboutClosing, UnloadsAndTheNextShowLoadsAfresh)
{
    const ClosingCase& c = GetParam();
    // A QPointer turns null when its object is deleted, which is how the end of the window is seen
    // below.
    QPointer<frmAbout> window = showSharedAndWait();
    ASSERT_TRUE(window) << "the About window did not become active";
    EXPECT_EQ(QApplication::focusWidget(), window->cmdOK) << "the focus is on " << focused();
    // Set up before the closing action, as a spy records only what is emitted after it is made.
    QSignalSpy clicks(window->cmdOK, &QPushButton::clicked);

    // Moving the focus away first shows that the next opening starts afresh.
    window->picIcon->setFocus();
    switch (c.how) {
    case Closing::OkButton:
        QTest::mouseClick(window->cmdOK, Qt::LeftButton);
        break;
    case Closing::Enter:
        // The key is sent to picIcon, not to the button, so a click can come only from cmdOK being
        // the window's default. Esc below tests the cancel button in the same way.
        QTest::keyClick(window->picIcon, Qt::Key_Return);
        break;
    case Closing::Esc:
        QTest::keyClick(window->picIcon, Qt::Key_Escape);
        break;
    case Closing::CloseBox:
        // What the window system delivers for the close box.
        ASSERT_TRUE(window->windowHandle()->close());
        break;
    }
    // Read while the window may still be waiting for its deletion: close() and the click are done
    // by now, the deferred delete comes with the wait below.
    EXPECT_EQ(clicks.count(), c.okClicks);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); })) << "the closed window was not deleted";
    EXPECT_FALSE(frmAbout::shared());

    frmAbout* again = showSharedAndWait();
    ASSERT_TRUE(again) << "the About window shown again did not become active";
    // The focus was moved to picIcon before closing, so a window that was merely hidden and shown
    // again could have it there still.
    EXPECT_EQ(QApplication::focusWidget(), again->cmdOK) << "the focus is on " << focused();
}

INSTANTIATE_TEST_SUITE_P(Ways, FrmAboutClosing, ::testing::ValuesIn(kClosings),
                         [](const ::testing::TestParamInfo<ClosingCase>& row) { return std::string(row.param.name); });

TEST_F(FrmAbout, WindowHasItsTitleFrameAndPlace)
{
    frmAbout* window = showSharedAndWait();
    ASSERT_TRUE(window) << "the About window did not become active";
    EXPECT_EQ(window->windowTitle(), u"Sobre Quelvar"_s);
    EXPECT_EQ(window->geometry(), ui::twipsRect(2340, 1935, 5730, 3555));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(window->minimumSize(), window->size());
    EXPECT_EQ(window->maximumSize(), window->size());
    const Qt::WindowFlags flags = window->windowFlags();
    // The window type is a value of several bits, not a single flag: Qt::Dialog includes the bit
    // of Qt::Window. It is therefore masked out and compared whole.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_TRUE(window->cmdOK->isDefault());
}

// Where a control must be, in twips. With sizedToText, only the top-left corner of the rectangle
// is used and its width and height are not compared.
struct Place {
    const char* name;
    QRect twips;
    bool sizedToText;
};

const Place kPlaces[] = {
    {"picIcon", QRect(270, 240, 510, 510), false},
    {"lblTitle", QRect(1050, 240, 3885, 480), false},
    {"lblDescription", QRect(1035, 990, 3885, 1410), false},
    {"cmdOK", QRect(4245, 2625, 1260, 345), false},
    {"cmdSysInfo", QRect(4260, 3075, 1245, 345), false},
    {"Label4", QRect(2280, 3240, 1575, 195), true},
};

// A failing row names itself.
void PrintTo(const Place& row, std::ostream* out) { *out << row.name; }

class FrmAboutControl : public FrmAbout, public ::testing::WithParamInterface<Place> {};

TEST_P(FrmAboutControl, SitsAtItsPlace)
{
    const Place& place = GetParam();
    // A window of the test's own, never shown: shared() does not come into it, and geometry can be
    // read without waiting for the window system.
    frmAbout window;
    // Looked up by object name, so the names in kPlaces must be the controls' object names.
    auto* control = window.findChild<QWidget*>(QString::fromLatin1(place.name));
    ASSERT_TRUE(control) << "no control named " << place.name;
    const QRect& twips = place.twips;
    const QRect expected = ui::twipsRect(twips.x(), twips.y(), twips.width(), twips.height());
    if (place.sizedToText) {
        // Placed by its top-left corner; its size follows its text.
        EXPECT_EQ(control->pos(), expected.topLeft());
        auto* label = qobject_cast<QLabel*>(control);
        ASSERT_TRUE(label) << place.name << " is not a label";
        // The size depends on the font in use, so it is compared with what the label itself asks
        // for.
        EXPECT_EQ(control->size(), label->sizeHint());
    } else {
        EXPECT_EQ(control->geometry(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Controls, FrmAboutControl, ::testing::ValuesIn(kPlaces),
                         [](const ::testing::TestParamInfo<Place>& row) { return std::string(row.param.name); });

TEST_F(FrmAbout, SeparatorIsGreyAboveWhite)
{
    frmAbout window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << "the window was not exposed";
    const QImage shot = window.grab().toImage();
    // The picture is in device pixels, the geometry in logical ones, so each coordinate is
    // multiplied by this ratio. At a ratio of 2, logical row 10 begins at picture row 20.
    const int dpr = qRound(shot.devicePixelRatio());
    // A column well inside both lines, which run from 90 or 105 to 5654 twips.
    const int x = ui::twips(2000);
    const int y = ui::twips(2445);
    // The width is the difference of two converted ends, not a converted difference: rounding
    // could make the two differ by a pixel.
    EXPECT_EQ(window.Line1[1]->geometry(), QRect(ui::twips(90), y, ui::twips(5654) - ui::twips(90), 1));
    // Directly under the grey row and two pixels high, so it covers rows y + 1 and y + 2. The four
    // samples below check grey at y, white at those two, and something else at y + 3.
    EXPECT_EQ(window.Line1[0]->geometry(), QRect(ui::twips(105), y + 1, ui::twips(5654) - ui::twips(105), 2));
    EXPECT_EQ(QColor(shot.pixel(x * dpr, y * dpr)), QColor(128, 128, 128));
    EXPECT_EQ(QColor(shot.pixel(x * dpr, (y + 1) * dpr)), QColor(255, 255, 255));
    EXPECT_EQ(QColor(shot.pixel(x * dpr, (y + 2) * dpr)), QColor(255, 255, 255));
    EXPECT_NE(QColor(shot.pixel(x * dpr, (y + 3) * dpr)), QColor(255, 255, 255));
}

TEST_F(FrmAbout, DescriptionPiecesEachBeginALineThatFits)
{
    frmAbout window;
    const QStringList lines = window.lblDescription->text().split(u'\n');
    // Asserted, not just expected: the lines are indexed up to 5 below.
    ASSERT_EQ(lines.size(), 6) << window.lblDescription->text().toStdString();
    EXPECT_EQ(lines[0], u"Quelvar das Vazões Extremas."_s);
    EXPECT_EQ(lines[1], u"Desenvolvido para:"_s);
    // The prefix is 11 characters long, so a size above 11 means that something follows it. The
    // telephone line is tested likewise, with 10.
    EXPECT_TRUE(lines[2].startsWith(u"Vantoril - "_s) && lines[2].size() > 11) << lines[2].toStdString();
    // A single quotation mark both starts and ends its line; a size above 2 asks for text between
    // two of them.
    EXPECT_TRUE(lines[3].size() > 2 && lines[3].startsWith(u'"') && lines[3].endsWith(u'"'))
        << lines[3].toStdString();
    EXPECT_EQ(lines[4], u"Suporte:"_s);
    EXPECT_TRUE(lines[5].startsWith(u"Telefone: "_s) && lines[5].size() > 10) << lines[5].toStdString();

    // No piece wraps and all six lines show within the label.
    const QFontMetrics metrics = window.lblDescription->fontMetrics();
    // Measures each piece on one line: if none is wider than the label, none needs to wrap.
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), window.lblDescription->width()) << line.toStdString();
    // The label's own height for its width takes in its wrapping and margins, which the widths
    // alone do not show.
    EXPECT_LE(window.lblDescription->heightForWidth(window.lblDescription->width()),
              window.lblDescription->height());
}

TEST_F(FrmAbout, TextsUseTheDefaultDialogFont)
{
    frmAbout window;
    // Qt sets this attribute on a widget that is given a font of its own, so its absence on the
    // window and on every child shows that the font is inherited.
    EXPECT_FALSE(window.testAttribute(Qt::WA_SetFont));
    for (QWidget* child : window.findChildren<QWidget*>())
        EXPECT_FALSE(child->testAttribute(Qt::WA_SetFont)) << child->objectName().toStdString();
    EXPECT_EQ(window.lblTitle->text(), u"Quelvar"_s);
    EXPECT_EQ(window.lblVersion->text(), u"Versão 1.0"_s);
    EXPECT_EQ(window.lblDisclaimer->text(), u"Projeto e programação por:"_s);
    EXPECT_EQ(window.cmdOK->text(), u"OK"_s);
    // The ampersand makes S the access key, which SysInfoLeavesTheWindowOpen presses with Alt.
    EXPECT_EQ(window.cmdSysInfo->text(), u"&System Info..."_s);
    // Only the ending is fixed here; the part before the domain may change without breaking the
    // test.
    EXPECT_TRUE(window.Label2->text().endsWith(u"@example.org"_s)) << window.Label2->text().toStdString();
    EXPECT_TRUE(window.Label4->text().endsWith(u"@example.org"_s)) << window.Label4->text().toStdString();
}

TEST_F(FrmAbout, TabGoesThroughOkIconAndSysInfo)
{
    frmAbout* window = showSharedAndWait();
    ASSERT_TRUE(window) << "the About window did not become active";
    // Each step is asserted because the next key goes to whichever widget has the focus, and with
    // none there would be a null pointer to send it to.
    ASSERT_EQ(QApplication::focusWidget(), window->cmdOK) << "the focus is on " << focused();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), window->picIcon) << "the focus is on " << focused();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), window->cmdSysInfo) << "the focus is on " << focused();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The third Tab wraps round to the start, so no other control takes part in the chain.
    EXPECT_EQ(QApplication::focusWidget(), window->cmdOK) << "the focus is on " << focused();
}

TEST_F(FrmAbout, SysInfoLeavesTheWindowOpen)
{
    auto registry = std::make_unique<about::MemoryRegistry>();
    // Plain pointers are taken before the moves below, since a moved unique_ptr is empty. They are
    // used only while the window lives.
    auto* memory = registry.get();
    auto host = std::make_unique<FakeSysInfoHost>();
    FakeSysInfoHost* fake = host.get();
    frmAbout window(std::move(registry), std::move(host));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << "the window did not become active";

    // Nothing to start: the message, and the window stays.
    QTest::mouseClick(window.cmdSysInfo, Qt::LeftButton);
    // The registry is still empty and the fake host knows no file or program, so the click can
    // only end in the message.
    EXPECT_EQ(fake->messages, std::vector<std::string>{kUnavailable});
    EXPECT_TRUE(window.isVisible());

    // A tool to start: Alt+S and, with the focus on the button, Enter press it again.
    memory->setValue(about::kLocalMachine, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", about::kTypeSz,
                     std::string("/usr/bin/hardinfo\0", 18));
    // The fake writes down every start but throws for a program not listed here.
    fake->programs = {"/usr/bin/hardinfo"};
    // Through the window system, where access keys are resolved.
    QTest::keyClick(window.windowHandle(), Qt::Key_S, Qt::AltModifier);
    // An access key clicks the button after a short press.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake->starts.empty(); })) << "Alt+S started nothing";
    // The stored value has 18 bytes, 17 characters and a closing zero. A std::string comparison
    // counts that zero, so this also checks that the path is started without it.
    EXPECT_EQ(fake->starts, std::vector<std::string>{"/usr/bin/hardinfo"});
    window.cmdSysInfo->setFocus();
    QTest::keyClick(window.cmdSysInfo, Qt::Key_Return);
    EXPECT_EQ(fake->starts, (std::vector<std::string>{"/usr/bin/hardinfo", "/usr/bin/hardinfo"}));
    // Still the one message from the first click: neither start led to another.
    EXPECT_EQ(fake->messages, std::vector<std::string>{kUnavailable});
    EXPECT_TRUE(window.isVisible());
}

// Run on its own under an X server of its own (about_window_x11); skipped elsewhere.
TEST_F(FrmAbout, X11HintsKeepItOffTheTaskbar)
{
#ifdef QUELVAR_HAVE_XCB
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Tested in this order, so that the connection is not asked of a null interface on another
    // platform.
    if (QGuiApplication::platformName() != u"xcb"_s || !x11 || !x11->connection())
        GTEST_SKIP() << "needs an X server (run as about_window_x11)";
    xcb_connection_t* c = x11->connection();
    auto atom = [c](const char* name) {
        // The 0 asks for the atom to be made if the server does not know it. The reply is
        // allocated by xcb and must be freed by the caller.
        auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply->atom;
        std::free(reply);
        return a;
    };
    auto atoms = [c](xcb_window_t window, xcb_atom_t property) {
        // The length is counted in units of four bytes, so up to 64 atoms are read; the first 0
        // leaves the property in place.
        auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_ATOM, 0, 64),
                                             nullptr);
        QList<xcb_atom_t> list;
        // A property that is not set comes back with format 0, and the list stays empty.
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            // The length is in bytes and an atom takes four: 8 bytes make 2 atoms. They are copied
            // into the list before the reply is freed.
            list = QList<xcb_atom_t>(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return list;
    };

    frmAbout::showShared();
    frmAbout* window = frmAbout::shared();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << "the About window was not exposed";
    const auto id = static_cast<xcb_window_t>(window->winId());

    EXPECT_TRUE(atoms(id, atom("_NET_WM_STATE")).contains(atom("_NET_WM_STATE_SKIP_TASKBAR")));
    const QList<xcb_atom_t> types = atoms(id, atom("_NET_WM_WINDOW_TYPE"));
    // first() must not be called on an empty list, hence the assertion.
    ASSERT_FALSE(types.isEmpty()) << "no _NET_WM_WINDOW_TYPE";
    // The types are listed in order of preference, so the dialog type has to be the first.
    EXPECT_EQ(types.first(), atom("_NET_WM_WINDOW_TYPE_DIALOG"));

    // With no window manager, the client area lands where it was put.
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    ASSERT_TRUE(geometry) << "the X server gave no geometry";
    const QRect placed(geometry->x, geometry->y, geometry->width, geometry->height);
    std::free(geometry);
    EXPECT_EQ(placed, ui::twipsRect(2340, 1935, 5730, 3555));

    // Shown again after a close, the state is set again.
    window->close();
    ASSERT_TRUE(unloadShared()) << "the closed window was not deleted";
    frmAbout::showShared();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmAbout::shared())) << "the About window shown again was not exposed";
    // The id is asked for again: this is a new window, and the old id went with the deleted one.
    EXPECT_TRUE(atoms(static_cast<xcb_window_t>(frmAbout::shared()->winId()), atom("_NET_WM_STATE"))
                    .contains(atom("_NET_WM_STATE_SKIP_TASKBAR")));
#else
    GTEST_SKIP() << "built without xcb";
#endif
}

// Runs the application's event loop, which ends when the About window closes.
TEST_F(FrmAbout, ClosingTheMainWindowLeavesItOpen)
{
    // The loop below ends by this setting alone, so the test stops here if it is off.
    ASSERT_TRUE(QApplication::quitOnLastWindowClosed());
    QMainWindow main;
    main.setWindowTitle(u"Quelvar das Vazões Extremas"_s);
    main.show();
    frmAbout::showShared();
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);

    bool openAfterMainClosed = false;
    bool hung = false;
    // A zero timer fires only once exec() runs. The second one, started after the main window is
    // closed, lets the loop handle that closing before the About window is looked at.
    QTimer::singleShot(0, &main, [&] {
        main.close();
        QTimer::singleShot(0, qApp, [&] {
            // Noted before the click, which closes the window and so ends the loop.
            openAfterMainClosed = frmAbout::shared() && frmAbout::shared()->isVisible();
            if (frmAbout* window = frmAbout::shared())
                window->cmdOK->click();
        });
    });
    // Only against a hang: the loop is expected to end when the About window closes.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &guard, [&] {
        // Tells the guard's own quit from the expected end, as exec() returns in both cases.
        hung = true;
        QCoreApplication::quit();
    });
    // Thirty seconds.
    guard.start(30000);
    QApplication::exec();

    EXPECT_FALSE(hung) << "the event loop did not end when the About window closed";
    EXPECT_TRUE(openAfterMainClosed) << "the About window closed with the main window";
    // Exactly one signal: closing the main window must not count as the last closing while the
    // About window is open.
    EXPECT_EQ(lastClosed.count(), 1);
}

} // namespace
