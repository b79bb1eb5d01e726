// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/commandbutton.h"

#include <QPointer>
#include <QShortcutEvent>

namespace ui {

CommandButton::CommandButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
}

bool CommandButton::event(QEvent* e)
{
    // An access key shared by two controls is not a press: it moves the focus between
    // them, as QPushButton does.
    const auto* shortcut = e->type() == QEvent::Shortcut ? static_cast<QShortcutEvent*>(e) : nullptr;
    if (shortcut && shortcut->key() == this->shortcut() && !shortcut->isAmbiguous()) {
        if (isEnabled()) {
            const QPointer<CommandButton> self(this);
            click();
            if (self)
                update(); // click() leaves the button drawn as it was while pressed
        }
        return true;
    }
    return QPushButton::event(e);
}

} // namespace ui
