// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace store::pg {

class Connection;

/// The channel the server's trigger sends the name of a changed set on.
inline constexpr const char* ChangeChannel = "quelvar_conjunto";

/// Creates the station table (a server-made id in place of the file's rowid, the same
/// columns and types as the file), its index by set, the trigger that tells listeners
/// which set changed and who wrote a row last, and the series tables, in one
/// transaction. Throws DataError when the server refuses, and when the table exists
/// already and `mayExist` is false.
void createSchema(Connection& connection, bool mayExist, const QString& what);

/// Whether the database has the station table.
bool hasStationTable(Connection& connection, const QString& what);

} // namespace store::pg
