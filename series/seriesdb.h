// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "series/hidroweb.h"

#include <string>

namespace series {

/// What storing a series did.
struct StoreResult {
    std::string error;     ///< in Portuguese; empty on success
    bool replaced = false; ///< the station had a series that was replaced
    bool refused = false;  ///< the station has a series and replacing was not allowed
    std::size_t days = 0;  ///< rows written
};

/// Stores the station's series in the existing station database at path, in the tables
/// serie_posto (codigo) and serie_dia (codigo, data aaaa-mm-dd, vazao, nivel, status),
/// created when first needed; the table "quelvar" is not touched. A station already
/// stored is replaced only when replace is set, and then in the same transaction as the
/// new rows: the old series stays whole if anything fails.
StoreResult storeSeries(const std::string& path, const StationSeries& series, bool replace);

/// Whether the database at path holds a series for the station (false on any error).
bool hasStoredSeries(const std::string& path, const std::string& code, std::string& error);

/// What reading a stored series gave.
struct LoadResult {
    StationSeries series;
    std::string error; ///< in Portuguese; empty on success
};

/// The stored series of a station, in date order.
LoadResult loadSeries(const std::string& path, const std::string& code);

} // namespace series
