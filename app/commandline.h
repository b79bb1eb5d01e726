// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace app {

/// What the command line asks for.
struct CommandLine {
    enum Action { Run, Help, Version, Error };
    Action action = Run;
    QString database; ///< the database file named on the command line, if any
    QString message;  ///< for Error: what was wrong, in Portuguese
};

/// Reads the program's arguments (the first is the program itself). Qt's own window
/// options (-style, -platform, ...) are let through for the application object.
CommandLine parseCommandLine(const QStringList& arguments);

/// The text of "quelvar --help".
QString helpText();

/// The text of "quelvar --version".
QString versionText();

} // namespace app
