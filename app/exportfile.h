#pragma once

#include <QDateTime>
#include <QString>

namespace app {

/// A file name for an export of a station set: the set name reduced to safe
/// characters (letters, digits, '-' and '_'; anything else becomes '_', at most 40 of
/// them), then the date and time, then ".xlsx". Never a path: no separator, no "..".
QString exportFileName(const QString& setName, const QDateTime& when);

/// A path in `folder` for a new export file that does not exist yet.
QString newExportPath(const QString& folder, const QString& setName, const QDateTime& when);

} // namespace app
