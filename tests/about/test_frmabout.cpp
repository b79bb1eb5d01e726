/*
 * Exercises the About window the way a user meets it: opened, clicked, typed at, closed and opened
 * again. Some tests go through frmAbout::showShared() and frmAbout::shared(); others, such as
 * those of the controls' places and texts, build a frmAbout of their own on the stack. The shared
 * window is state that outlives a test function, so cleanup() closes it after each one, whether
 * the test passed or not. The X11 test needs an xcb build and a running X server and is skipped
 * otherwise.
 */
#include "about/frmabout.h"
#include "about/memoryregistry.h"
#include "fakesysinfohost.h"
#include "ui/twips.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#ifdef QUELVAR_HAVE_XCB
#include <xcb/xcb.h>

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#endif

using namespace Qt::StringLiterals;
using about::frmAbout;

namespace {

// Closes the shared window, if any, and waits until it is gone.
bool unloadShared()
{
    if (frmAbout* window = frmAbout::shared())
        window->close();
    // A closed window is deleted by a posted event, not inside close(). Sending those events here
    // for all receivers makes the deletion happen now, without waiting for an event loop to get to
    // it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return frmAbout::shared() == nullptr;
}

// Focus checks need an active window, since QApplication::focusWidget() is null without one. Null
// is also returned when the window exists but does not become active in time; it then stays loaded
// until cleanup() closes it.
frmAbout* showSharedAndWait()
{
    frmAbout::showShared();
    frmAbout* window = frmAbout::shared();
    if (window && !QTest::qWaitForWindowActive(window))
        return nullptr;
    return window;
}

} // namespace

// Qt Test runs the private slots in the order they are declared here. A slot ending in _data is
// not a test itself: it supplies the rows for the slot of the same name without that ending.
class FrmAboutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test recognises this name and calls it after each test function, and after each row of a
    // data-driven one.
    void cleanup();
    void showingTwiceKeepsOneWindow();
    void closingUnloadsAndTheNextShowLoadsAfresh_data();
    void closingUnloadsAndTheNextShowLoadsAfresh();
    void windowHasItsTitleFrameAndPlace();
    void controlsSitAtTheirPlaces_data();
    void controlsSitAtTheirPlaces();
    void separatorIsGreyAboveWhite();
    void descriptionPiecesEachBeginALineThatFits();
    void textsUseTheDefaultDialogFont();
    void tabGoesThroughOkIconAndSysInfo();
    void sysInfoLeavesTheWindowOpen();
    void x11HintsKeepItOffTheTaskbar();
    // Has to stay the last slot declared, because the declaration order is what makes it run last.
    void closingTheMainWindowLeavesItOpen();
};

void FrmAboutTest::cleanup()
{
    QVERIFY(unloadShared());
}

void FrmAboutTest::showingTwiceKeepsOneWindow()
{
    frmAbout* first = showSharedAndWait();
    QVERIFY(first);
    QVERIFY(first->isVisible());
    // Without a parent the window does not close or hide along with another one, which
    // closingTheMainWindowLeavesItOpen() depends on.
    QVERIFY(!first->parentWidget());
    QVERIFY(!first->isModal());
    frmAbout::showShared();
    QCOMPARE(frmAbout::shared(), first);

    int windows = 0;
    // Comparing the pointers alone would miss a second window that shared() does not report, so
    // the visible windows of this class are counted too. Each match adds true, that is 1.
    for (QWidget* widget : QApplication::topLevelWidgets())
        windows += qobject_cast<frmAbout*>(widget) != nullptr && widget->isVisible();
    QCOMPARE(windows, 1);
}

