// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>

#include <memory>

namespace chart {
class Worksheet;
}

namespace chartwindow {

/// A worksheet of the workbook as a read-only table: every row and column of the sheet,
/// the cells as the spreadsheet shows them, column letters and row numbers as headers.
class WorksheetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit WorksheetModel(std::shared_ptr<const chart::Worksheet> sheet, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    /// Display: the cell's text in General format (empty for an empty cell); alignment:
    /// numbers right, booleans centred, texts left.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    std::shared_ptr<const chart::Worksheet> sheet() const { return m_sheet; }

private:
    std::shared_ptr<const chart::Worksheet> m_sheet;
};

} // namespace chartwindow
