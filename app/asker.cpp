/*
 * Puts each question in a blocking message box and turns the button pressed into Yes or No, so
 * callers never handle Qt's own button codes.
 */
#include "app/asker.h"

#include <QMessageBox>
#include <QPushButton>

namespace app {

int MessageBoxAsker::askYesNo(QWidget* parent, const QString& text, const QString& title)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes ? Yes : No;
}

int MessageBoxAsker::askLeaveWithoutRow(QWidget* parent, const QString& text, const QString& title)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QPushButton* back = box.addButton(QStringLiteral("&Voltar à célula"), QMessageBox::RejectRole);
    QPushButton* leave = box.addButton(QStringLiteral("Sair &sem a linha"), QMessageBox::DestructiveRole);
    box.setDefaultButton(back);
    box.setEscapeButton(back);
    box.exec();
    // exec() returns no standard code for custom buttons, so the pressed one is compared by
    // pointer; Escape counts as back and gives No.
    return box.clickedButton() == leave ? Yes : No;
}

} // namespace app