void FrmAboutTest::closingUnloadsAndTheNextShowLoadsAfresh_data()
{
    // "OK" is the default and the cancel button; the close box closes without it.
    QTest::addColumn<QString>("how");
    // How often OK must report a click: Enter and Esc have to act through the button, so they
    // count 1 like the mouse, while the close box must leave it at 0.
    QTest::addColumn<int>("okClicks");
    QTest::newRow("OK") << u"ok"_s << 1;
    QTest::newRow("Enter") << u"enter"_s << 1;
    QTest::newRow("Esc") << u"esc"_s << 1;
    QTest::newRow("close box") << u"closebox"_s << 0;
}

void FrmAboutTest::closingUnloadsAndTheNextShowLoadsAfresh()
{
    QFETCH(QString, how);
    QFETCH(int, okClicks);
    // The QPointer turns null when the window is destroyed, so the test can tell a deleted window
    // from one that is merely hidden.
    QPointer<frmAbout> window = showSharedAndWait();
    QVERIFY(window);
    QCOMPARE(QApplication::focusWidget(), window->cmdOK);
    // The spy keeps its own record of the signals, so the count can still be read after the button
    // has gone.
    QSignalSpy clicks(window->cmdOK, &QPushButton::clicked);

    // Moving the focus away first shows that the next opening starts afresh.
    window->picIcon->setFocus();
    if (how == u"ok"_s) {
        QTest::mouseClick(window->cmdOK, Qt::LeftButton);
    } else if (how == u"enter"_s) {
        // The key goes to the icon, not to the button, so it reaches OK only if the dialog passes
        // it on to its default button.
        QTest::keyClick(window->picIcon, Qt::Key_Return);
    } else if (how == u"esc"_s) {
        QTest::keyClick(window->picIcon, Qt::Key_Escape);
    } else {
        // What the window system delivers for the close box.
        QVERIFY(window->windowHandle()->close());
    }
    QCOMPARE(clicks.count(), okClicks);
    // Polls while events are processed, which gives the deferred deletion a chance to run.
    QTRY_VERIFY(window.isNull());
    QVERIFY(!frmAbout::shared());

    frmAbout* again = showSharedAndWait();
    QVERIFY(again);
    QCOMPARE(QApplication::focusWidget(), again->cmdOK);
}

void FrmAboutTest::windowHasItsTitleFrameAndPlace()
{
    frmAbout* window = showSharedAndWait();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), u"Sobre Quelvar"_s);
    // geometry() leaves out the window frame, so the place and size compared here are those of the
    // client area.
    QCOMPARE(window->geometry(), ui::twipsRect(2340, 1935, 5730, 3555));
    // Equal minimum, maximum and current sizes mean that the user cannot resize the window.
    QCOMPARE(window->minimumSize(), window->size());
    QCOMPARE(window->maximumSize(), window->size());
    const Qt::WindowFlags flags = window->windowFlags();
    // The type has to be masked out and compared as a whole: Qt::Dialog includes the Qt::Window
    // bit, so a plain bit test would also accept an ordinary window.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(!window->windowIcon().isNull());
    QVERIFY(window->cmdOK->isDefault());
}

void FrmAboutTest::controlsSitAtTheirPlaces_data()
{
    QTest::addColumn<QString>("name");
    // Each rectangle holds left, top, width and height in twips; the test converts it to pixels
    // before comparing.
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<bool>("sizedToText");
    QTest::newRow("picIcon") << u"picIcon"_s << QRect(270, 240, 510, 510) << false;
    QTest::newRow("lblTitle") << u"lblTitle"_s << QRect(1050, 240, 3885, 480) << false;
    QTest::newRow("lblDescription") << u"lblDescription"_s << QRect(1035, 990, 3885, 1410) << false;
    QTest::newRow("cmdOK") << u"cmdOK"_s << QRect(4245, 2625, 1260, 345) << false;
    QTest::newRow("cmdSysInfo") << u"cmdSysInfo"_s << QRect(4260, 3075, 1245, 345) << false;
    // With sizedToText set, only 2280 and 3240 are compared; the width 1575 and height 195 play no
    // part in the check.
    QTest::newRow("Label4") << u"Label4"_s << QRect(2280, 3240, 1575, 195) << true;
}

