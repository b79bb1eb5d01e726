// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/csv.h"

#include "store/stationfile.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace store::csv {

/// Creates a new, empty station database at path, never replacing a file: the station
/// file's own creation (store/stationfile.h), which the program uses too.
using store::stationfile::createDatabase;

/// How a CSV file separates fields and writes decimals. The group separator is the other
/// one of '.' and ',' ("1.234,5" under a decimal comma).
struct CsvDialect {
    char delimiter = ',';
    char decimal = '.';
};

/// What an import is told; what it is not told it finds out from the file.
struct ImportOptions {
    std::optional<char> delimiter; ///< ',', ';' or '\t'
    std::optional<char> decimal;   ///< '.' or ','
    /// Every row goes into this set (lower-cased), whatever the file's nome column says.
    std::optional<std::string> set;
};

/// A set name an import changed so that the program finds it.
struct NameChange {
    std::string found;    ///< as the file had it
    std::string written;  ///< lower-cased, its accents joined to their letters
    bool composed = false; ///< accents apart from their letters were joined to them
    friend bool operator==(const NameChange&, const NameChange&) = default;
};

/// What an import did.
struct ImportResult {
    std::size_t imported = 0;          ///< rows written; 0 whenever error is set
    std::string error;                 ///< in Portuguese; empty on success
    /// Which option of `quelvar-db import` settles the refusal, to follow error there.
    std::string optionHint;
    std::vector<std::string> warnings; ///< in Portuguese; the import went ahead
    Encoding encoding = Encoding::Utf8; ///< the character set the file was read in
    CsvDialect dialect;                ///< the separators the file was read with
    std::size_t loweredRows = 0;       ///< rows whose set name was lower-cased or composed
    std::vector<NameChange> loweredNames; ///< each name changed, in the order found
    /// With ImportOptions::set: the rows whose own set name (lowered and composed) was
    /// another one, and the first otherSetsShown of those names.
    std::size_t otherSetRows = 0;
    std::vector<std::string> otherSets;
    static constexpr std::size_t otherSetsShown = 20;
};

/// Imports station rows from a CSV file's bytes into the existing database at path, in
/// one transaction: all rows or none. The file is UTF-8 or else Windows-1252; its first
/// line names the columns nome, posto, rio, area, vazao in this order (any letter case,
/// accents optional, or the grid's captions); the delimiter and the decimal separator
/// are found from the header and the numbers unless given. An empty area or vazao and
/// an empty unquoted text are stored as NULL, a quoted "" as empty text. Set names are
/// stored lower-cased and composed (NFC), as the program looks them up. Never creates the database file.
ImportResult importStations(const std::string& path, std::string_view bytes, const ImportOptions& options = {});

/// Like importStations, reading the CSV file at csvPath as it goes: the file is read a
/// piece at a time, a few times over (its character set, its separators, its rows), and
/// never held whole, so a file of any size takes the same memory.
ImportResult importStationsFromFile(const std::string& path, const std::string& csvPath, const ImportOptions& options = {});

/// Reads the CSV file at csvPath as importStationsFromFile would, writing nothing: the
/// error it would refuse the file with, or in `imported` the rows it would write.
ImportResult checkImportFile(const std::string& csvPath, const ImportOptions& options = {});

/// What an export produced.
struct ExportResult {
    std::string csv;                   ///< the whole file: UTF-8 with a byte-order mark, CRLF lines
    std::size_t exported = 0;          ///< rows written, not counting the header
    std::string error;                 ///< in Portuguese; empty on success
    std::vector<std::string> warnings; ///< values an import would refuse, in Portuguese
};

/// Writes the rows of the database at path as CSV text that importStations reads back
/// into the same rows: one set (the name lower-cased, as the program looks it up) or,
/// without set, all of them, in the order they were stored. Numbers are written at full
/// precision without group separators; NULL is an empty field, empty text "".
ExportResult exportStations(const std::string& path, const std::optional<std::string>& set, const CsvDialect& dialect = {});

/// Writes content to a new file at path; an existing file is left alone unless replace is
/// set, and then replaced whole or not at all. Returns an error message, empty on success.
std::string writeFile(const std::string& path, std::string_view content, bool replace);

} // namespace store::csv
