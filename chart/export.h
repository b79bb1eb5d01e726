// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chart/stations.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace store {
class Recordset;
}

namespace chart {

class Workbook;

/// A step of the export: a workbook step or a chart step, by its number in its table.
struct ExportStep {
    enum Table { Workbook, Chart };
    Table table = Workbook;
    int number = 0;
    friend bool operator==(const ExportStep&, const ExportStep&) = default;
};

struct ExportResult {
    /// What the export built, complete or partial; null when it failed before a workbook existed.
    std::shared_ptr<chart::Workbook> workbook;
    /// Empty on success, else one Portuguese message naming what failed (and which station,
    /// for gathering).
    QString error;
    /// The step that failed; nothing on success or when gathering failed.
    std::optional<ExportStep> failedStep;
    /// When a step failed because the set has nothing to plot, what the user can change,
    /// as a clause to follow "O gráfico não pôde ser concluído: "; else empty. `error`
    /// then still names the step, for support.
    QString missing;
};

/// The whole click: gathering, then the workbook steps and the chart steps in their order.
/// The references to the spreadsheet application and the chart that the steps use are the
/// export's own: nothing of one export is held after it, only the workbook it hands back.
ExportResult exportChart(store::Recordset& Data1);

/// The workbook steps and the chart steps over stations already gathered.
ExportResult buildChart(const StationData& stations);

/// The label position of chart step 18: the position (from 1) of the first line feed of
/// `text` plus 1, so 1 when there is none. Throws ExportError when the sum leaves the
/// 16-bit integer that holds it.
std::int16_t labelPosition(const QString& text);

} // namespace chart
