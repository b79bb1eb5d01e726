// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

namespace chartwindow {

/// The set name as the start of a file name: reduced to safe characters (letters,
/// digits, '-' and '_'; an accented letter keeps its base letter, anything else becomes
/// '_'), at most 40 of them, "quelvar" when nothing is left. Never a path: no separator,
/// no "..".
QString fileStem(const QString& setName);

/// A file name for an export of a station set: its fileStem, then the date and time,
/// then ".xlsx".
QString exportFileName(const QString& setName, const QDateTime& when);

/// The folder of this user's own for the copies handed to a spreadsheet: "quelvar" under
/// $XDG_RUNTIME_DIR when that is set, else "quelvar-<uid>" in the temporary folder; made with
/// mode 0700, and taken only as a real folder (no link) of this user's that no one else may
/// enter. When another user holds that name, a new folder of a name no one can foresee.
/// Empty, with the reason in `error`, when none can be made. On Windows: "Quelvar\tmp" under
/// %LOCALAPPDATA% (the user's temporary folder without it), a real folder, not a link or a
/// junction; when something else holds the name, a new folder of a name no one can foresee.
QString privateCopyFolder(QString* error);

/// Removes from `folder` the copies (regular .xlsx files of this user's) last written more
/// than a day before `now`.
void removeOldCopies(const QString& folder, const QDateTime& now);

} // namespace chartwindow
