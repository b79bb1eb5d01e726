// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace ui {

/// How a window asks the user a question or tells them something. Windows are given
/// one; tests give them one that answers by itself and keeps the texts.
class Messages {
public:
    enum class Icon { None, Question, Warning, Critical };
    enum class Default { Yes, No };

    virtual ~Messages() = default;
    /// Shows `text` with an OK button and returns once it is dismissed.
    virtual void tell(QWidget* parent, const QString& title, const QString& text, Icon icon) = 0;
    /// Asks a Yes/No question and returns true for Yes; Escape answers No.
    virtual bool askYesNo(QWidget* parent, const QString& title, const QString& text, Icon icon, Default preferred) = 0;
    /// Asks whether to leave without the row being typed: true leaves without it, false
    /// goes back to the cell (the default).
    virtual bool askLeaveWithoutRow(QWidget* parent, const QString& title, const QString& text) = 0;
};

/// The real program's messages: modal message boxes.
class MessageBoxes : public Messages {
public:
    void tell(QWidget* parent, const QString& title, const QString& text, Icon icon) override;
    bool askYesNo(QWidget* parent, const QString& title, const QString& text, Icon icon, Default preferred) override;
    bool askLeaveWithoutRow(QWidget* parent, const QString& title, const QString& text) override;
};

/// The message boxes every window uses until it is given other messages.
Messages& messageBoxes();

} // namespace ui
