// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A small writer of Access (Jet 3 and Jet 4) files for tests: one catalogue table and
// user tables without indexes, rows of fixed-size numbers and short texts. It follows
// the published notes on the file format; every file it makes is checked with
// Debian's mdb-* tools before a test relies on it.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace jet {

enum class Version { Jet3, Jet4 };

/// Column types, with the codes the file stores.
enum Type : std::uint8_t {
    Byte = 0x02,
    Integer = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Single = 0x06,
    Double = 0x07,
    Text = 0x0a,
    Ole = 0x0b,
    Decimal = 0x10, ///< Jet 4 only; precision 18, scale 4 here
};

struct Column {
    std::string name;
    Type type;
    int length = 50; ///< characters, for Text
};

/// NULL, a number (for the numeric types) or a UTF-8 text (for Text).
using Cell = std::variant<std::monostate, double, std::string>;

struct TableSpec {
    std::string name;
    std::vector<Column> columns;
    std::vector<std::vector<Cell>> rows;
};

/// The bytes of a whole file holding the given tables.
std::string write(Version version, const std::vector<TableSpec>& tables);

/// Writes the file to path; throws std::runtime_error when it cannot.
void writeFile(const std::string& path, Version version, const std::vector<TableSpec>& tables);

} // namespace jet
