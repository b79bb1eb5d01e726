// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace app {

/// How the main window asks the user for a file. Windows are given one; tests give one
/// that answers with the paths they chose. An empty path is a cancelled dialog.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    /// An existing database file to open, starting in `folder`.
    virtual QString openDatabase(QWidget* parent, const QString& folder) = 0;
    /// Where a new database goes, starting in `folder`; asks nothing about existing files.
    virtual QString newDatabase(QWidget* parent, const QString& folder) = 0;
    /// A CSV file to import, starting in `folder`.
    virtual QString openCsv(QWidget* parent, const QString& folder) = 0;
    /// Where an export goes, `suggested` first; an existing file is replaced only when the
    /// user confirmed it in the dialog.
    virtual QString saveCsv(QWidget* parent, const QString& suggested) = 0;
};

/// Qt's file dialogs, which every window uses until it is given others.
FileDialogs& qtFileDialogs();

} // namespace app
