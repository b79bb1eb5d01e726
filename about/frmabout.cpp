// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/frmabout.h"

#include "about/platformregistry.h"
#include "about/qtsysinfohost.h"
#include "about/registry.h"
#include "about/sysinfo.h"
#include "about/taskbar.h"
#include "ui/pictures.h"
#include "ui/twips.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

namespace about {

namespace {

// Builds the About window, keeps at most one shared copy of it and passes its button clicks on.
// sharedWindow holds that copy in a QPointer, which showShared fills and which turns null by
// itself once the window is deleted. The constructor places the controls at fixed positions in
// twips and connects the two buttons. OK and Esc both end in cmdOK_Click, which closes the window,
// while cmdSysInfo_Click hands the registry and host held by the window to StartSysInfo.
QPointer<frmAbout>& sharedWindow()
{
    static QPointer<frmAbout> window;
    return window;
}

// The description: six pieces, each beginning a line of its own.
const QStringList kDescription = {
    QStringLiteral("Quelvar das Vazões Extremas."),
    QStringLiteral("Desenvolvido para:"),
    QStringLiteral("Vantoril - Organização Exemplo"),
    QStringLiteral("\"Manual de Exemplo\""),
    QStringLiteral("Suporte:"),
    QStringLiteral("Telefone: (00) 0000-0000"),
};

// Black pins the text colour whatever the desktop's theme; Default leaves the label's palette
// alone.
enum class Ink { Default, Black };
// Fixed keeps the width and height given; ToText keeps only the position and takes the label's
// size hint.
enum class Size { Fixed, ToText };

// A label at its place in twips, its text drawn from the top left.
QLabel* addLabel(QWidget* parent, const char* name, const QString& text, int left, int top, int width,
                 int height, Ink ink, Size size)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    // Left to itself, QLabel guesses the format and may read a text as HTML, where the line breaks
    // of kDescription would be lost.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (ink == Ink::Black) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(palette);
    }
    ui::placeTwips(label, left, top, width, height);
    if (size == Size::ToText)
        label->resize(label->sizeHint());
    return label;
}

// A horizontal line from x1 to x2 (twips) at y (twips), widthPx pixels thick.
QWidget* addLine(QWidget* parent, const char* name, int x1, int x2, int y, int widthPx, const QColor& colour)
{
    auto* line = new QWidget(parent);
    line->setObjectName(QLatin1String(name));
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
    // A child widget does not paint its Window colour by default, so without this the line would
    // not be seen.
    line->setAutoFillBackground(true);
    // Both ends are converted before subtracting, so the right end falls exactly on the pixel of
    // x2 whatever the rounding.
    line->setGeometry(ui::twips(x1), ui::twips(y), ui::twips(x2) - ui::twips(x1), widthPx);
    return line;
}

QPushButton* addButton(QWidget* parent, const char* name, const QString& text, int left, int top, int width,
                       int height)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    ui::placeTwips(button, left, top, width, height);
    return button;
}

} // namespace

