// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVariant>

#include <vector>

namespace testsupport {

struct StationRow {
    QVariant nome, posto, rio, area, vazao;
};

/// Creates a station database at `path` with the table the program expects (or
/// with `schema` instead) and the given rows. Aborts the test on failure.
void makeStationFile(const QString& path, const std::vector<StationRow>& rows = {},
                     const QString& schema = {});

/// All rows of the station table as (rowid, nome, posto, rio, area, vazao), read
/// through a connection of its own, ordered by rowid.
std::vector<std::vector<QVariant>> readAll(const QString& path);

/// "ok" when the file passes SQLite's integrity check, else the check's text.
QString integrity(const QString& path);

} // namespace testsupport
