// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QVariant>

#include <array>

namespace store {
class Recordset;
}

namespace chart {

/// The stations of one export: area (km²), flow (m³/s) and specific discharge (l/s.km²)
/// of station k in slot k, k from 1 to `count`; slot 0 is never written.
struct StationData {
    int count = 0;
    std::array<QVariant, 101> area, flow, specific;
};

/// The specific discharge q = Q × 1000 / A, multiplied first, in floating point; null when
/// the flow or the area is null. Throws ExportError for an area of zero under a flow, or a
/// value that is not a number.
QVariant specificDischarge(const QVariant& flow, const QVariant& area);

/// Walks the station set from its first record (moving the data source itself, which is
/// left past its last record) and copies each station's `area` and `vazao` with its
/// specific discharge. Throws ExportError, naming the station, for a 101st station, a
/// zero area under a flow, a value that is not a number, or a failure of the data source.
StationData gatherStations(store::Recordset& Data1);

} // namespace chart
