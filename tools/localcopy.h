// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tools {

/// A database as the commands that read a station file read it. A file is read where it
/// is; the rows of a server (postgresql://… or postgres://…) are first copied, in one
/// read of the server, into a station file of their own that lives as long as this
/// object, so that every command reads a server's rows exactly as it reads a file's.
struct LocalDatabase {
    std::string path;  ///< the file to read
    std::string shown; ///< the database's name for the user (a server's without its password)
    std::string error; ///< in Portuguese, when the rows could not be read; empty otherwise
    std::shared_ptr<void> keep;

    /// A message about `path` as the user should read it: the name of the copy replaced
    /// by the server's.
    std::string told(std::string message) const;
};

/// Makes the copy of a server's rows: every row, or only those of the sets named.
using ServerCopier = LocalDatabase (*)(const std::string& uri, const std::vector<std::string>& sets);

/// Sets the maker of a server's copy; without one a server's name is read as a file's.
void setServerCopier(ServerCopier copier);

/// The database named, ready to be read: every row of it, or with `sets` only the rows of
/// the sets named (a file holds all of its rows whatever `sets` says).
LocalDatabase localDatabase(const std::string& name, const std::vector<std::string>& sets);

} // namespace tools
