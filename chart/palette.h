// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>

namespace chart {

/// The colour (0xRRGGBB) of a palette index 1 to 56 of the spreadsheet's standard
/// palette; nothing for any other index (xlAutomatic, xlNone, out of range).
std::optional<std::uint32_t> paletteColour(int colorIndex);

} // namespace chart
