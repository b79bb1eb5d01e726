// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chart/automation/address.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace chart {

class Application;
class Chart;
class Sheet;
class Workbook;
class Worksheet;

/// Starts the spreadsheet application named by its ProgID ("excel.application", case
/// ignored): a new application object with no workbook. Throws ExportError for any other
/// ProgID.
std::shared_ptr<Application> CreateObject(const QString& progId);

/// Cells of one worksheet, in one or more areas.
class Range {
public:
    Range(std::shared_ptr<Worksheet> sheet, std::vector<Area> areas);

    /// The value of the first cell.
    QVariant Value() const;
    /// Writes the value into every cell; null empties them. Throws ExportError for a value
    /// that is neither null, a number, a text nor a boolean.
    void setValue(const QVariant& value);
    /// The columns of the range, as a range.
    std::shared_ptr<chart::Range> Columns() const;
    /// Fits the width of each column to what its cells show; an empty column gets the
    /// standard width back. Throws ExportError unless the range is made of whole columns.
    void AutoFit();
    /// Makes the areas the selection of their worksheet. Throws ExportError unless the
    /// worksheet is the active sheet of its workbook.
    void Select();

    const std::vector<Area>& areas() const { return m_areas; }
    std::shared_ptr<Worksheet> parent() const { return m_sheet; }

private:
    std::shared_ptr<Worksheet> m_sheet;
    std::vector<Area> m_areas;
};

/// The workbooks of an application.
class Workbooks {
public:
    explicit Workbooks(std::shared_ptr<Application> application);

    /// Adds a new workbook (one worksheet "Plan1"), makes it the active one and returns it.
    std::shared_ptr<Workbook> Add();
    int Count() const;

private:
    std::shared_ptr<Application> m_application;
};

/// The chart sheets of the active workbook.
class Charts {
public:
    explicit Charts(std::shared_ptr<Application> application);

    /// Adds a chart sheet made from the selection of the active sheet (no data when the
    /// active sheet is not a worksheet), places it before the active sheet, makes it the
    /// active sheet and returns its chart. Throws ExportError without an active workbook.
    std::shared_ptr<Chart> Add();

private:
    std::shared_ptr<Application> m_application;
};

/// The spreadsheet application as the chart export drives it. All addressing acts on the
/// active workbook and its active sheet.
class Application : public std::enable_shared_from_this<Application> {
public:
    std::int16_t ReferenceStyle() const { return m_referenceStyle; }
    /// Kept as given; the export sets 4.
    void setReferenceStyle(std::int16_t style) { m_referenceStyle = style; }
    bool Visible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }

    std::shared_ptr<chart::Workbooks> Workbooks();
    /// One cell of the active worksheet. Throws ExportError outside the sheet or without
    /// an active worksheet.
    std::shared_ptr<chart::Range> Cells(std::int16_t RowIndex, std::int16_t ColumnIndex);
    /// Whole columns of the active worksheet ("A:C").
    std::shared_ptr<chart::Range> Columns(const QString& address);
    /// Cells of the active worksheet; areas separated by ";" ("A2:A101;C2:C101").
    std::shared_ptr<chart::Range> Range(const QString& address);
    /// The sheet of that name in the active workbook; throws ExportError when there is none.
    std::shared_ptr<Sheet> Sheets(const QString& name);
    std::shared_ptr<chart::Charts> Charts();

    /// Null while the application has no workbook.
    std::shared_ptr<Workbook> ActiveWorkbook() const { return m_active; }
    const std::vector<std::shared_ptr<Workbook>>& workbooks() const { return m_workbooks; }

private:
    friend class chart::Workbooks;
    friend class chart::Charts;
    friend std::shared_ptr<Application> CreateObject(const QString& progId);

    Application() = default;
    /// `call` names the call in a message, and is made only for one.
    std::shared_ptr<Workbook> activeWorkbook(const std::function<QString()>& call) const;
    std::shared_ptr<Worksheet> activeWorksheet(const std::function<QString()>& call) const;

    std::int16_t m_referenceStyle = 1;
    bool m_visible = false;
    std::vector<std::shared_ptr<Workbook>> m_workbooks;
    std::shared_ptr<Workbook> m_active;
};

} // namespace chart
