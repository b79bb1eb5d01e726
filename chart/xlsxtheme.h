// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace chart {

/// The theme part of a workbook (xl/theme/theme1.xml).
extern const char* const XlsxTheme;

} // namespace chart
