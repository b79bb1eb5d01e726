// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frmsplash.h"

#include "app/fonts.h"
#include "ui/pictures.h"
#include "ui/twips.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

namespace app {

namespace {
/// Places a label sized to its text with its right edge at a column, in twips.
void placeRightAligned(QLabel* label, int right, int top)
{
    label->adjustSize();
    const int r = ui::twips(right);
    label->move(r - label->width(), ui::twips(top));
}
} // namespace

frmSplash::frmSplash(std::function<bool()> showMain, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
    , m_showMain(std::move(showMain))
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Qt leaves a splash screen out of "quit when the last window closes"; this one is the
    // program's only window until the main window opens, so closing it by a key or a click
    // ends the program. The timer opens the main window before closing it.
    setAttribute(Qt::WA_QuitOnClose, true);
    setWindowTitle(QString());
    setFixedSize(ui::twips(7380), ui::twips(4245));

    Frame1 = new QFrame(this);
    Frame1->setFrameShape(QFrame::Box);
    Frame1->setFrameShadow(QFrame::Sunken);
    ui::placeTwips(Frame1, 135, 45, 7080, 4050);
    Frame1->installEventFilter(this);

    Picture1 = new QLabel(Frame1);
    Picture1->setPixmap(QPixmap::fromImage(ui::logoBitmap()));
    Picture1->setFrameShape(QFrame::Panel);
    Picture1->setFrameShadow(QFrame::Sunken);
    Picture1->setLineWidth(1);
    Picture1->setAutoFillBackground(true);
    Picture1->setBackgroundRole(QPalette::Base);
    Picture1->setFocusPolicy(Qt::StrongFocus);
    Picture1->move(ui::twips(135), ui::twips(990));
    Picture1->adjustSize(); // the bitmap plus the box's border
    Picture1->installEventFilter(this);

    // The three labels keep one right-edge column, whatever the face's widths.
    const int right = 6885;
    lblProductName = new QLabel(QStringLiteral("Quelvar"), Frame1);
    lblProductName->setFont(splashFont(32.25));
    placeRightAligned(lblProductName, right, 1200);
    lblPlatform = new QLabel(QStringLiteral("para Windows 95/98"), Frame1);
    lblPlatform->setFont(splashFont(15.75));
    lblPlatform->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    placeRightAligned(lblPlatform, right, 2340);
    lblVersion = new QLabel(QStringLiteral("Version 1.0"), Frame1);
    lblVersion->setFont(splashFont(12));
    lblVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    placeRightAligned(lblVersion, right, 2700);
    for (QLabel* l : {lblProductName, lblPlatform, lblVersion})
        l->setFocusPolicy(Qt::NoFocus);

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    tmrTimer = new QTimer(this);
    tmrTimer->setInterval(1500);
    connect(tmrTimer, &QTimer::timeout, this, &frmSplash::tmrTimer_Timer);
    tmrTimer->start();
    installEventFilter(this);
}

void frmSplash::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window manager gives a splash screen no focus of its own; the splash asks for
    // it, so that a key typed while it shows reaches it.
    activateWindow();
    raise();
}

void frmSplash::tmrTimer_Timer()
{
    tmrTimer->stop();
    // The main window is visible before the splash goes, so a window is always loaded.
    if (!m_showMain())
        return; // the caller has told the user and ends the program
    close();
}

void frmSplash::Form_KeyPress(int KeyAscii)
{
    Q_UNUSED(KeyAscii);
    tmrTimer->stop();
    close();
}

void frmSplash::Frame1_Click()
{
    tmrTimer->stop();
    close();
}

bool frmSplash::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // Only keys that type a character count: arrows, function keys and Shift alone do not.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->text().isEmpty()) {
            Form_KeyPress(key->text().at(0).unicode());
            return true;
        }
        return false;
    }
    if (watched == Frame1 && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A click on the picture or a label reaches the frame too; only its own surface counts.
        if (mouse->button() == Qt::LeftButton && Frame1->rect().contains(mouse->position().toPoint())
            && !Frame1->childAt(mouse->position().toPoint())) {
            Frame1_Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace app
