// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chart/export.h"
#include "chart/stations.h"
#include "chart/automation/workbook.h"

#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

namespace testing_window {

/// Stations gathered as the export gathers them: area and flow of each, in order, with
/// the specific discharge computed from them.
inline chart::StationData stations(const std::vector<std::pair<QVariant, QVariant>>& areaAndFlow)
{
    chart::StationData data;
    for (const auto& [area, flow] : areaAndFlow) {
        ++data.count;
        data.area[data.count] = area;
        data.flow[data.count] = flow;
        data.specific[data.count] = chart::specificDischarge(flow, area);
    }
    return data;
}

/// Twelve stations of a regional curve, the program's sample set.
inline chart::StationData sampleStations()
{
    return stations({{52.4, 8.58}, {118.0, 11.2}, {243.0, 20.7}, {517.0, 26.6}, {868.0, 38.7}, {1432.0, 43.1},
                     {2765.0, 77.4}, {4351.0, 87.5}, {6903.0, 123.3}, {9812.0, 128.5}, {14240.0, 178.4},
                     {19635.0, 198.5}});
}

/// The export over the stations; the workbook it built, complete or not, and its error.
inline chart::ExportResult exportOf(const chart::StationData& data)
{
    return chart::buildChart(data);
}

inline std::shared_ptr<chart::Workbook> sampleWorkbook()
{
    return exportOf(sampleStations()).workbook;
}

} // namespace testing_window
