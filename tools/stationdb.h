#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

/// Creates a new station database at path: table "quelvar" (nome, posto, rio TEXT;
/// area, vazao REAL; no key) with an index on nome. Never replaces an existing file:
/// the database is built under a temporary name in the same folder and linked to path
/// only if path is still free. Returns an error message in Portuguese, empty on success.
std::string createDatabase(const std::string& path);

/// What an import did.
struct ImportResult {
    std::size_t imported = 0;          ///< rows written; 0 whenever error is set
    std::string error;                 ///< in Portuguese; empty on success
    std::vector<std::string> warnings; ///< in Portuguese; the import went ahead
};

/// Imports station rows from CSV text (header "nome,posto,rio,area,vazao") into the
/// existing database at path, in one transaction: all rows or none. Numbers use a dot
/// as decimal separator; an empty area or vazao is stored as NULL. Never creates the
/// database file.
ImportResult importStations(const std::string& path, std::string_view csv);

} // namespace tools
