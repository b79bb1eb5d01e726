// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chart/xlsxparts.h"

#include <QByteArray>

#include <vector>

namespace chart {

/// A zip archive of `parts` in memory, in their order, each deflated (zlib level 6) and
/// stamped 1980-01-01 00:00, so that the same parts always give the same bytes. The last
/// compressed form of each part name is kept, and used again while the content is the same. Throws ExportError when zlib
/// fails or the archive would not fit the zip format without its 64-bit extension.
QByteArray zipArchive(const std::vector<XlsxPart>& parts);

} // namespace chart