void frmAbout::showShared()
{
    QPointer<frmAbout>& window = sharedWindow();
    if (!window) {
        window = new frmAbout;
        // Set here and not in the constructor, so a window built directly keeps the lifetime its
        // creator gives it.
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->show();
    // A window that was already open may lie behind others; show() alone would leave it there.
    window->raise();
    window->activateWindow();
}

frmAbout* frmAbout::shared()
{
    return sharedWindow();
}

// The registry is built together with the window, so outside Windows the tool is searched for now
// and not at the click. The null host selects the default one.
frmAbout::frmAbout() : frmAbout(platformRegistry(), nullptr) {}

// A null host is replaced by a QtSysInfoHost that shows its messages over this window. The
// registry has no such fallback and must not be null, because cmdSysInfo_Click dereferences it.
frmAbout::frmAbout(std::unique_ptr<Registry> registry, std::unique_ptr<SysInfoHost> host)
    : QDialog(nullptr,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint),
      m_registry(std::move(registry)),
      m_host(host ? std::move(host) : std::make_unique<QtSysInfoHost>(this))
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("Sobre Quelvar"));
    setWindowIcon(ui::programIconSet());
    // The client area's place on the screen (setGeometry leaves the frame out) and a fixed size.
    setGeometry(ui::twipsRect(2340, 1935, 5730, 3555));
    // Freezes the size that setGeometry has just set, so it has to come after it.
    setFixedSize(size());

    // Created in tab order, so the focus chain runs cmdOK, picIcon, cmdSysInfo.
    cmdOK = addButton(this, "cmdOK", QStringLiteral("OK"), 4245, 2625, 1260, 345);
    // Enter presses OK, unless another push button has the focus: buttons in a QDialog are
    // auto-default.
    cmdOK->setDefault(true);

    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setAccessibleName(QStringLiteral("Ícone do Quelvar"));
    picIcon->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    picIcon->setLineWidth(1);
    picIcon->setAlignment(Qt::AlignCenter);
    picIcon->setBackgroundRole(QPalette::Base);
    picIcon->setAutoFillBackground(true);
    picIcon->setFocusPolicy(Qt::StrongFocus); // a picture box takes the focus, at tab index 1
    ui::placeTwips(picIcon, 270, 240, 510, 510);
    // Scaled to the area inside the frame, so the frame style, line width and geometry must be set
    // before this.
    picIcon->setPixmap(QPixmap::fromImage(ui::programIcon())
                           .scaled(picIcon->contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    cmdSysInfo = addButton(this, "cmdSysInfo", QStringLiteral("&System Info..."), 4260, 3075, 1245, 345);

    lblTitle = addLabel(this, "lblTitle", QStringLiteral("Quelvar"), 1050, 240, 3885, 480, Ink::Black, Size::Fixed);
    lblVersion = addLabel(this, "lblVersion", QStringLiteral("Versão 1.0"), 1050, 720, 3885, 225, Ink::Default,
                          Size::Fixed);
    lblDescription = addLabel(this, "lblDescription", kDescription.join(QLatin1Char('\n')), 1035, 990, 3885, 1410,
                              Ink::Black, Size::Fixed);
    lblDescription->setWordWrap(true);

    // An etched separator: the grey line, and the white one a pixel lower.
    Line1[1] = addLine(this, "Line1_1", 90, 5654, 2445, 1, QColor(128, 128, 128));
    Line1[0] = addLine(this, "Line1_0", 105, 5654, 2460, 2, QColor(255, 255, 255));

    lblDisclaimer = addLabel(this, "lblDisclaimer", QStringLiteral("Projeto e programação por:"), 255, 2640,
                             1920, 195, Ink::Black, Size::ToText);
    Label1 = addLabel(this, "Label1", QStringLiteral("Projetista Um"), 240, 3000, 1515, 195, Ink::Black,
                      Size::ToText);
    Label2 = addLabel(this, "Label2", QStringLiteral("um@example.org"), 240, 3240, 1605, 195, Ink::Black,
                      Size::ToText);
    Label3 = addLabel(this, "Label3", QStringLiteral("Projetista Dois"), 2280, 3000, 1185, 195, Ink::Black,
                      Size::ToText);
    Label4 = addLabel(this, "Label4", QStringLiteral("dois@example.org"), 2280, 3240, 1575, 195, Ink::Black,
                      Size::ToText);

    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);
    // The window is not shown yet; Qt remembers the choice and gives OK the focus on activation.
    cmdOK->setFocus();
}

// Defined here because the header only forward-declares Registry and SysInfoHost, and unique_ptr
// needs the complete types to delete them.
frmAbout::~frmAbout() = default;

void frmAbout::keyPressEvent(QKeyEvent* event)
{
    // "OK" is the cancel button as well: Esc presses it.
    if (event->matches(QKeySequence::Cancel)) {
        // Goes through the button so that Esc and a click share one path; returning keeps QDialog
        // from also rejecting the dialog.
        cmdOK->click();
        return;
    }
    // QDialog still needs the other keys, such as Enter for the default button.
    QDialog::keyPressEvent(event);
}

void frmAbout::showEvent(QShowEvent* event)
{
    // When the program shows the window, Qt sends this event before mapping it, early enough for
    // the state to be picked up on mapping.
    keepOffTaskbar(this);
    QDialog::showEvent(event);
}

void frmAbout::cmdOK_Click()
{
    // For the shared window this also deletes it, through WA_DeleteOnClose.
    close();
}

void frmAbout::cmdSysInfo_Click()
{
    // StartSysInfo is noexcept and reports failures through the host, so no exception reaches Qt's
    // event loop from here.
    StartSysInfo(*m_registry, *m_host);
}

} // namespace about
