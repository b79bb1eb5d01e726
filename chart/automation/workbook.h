// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chart/automation/address.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace chart {

class Chart;
class Workbook;

/// True for a value the spreadsheet plots and computes with (any integer or floating
/// type); false for null, text, booleans and the rest.
bool isNumber(const QVariant& value);

enum class SheetKind { Worksheet, ChartSheet };

/// A sheet of a workbook: a worksheet of cells or a chart sheet.
class Sheet {
public:
    virtual ~Sheet() = default;

    SheetKind kind() const { return m_kind; }
    QString Name() const { return m_name; }
    /// Throws ExportError for an empty name, one over 31 characters, one holding any of
    /// : \ / ? * [ ], or one that another sheet of the workbook has (case ignored).
    void setName(const QString& name);
    /// The workbook the sheet belongs to.
    std::shared_ptr<Workbook> parent() const { return m_workbook.lock(); }

protected:
    Sheet(SheetKind kind, std::weak_ptr<Workbook> workbook, QString name);

private:
    SheetKind m_kind;
    std::weak_ptr<Workbook> m_workbook;
    QString m_name;
};

/// A worksheet: cells by row and column (from 1), column widths and the selection.
class Worksheet : public Sheet {
public:
    /// Width of a column that was never fitted or set, in characters of the standard font.
    static constexpr double StandardWidth = 8.43;

    Worksheet(std::weak_ptr<Workbook> workbook, QString name);

    /// The value of a cell: a number, a text, a boolean, or null when the cell is empty.
    QVariant value(int row, int column) const;
    /// A null value empties the cell.
    void setValue(int row, int column, const QVariant& value);
    /// Cells that hold a value, by (row, column) in row order.
    const std::map<std::pair<int, int>, QVariant>& cells() const { return m_cells; }
    /// True when some cell of the areas holds a value.
    bool holdsValueIn(const std::vector<Area>& areas) const;

    double columnWidth(int column) const;
    bool hasColumnWidth(int column) const { return m_widths.contains(column); }
    /// Columns with a width of their own, in characters of the standard font.
    const std::map<int, double>& columnWidths() const { return m_widths; }
    /// Nothing gives the column back its standard width.
    void setColumnWidth(int column, std::optional<double> width);

    /// The selected areas; A1 on a new sheet.
    const std::vector<Area>& selection() const { return m_selection; }
    /// The active cell: the first cell of the first selected area.
    std::pair<int, int> activeCell() const;
    void setSelection(std::vector<Area> areas);

private:
    std::map<std::pair<int, int>, QVariant> m_cells;
    std::map<int, double> m_widths;
    std::vector<Area> m_selection{Area{}};
};

/// A chart sheet: one chart that fills the sheet.
class ChartSheet : public Sheet {
public:
    ChartSheet(std::weak_ptr<Workbook> workbook, QString name, std::shared_ptr<chart::Chart> chart);

    std::shared_ptr<chart::Chart> chart() const { return m_chart; }

private:
    std::shared_ptr<chart::Chart> m_chart;
};

/// A workbook: its sheets in tab order, the active sheet and when it was made.
class Workbook : public std::enable_shared_from_this<Workbook> {
public:
    /// A new workbook as a Portuguese-language edition makes it: one worksheet "Plan1",
    /// active.
    static std::shared_ptr<Workbook> create(const QDateTime& created);

    const std::vector<std::shared_ptr<Sheet>>& sheets() const { return m_sheets; }
    /// The sheet of that name, case ignored; null when there is none.
    std::shared_ptr<Sheet> sheet(const QString& name) const;
    std::shared_ptr<Sheet> ActiveSheet() const { return m_active; }
    void activate(const std::shared_ptr<Sheet>& sheet);

    /// Adds a chart sheet for `chart` before `before` (at the end when null), with the
    /// next free name "Gráfico1", "Gráfico2"…, and makes it the active sheet.
    std::shared_ptr<ChartSheet> addChartSheet(std::shared_ptr<chart::Chart> chart,
                                              const std::shared_ptr<Sheet>& before);

    /// When the workbook was made; the file written from it carries this date.
    QDateTime created() const { return m_created; }
    void setCreated(const QDateTime& created) { m_created = created; }

private:
    explicit Workbook(const QDateTime& created) : m_created(created) {}

    std::vector<std::shared_ptr<Sheet>> m_sheets;
    std::shared_ptr<Sheet> m_active;
    QDateTime m_created;
    int m_chartSheetsMade = 0;
};

} // namespace chart
