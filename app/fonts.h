// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

namespace app {

/// The program's dialog font: a face with the metrics of the classic dialog font,
/// so labels fit the fixed geometry of the windows.
QFont dialogFont();

/// The heavy geometric face of the splash window's labels, at a size in points.
QFont splashFont(double points);

/// The face of the "Vantoril" label: a face metric-compatible with Arial.
QFont arialFont(double points, bool bold);

} // namespace app
