// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/messages.h"

#include <QMessageBox>
#include <QPushButton>

namespace ui {

namespace {

// Puts each message or question to the user in a QMessageBox built on the stack, and waits in
// exec() until it is dismissed. The two questions turn the button pressed into a bool, with Escape
// giving false.
QMessageBox::Icon boxIcon(Messages::Icon icon)
{
    switch (icon) {
    case Messages::Icon::None: break;
    case Messages::Icon::Question: return QMessageBox::Question;
    case Messages::Icon::Warning: return QMessageBox::Warning;
    case Messages::Icon::Critical: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void MessageBoxes::tell(QWidget* parent, const QString& title, const QString& text, Icon icon)
{
    QMessageBox box(boxIcon(icon), title, text, QMessageBox::Ok, parent);
    box.exec();
}

bool MessageBoxes::askYesNo(QWidget* parent, const QString& title, const QString& text, Icon icon, Default preferred)
{
    QMessageBox box(boxIcon(icon), title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(preferred == Default::Yes ? QMessageBox::Yes : QMessageBox::No);
    // Set apart from the default button, so Escape still answers No when Enter would answer Yes.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool MessageBoxes::askLeaveWithoutRow(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QPushButton* back = box.addButton(QStringLiteral("&Voltar à célula"), QMessageBox::RejectRole);
    QPushButton* leave = box.addButton(QStringLiteral("Sair &sem a linha"), QMessageBox::DestructiveRole);
    box.setDefaultButton(back);
    box.setEscapeButton(back);
    box.exec();
    // With buttons added by hand, exec() returns no standard button to test, so the clicked one is
    // compared while the box, which owns both, still exists.
    return box.clickedButton() == leave;
}

Messages& messageBoxes()
{
    // Built on the first call and kept until the program ends, so the reference stays valid for
    // callers.
    static MessageBoxes boxes;
    return boxes;
}

} // namespace ui
