// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "series/seriesdb.h"
#include "tools/localcopy.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

/// Whether a database argument names a PostgreSQL server (postgresql:// or postgres://).
bool isServerArgument(std::string_view argument);

/// "quelvar-db create postgresql://…": the station table, its index and trigger and the
/// series tables on the server; refuses a database that has the station table already.
/// Returns an error message in Portuguese, empty on success.
std::string createServerDatabase(const std::string& uri);

/// "quelvar-db import postgresql://… ARQUIVO.csv [opções]", given the arguments after
/// "import": the file read by the same rules as for a database file, its rows written to
/// the server in one transaction, all or none. Returns the exit code, or nullopt when the
/// usage is due.
std::optional<int> runServerImport(int argc, char** argv);

/// "quelvar-db copiar ORIGEM DESTINO": every station row and every stored series from a
/// file or a server to another file or server, in one transaction; a DESTINO that already
/// holds stations or series is refused, and a file DESTINO that does not exist is created.
/// Returns an error message in Portuguese, empty on success; `rows` and `series` tell
/// what was copied.
std::string copyDatabase(const std::string& from, const std::string& to, std::size_t& rows, std::size_t& series);

/// The station rows of a server (every row, or those of the sets named) in a station file
/// of their own, in the order the server gives them by id: the server's reader of
/// localDatabase() (setServerCopier()).
LocalDatabase serverCopy(const std::string& uri, const std::vector<std::string>& sets);

/// "serie --importar postgresql://…": the series in the server's series tables in one
/// transaction, as series::storeSeries() stores it in a file (setServerSeriesStore()).
/// `name` gets the server's name without its password.
series::StoreResult storeServerSeries(const std::string& uri, const series::StationSeries& series, bool replace,
                                      std::string& name);

} // namespace tools