void FrmAboutTest::controlsSitAtTheirPlaces()
{
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    QFETCH(bool, sizedToText);
    frmAbout window;
    // Looks the control up by its object name, so the names in the rows must match those set on
    // the widgets.
    auto* control = window.findChild<QWidget*>(name);
    QVERIFY(control);
    const QRect expected = ui::twipsRect(twips.x(), twips.y(), twips.width(), twips.height());
    if (sizedToText) {
        // Placed by its top-left corner; its size follows its text.
        QCOMPARE(control->pos(), expected.topLeft());
        auto* label = qobject_cast<QLabel*>(control);
        QVERIFY(label);
        // Equality with the size hint shows that the label is neither cut off nor larger than its
        // text needs.
        QCOMPARE(control->size(), label->sizeHint());
    } else {
        QCOMPARE(control->geometry(), expected);
    }
}

void FrmAboutTest::separatorIsGreyAboveWhite()
{
    frmAbout window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage shot = window.grab().toImage();
    // The grabbed image is measured in device pixels and the widgets in logical ones. With a ratio
    // of 2, logical row y starts at image row 2 * y, so the coordinates are multiplied before
    // sampling.
    const int dpr = qRound(shot.devicePixelRatio());
    // Lies between the left ends at 90 and 105 and the right end at 5654, so the sampled column
    // crosses both lines.
    const int x = ui::twips(2000);
    const int y = ui::twips(2445);
    // Both ends are converted separately and then subtracted. Converting the difference 5654 - 90
    // in one go can round to another width.
    QCOMPARE(window.Line1[1]->geometry(), QRect(ui::twips(90), y, ui::twips(5654) - ui::twips(90), 1));
    // The white line starts directly below the grey one and is two pixels high, so it covers rows
    // y + 1 and y + 2, the two rows sampled as white below.
    QCOMPARE(window.Line1[0]->geometry(), QRect(ui::twips(105), y + 1, ui::twips(5654) - ui::twips(105), 2));
    QCOMPARE(QColor(shot.pixel(x * dpr, y * dpr)), QColor(128, 128, 128));
    QCOMPARE(QColor(shot.pixel(x * dpr, (y + 1) * dpr)), QColor(255, 255, 255));
    QCOMPARE(QColor(shot.pixel(x * dpr, (y + 2) * dpr)), QColor(255, 255, 255));
    // The row after the white line must show the window background again. This needs a palette
    // whose window colour is not pure white.
    QVERIFY(QColor(shot.pixel(x * dpr, (y + 3) * dpr)) != QColor(255, 255, 255));
}

void FrmAboutTest::descriptionPiecesEachBeginALineThatFits()
{
    frmAbout window;
    const QStringList lines = window.lblDescription->text().split(u'\n');
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[0], u"Quelvar das Vazões Extremas."_s);
    QCOMPARE(lines[1], u"Desenvolvido para:"_s);
    // The prefix is 11 characters long, so a size above 11 requires some text after it. The 10 in
    // the check of the last line works the same way.
    QVERIFY(lines[2].startsWith(u"Vantoril - "_s) && lines[2].size() > 11);
    // A lone quotation mark both starts and ends with one, and two of them enclose nothing; a size
    // above 2 rules out both.
    QVERIFY(lines[3].size() > 2 && lines[3].startsWith(u'"') && lines[3].endsWith(u'"'));
    QCOMPARE(lines[4], u"Suporte:"_s);
    QVERIFY(lines[5].startsWith(u"Telefone: "_s) && lines[5].size() > 10);

    // No piece wraps and all six lines show within the label.
    const QFontMetrics metrics = window.lblDescription->fontMetrics();
    // Measures each piece separately, so a failure prints the line that is too wide.
    for (const QString& line : lines)
        QVERIFY2(metrics.horizontalAdvance(line) <= window.lblDescription->width(), qPrintable(line));
    // heightForWidth() includes the lines that wrapping would add, so this also catches text that
    // runs out at the bottom of the label.
    QVERIFY(window.lblDescription->heightForWidth(window.lblDescription->width())
            <= window.lblDescription->height());
}

