// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTableView>

#include <memory>

namespace chart {
class Worksheet;
}

namespace chartwindow {

class WorksheetModel;

/// A worksheet shown as a spreadsheet shows it: its column widths, its selection and its
/// active cell, the grid light grey. Nothing can be edited.
class WorksheetView : public QTableView {
    Q_OBJECT
public:
    explicit WorksheetView(std::shared_ptr<const chart::Worksheet> sheet, QWidget* parent = nullptr);

    WorksheetModel* sheetModel() const { return m_model; }

    /// The width in pixels of a column `characters` wide in the standard font, as the
    /// spreadsheet rounds it (8,43 characters are 64 pixels).
    static int columnPixels(double characters);

private:
    WorksheetModel* m_model = nullptr;
};

} // namespace chartwindow
