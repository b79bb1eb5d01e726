// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/stationcsv.h"

#include <string>

namespace tools {

/// Writes "quelvar-db: MESSAGE" on standard error and returns the failure's exit code, 1.
int fail(const std::string& message);
/// Writes "quelvar-db: aviso: MESSAGE" on standard error.
void warn(const std::string& message);

/// Warns when the CSV file was not read as UTF-8 (its character set taken from its start).
void warnReading(const store::csv::ImportResult& result);
/// What an import that succeeded tells: its warnings, the rows imported and the set names
/// written otherwise than the file had them.
void reportImport(const store::csv::ImportResult& result);

} // namespace tools
