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

/// A path in `folder` for a new export file that does not exist yet.
QString newExportPath(const QString& folder, const QString& setName, const QDateTime& when);

} // namespace chartwindow
