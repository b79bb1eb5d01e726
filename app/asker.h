#pragma once

#include <QString>

class QWidget;

namespace app {

/// Asks the user a Yes/No question; tests put in an asker that answers by itself.
class Asker {
public:
    static constexpr int Yes = 6;
    static constexpr int No = 7;
    virtual ~Asker() = default;
    /// Returns Yes (6) or No (7). Yes is the default button; no icon.
    virtual int askYesNo(QWidget* parent, const QString& text, const QString& title) = 0;
    /// Asks whether to leave without the row being typed: Yes leaves without it, No
    /// goes back to the cell. Going back is the default.
    virtual int askLeaveWithoutRow(QWidget* parent, const QString& text, const QString& title)
    {
        return askYesNo(parent, text, title);
    }
};

/// The asker of the real program: a modal message box.
class MessageBoxAsker : public Asker {
public:
    int askYesNo(QWidget* parent, const QString& text, const QString& title) override;
    int askLeaveWithoutRow(QWidget* parent, const QString& text, const QString& title) override;
};

} // namespace app
