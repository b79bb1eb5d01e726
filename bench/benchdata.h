// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <array>
#include <vector>

namespace bench {

/// Record counts of the station databases the lookups run in.
inline constexpr std::array<int, 3> DatabaseRows = {1'000, 100'000, 1'000'000};
/// Station counts of the sets looked up and exported.
inline constexpr std::array<int, 3> SetSizes = {10, 50, 100};

/// The folder holding a "quelvar.mdb" of `rows` station records spread over many sets,
/// made once through the companion tool's library and kept in the build folder. The
/// rows are stored in random order, so a set's rows lie scattered through the file.
/// Exits the process with a message when the database cannot be made.
QString databaseFolder(int rows);

/// The database file in `databaseFolder(rows)`.
QString databaseFile(int rows);

/// The folder holding a "quelvar.mdb" of one set "grande" of `rows` stations and one set
/// "pequeno" of 10, made once like `databaseFolder`.
QString bigSetFolder(int rows);

/// Names of the sets of exactly `stations` stations (10, 50 or 100) in the database of
/// `rows` records; a lookup benchmark cycles through them.
std::vector<QString> setsOf(int rows, int stations);

} // namespace bench
