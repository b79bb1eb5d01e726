// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "series/calendar.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace series {

/// One day of a station's series as the file gives it.
struct DailyFlow {
    Day day = 0;
    std::optional<double> flow; ///< m³/s; none for an empty field
    int level = 1;              ///< 1 raw ("bruto"), 2 checked ("consistido")
    std::optional<int> status;  ///< the portal's code (0 blank, 1 real, 2 estimated, 3 doubtful, 4 dry); none if empty
};

/// A station's daily flows, in date order, one entry per day of each month the file holds.
struct StationSeries {
    std::string code;
    std::vector<DailyFlow> days;
    std::size_t monthsRaw = 0;       ///< month lines at level 1
    std::size_t monthsChecked = 0;   ///< month lines at level 2
    std::size_t monthsReplaced = 0;  ///< months given at both levels, read at level 2
    std::size_t monthsLeftOut = 0;   ///< level-1 months left out when only checked data are asked for
};

struct HidrowebOptions {
    bool checkedOnly = false; ///< only months at level 2 ("consistido")
};

/// What reading a file gave: the series, or a refusal naming the line and column.
struct HidrowebResult {
    StationSeries series;
    std::string error; ///< in Portuguese, empty on success; then series is empty
};

/// Reads the portal's "vazões" text (Windows-1252, CRLF): a free header until the line
/// beginning "EstacaoCodigo;", with exactly the portal's 78 column titles, then one line
/// a month. Data is the month's first day (dd/mm/aaaa); flows use a decimal comma; an
/// empty field is a day without value; days past the month's length are ignored. A month
/// present at both levels is read at level 2. Anything else is refused, with the line
/// and the column, and nothing is returned.
HidrowebResult readHidrowebText(std::string_view bytes, const HidrowebOptions& options = {});

/// As readHidrowebText, for either the text or a zip archive holding one
/// "vazoes_C_<código>.csv" (or .txt), the portal's download.
HidrowebResult readHidroweb(std::string_view bytes, const HidrowebOptions& options = {});

/// Reads the file at path (at most maxFileSize bytes) and then as readHidroweb.
HidrowebResult readHidrowebFile(const std::string& path, const HidrowebOptions& options = {});

constexpr std::size_t maxFileSize = 256u << 20;

/// Windows-1252 text as UTF-8, for quoting the file's words in messages.
std::string windows1252ToUtf8(std::string_view text);

} // namespace series
