// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace chart {

/// The spreadsheet's own integer constants, as the workbook and chart steps pass them.
inline constexpr std::int16_t xlXYScatter = -4169;
inline constexpr std::int16_t xlColumnClustered = 51;
inline constexpr std::int16_t xlLine = 4;

inline constexpr std::int16_t xlRows = 1;
inline constexpr std::int16_t xlColumns = 2;

inline constexpr std::int16_t xlCategory = 1;
inline constexpr std::int16_t xlValue = 2;
inline constexpr std::int16_t xlPrimary = 1;

inline constexpr std::int16_t xlAutomatic = -4105;
inline constexpr std::int16_t xlNone = -4142;

inline constexpr std::int16_t xlHairline = 1;
inline constexpr std::int16_t xlThin = 2;
inline constexpr std::int16_t xlMedium = -4138;
inline constexpr std::int16_t xlThick = 4;

inline constexpr std::int16_t xlContinuous = 1;
inline constexpr std::int16_t xlDash = -4115;
inline constexpr std::int16_t xlDot = -4118;
inline constexpr std::int16_t xlDashDot = 4;
inline constexpr std::int16_t xlDashDotDot = 5;

inline constexpr std::int16_t xlLinear = -4132;
inline constexpr std::int16_t xlPower = 4;

/// Size of a worksheet: 65536 rows of 256 columns (A to IV).
inline constexpr int MaxRows = 65536;
inline constexpr int MaxColumns = 256;

} // namespace chart
