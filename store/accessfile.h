// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The station database of the old program is an Access (Jet 3 or Jet 4) file named
// quelvar.mdb. This reads such files with libmdb and turns them into the SQLite
// station database the program uses now. Plain C++: no Qt, no widgets.
//
// libmdb runs only in the reader process quelvar-access-reader (accesschild.h), with
// limits; each reading function below starts one. A file that is not made of whole
// pages is refused before it starts; a reader that crashes, runs out of its memory or
// time, or hands over anything malformed is told as "O arquivo está danificado: ...",
// naming the file. What libmdb prints stays in the reader.

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace store::access {

/// What the first bytes of a file say it is.
enum class FileKind {
    Unreadable, ///< the file could not be opened or read
    Other,      ///< not an Access file (a SQLite database, for instance)
    Jet3,       ///< Access 97 and older
    Jet4,       ///< Access 2000 to 2003
    Newer,      ///< a later Access engine (.accdb era), not converted
};

/// Looks at the file's header only; never changes the file.
FileKind detect(const std::string& path);

/// A table read as text, every cell as libmdb formats it; nullopt is NULL.
struct Table {
    std::vector<std::string> columns;
    std::vector<int> types; ///< libmdb's column type codes (MDB_TEXT, MDB_DOUBLE...)
    std::vector<std::vector<std::optional<std::string>>> rows;
};

/// The names of the file's user tables, in the file's catalogue order.
/// Returns false and an error message in Portuguese when the file cannot be read.
bool tableNames(const std::string& path, std::vector<std::string>& names, std::string& error);

/// Every row of one table, in the file's order.
bool readTable(const std::string& path, const std::string& table, Table& out, std::string& error);

/// One cell of the station table: NULL, a number, or a text.
using Value = std::variant<std::monostate, double, std::string>;

/// One row: nome, posto, rio, area, vazao.
using StationRow = std::vector<Value>;

/// The rows of table "quelvar": text columns decoded to UTF-8, numeric columns of
/// every Access numeric type as doubles, everything else as its text.
bool readStations(const std::string& path, std::vector<StationRow>& rows, std::string& error);

/// Converts the Access file at source into a new SQLite station database at target.
/// Set names are written in Unicode's composed form (NFC), their letter case kept.
/// Refuses a target that already exists; the file appears at target only once it is
/// complete and on disk. Returns an error message in Portuguese, empty on success.
/// First removes, from target's folder, the hidden ".quelvar-convert-PID-N" files that
/// conversions of this user left when killed (their process gone, or an hour old).
/// `composed`, when given, receives each set name that was composed, as written, once.
std::string convert(const std::string& source, const std::string& target, std::vector<std::string>* composed = nullptr);

/// The name the original keeps after a conversion in place: "<stem>-access.mdb"
/// beside it, or "<stem>-access-2.mdb" and so on when that is taken.
std::string freeBackupName(const std::string& path);

/// What a conversion in place did.
struct Replacement {
    std::string error;  ///< in Portuguese; empty on success
    std::string backup; ///< where the original now is (on success)
};

/// Converts the Access file at path and puts the new database under its name. The
/// original keeps its bytes under backup (or the next free name if backup was taken
/// meanwhile); it is never overwritten. At every moment path holds either the
/// original or the complete new file; on any failure the original stays at path.
/// Removes stale temporary files beside path as convert() does.
Replacement convertInPlace(const std::string& path, const std::string& backup);

} // namespace store::access