void FrmAboutTest::textsUseTheDefaultDialogFont()
{
    frmAbout window;
    // Qt sets this attribute on a widget that is given a font explicitly. While it is clear, the
    // widget follows the inherited default font, so the test holds for whatever font the system
    // uses.
    QVERIFY(!window.testAttribute(Qt::WA_SetFont));
    for (QWidget* child : window.findChildren<QWidget*>())
        QVERIFY2(!child->testAttribute(Qt::WA_SetFont), qPrintable(child->objectName()));
    QCOMPARE(window.lblTitle->text(), u"Quelvar"_s);
    QCOMPARE(window.lblVersion->text(), u"Versão 1.0"_s);
    QCOMPARE(window.lblDisclaimer->text(), u"Projeto e programação por:"_s);
    QCOMPARE(window.cmdOK->text(), u"OK"_s);
    // The ampersand makes S the access key, which sysInfoLeavesTheWindowOpen() presses as Alt+S.
    QCOMPARE(window.cmdSysInfo->text(), u"&System Info..."_s);
    QVERIFY(window.Label2->text().endsWith(u"@example.org"_s));
    QVERIFY(window.Label4->text().endsWith(u"@example.org"_s));
}

void FrmAboutTest::tabGoesThroughOkIconAndSysInfo()
{
    frmAbout* window = showSharedAndWait();
    QVERIFY(window);
    QCOMPARE(QApplication::focusWidget(), window->cmdOK);
    // The receiver is looked up again for each key, so each Tab starts from where the previous one
    // led. The third one must wrap round to OK.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window->picIcon);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window->cmdSysInfo);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window->cmdOK);
}

