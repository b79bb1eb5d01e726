// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QPrinter;
class QWidget;

namespace chartwindow {

/// What the workbook window asks of the desktop: the modal dialogs and the spreadsheet
/// application. Tests put in their own, so that no dialog ever waits for a user.
class Desktop {
public:
    virtual ~Desktop() = default;

    /// The file the user chooses to save to, offering `filters` (the first one chosen
    /// unless `chosenFilter` names another); the filter chosen goes back into
    /// `chosenFilter`. Empty when the user cancels.
    virtual QString saveFileName(QWidget* parent, const QString& suggested, const QStringList& filters,
                                 QString* chosenFilter) = 0;

    /// Lets the user choose and set up the printer; false when the user cancels.
    virtual bool setUpPrinter(QWidget* parent, QPrinter& printer) = 0;

    /// Finds the desktop's application for .xlsx files and calls `done` with its name, or
    /// with an empty name when none is registered. Never calls `done` once `context` is gone.
    virtual void findSpreadsheet(QObject* context, std::function<void(const QString& application)> done) = 0;

    /// Opens the file in that application, and calls `done` with an empty string when the
    /// opener succeeded, else with a message for the user. Never calls `done` once
    /// `context` is gone; the application stays open whatever becomes of `context`.
    virtual void openInSpreadsheet(QObject* context, const QString& path, std::function<void(const QString& error)> done) = 0;
};

} // namespace chartwindow