void FrmAboutTest::sysInfoLeavesTheWindowOpen()
{
    auto registry = std::make_unique<about::MemoryRegistry>();
    // Plain pointers are taken before ownership moves into the window. They let the test change
    // the registry and read the fake's records afterwards, and are valid only while the window
    // keeps those objects alive.
    auto* memory = registry.get();
    auto host = std::make_unique<FakeSysInfoHost>();
    FakeSysInfoHost* fake = host.get();
    frmAbout window(std::move(registry), std::move(host));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Nothing to start: the message, and the window stays.
    QTest::mouseClick(window.cmdSysInfo, Qt::LeftButton);
    // The registry is still empty at this point, so the lookup finds no tool and ends in the
    // message.
    QCOMPARE(fake->messages, std::vector<std::string>{"System Information Is Unavailable At This Time"});
    QVERIFY(window.isVisible());

    // A tool to start: Alt+S and, with the focus on the button, Enter press it again.
    memory->setValue(about::kLocalMachine, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", about::kTypeSz,
                     std::string("/usr/bin/hardinfo\0", 18));
    fake->programs = {"/usr/bin/hardinfo"};
    // Through the window system, where access keys are resolved.
    QTest::keyClick(window.windowHandle(), Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(fake->starts.size(), 1u); // an access key clicks the button after a short press
    window.cmdSysInfo->setFocus();
    QTest::keyClick(window.cmdSysInfo, Qt::Key_Return);
    QCOMPARE(fake->starts, (std::vector<std::string>{"/usr/bin/hardinfo", "/usr/bin/hardinfo"}));
    // Still the one message from the first click: neither of the two successful starts added
    // another.
    QCOMPARE(fake->messages.size(), 1u);
    QVERIFY(window.isVisible());
}

void FrmAboutTest::x11HintsKeepItOffTheTaskbar()
{
#ifdef QUELVAR_HAVE_XCB
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != u"xcb"_s || !x11 || !x11->connection())
        QSKIP("needs an X server (run as about_window_x11)");
    xcb_connection_t* c = x11->connection();
    // The 0 passed for only_if_exists makes the server create an unknown atom, so a valid id comes
    // back either way. The caller has to free xcb replies.
    auto atom = [c](const char* name) {
        auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply->atom;
        std::free(reply);
        return a;
    };
    // Reads at most 64 items of 32 bits. The value length comes back in bytes, hence the division
    // by 4. A property that is not set has format 0 and gives an empty list.
    auto atoms = [c](xcb_window_t window, xcb_atom_t property) {
        auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_ATOM, 0, 64),
                                             nullptr);
        QList<xcb_atom_t> list;
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            list = QList<xcb_atom_t>(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return list;
    };

    frmAbout::showShared();
    frmAbout* window = frmAbout::shared();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const auto id = static_cast<xcb_window_t>(window->winId());

    QVERIFY(atoms(id, atom("_NET_WM_STATE")).contains(atom("_NET_WM_STATE_SKIP_TASKBAR")));
    const QList<xcb_atom_t> types = atoms(id, atom("_NET_WM_WINDOW_TYPE"));
    QVERIFY(!types.isEmpty());
    // The window types are listed in order of preference, so the dialog type must come first and
    // not just be present.
    QCOMPARE(types.first(), atom("_NET_WM_WINDOW_TYPE_DIALOG"));

    // With no window manager, the client area lands where it was put.
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    QVERIFY(geometry);
    const QRect placed(geometry->x, geometry->y, geometry->width, geometry->height);
    std::free(geometry);
    QCOMPARE(placed, ui::twipsRect(2340, 1935, 5730, 3555));

    // Shown again after a close, the state is set again.
    window->close();
    // After close() the old window may still be waiting for its deletion. It has to be gone before
    // the next showShared(), or the check below would not be looking at a fresh window.
    QVERIFY(unloadShared());
    frmAbout::showShared();
    QVERIFY(QTest::qWaitForWindowExposed(frmAbout::shared()));
    QVERIFY(atoms(static_cast<xcb_window_t>(frmAbout::shared()->winId()), atom("_NET_WM_STATE"))
                .contains(atom("_NET_WM_STATE_SKIP_TASKBAR")));
#else
    QSKIP("built without xcb");
#endif
}

// Runs last: it lets the application's event loop run and quit.
void FrmAboutTest::closingTheMainWindowLeavesItOpen()
{
    // This setting is the precondition of the test: with it off, closing the About window would
    // not end exec() and only the guard would.
    QVERIFY(QApplication::quitOnLastWindowClosed());
    QMainWindow main;
    main.setWindowTitle(u"Quelvar das Vazões Extremas"_s);
    main.show();
    frmAbout::showShared();
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);

    bool openAfterMainClosed = false;
    bool hung = false;
    // Queued now, but it fires only once exec() is running. The second timer gives the loop
    // another turn after the main window has closed; if that closing had already ended the
    // application, openAfterMainClosed would stay false.
    QTimer::singleShot(0, &main, [&] {
        main.close();
        QTimer::singleShot(0, qApp, [&] {
            openAfterMainClosed = frmAbout::shared() && frmAbout::shared()->isVisible();
            if (frmAbout* window = frmAbout::shared())
                window->cmdOK->click();
        });
    });
    // Only against a hang: the loop is expected to end when the About window closes.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &guard, [&] {
        hung = true;
        QCoreApplication::quit();
    });
    guard.start(30000);
    QApplication::exec();

    QVERIFY(!hung);
    QVERIFY(openAfterMainClosed);
    // Exactly one signal: closing the main window must not count as closing the last window while
    // the About window is visible.
    QCOMPARE(lastClosed.count(), 1);
}

QTEST_MAIN(FrmAboutTest)
#include "test_frmabout.moc"
