// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/window/worksheetmodel.h"

#include "chart/automation/address.h"
#include "chart/columnwidth.h"
#include "chart/automation/constants.h"
#include "chart/automation/workbook.h"

namespace chartwindow {

// Presents a shared worksheet to Qt's table views without copying its cells: each request for data
// reads the sheet at that moment. The model sends no change signals, so a view learns of a later
// change in the sheet only when it asks again. The sheet pointer must not be null, as data() uses
// it unchecked.
WorksheetModel::WorksheetModel(std::shared_ptr<const chart::Worksheet> sheet, QObject* parent)
    : QAbstractTableModel(parent), m_sheet(std::move(sheet))
{
}

int WorksheetModel::rowCount(const QModelIndex& parent) const
{
    // A cell has no children: Qt asks with a valid parent for those, and the answer must be 0 in a
    // flat table.
    return parent.isValid() ? 0 : chart::MaxRows;
}

int WorksheetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : chart::MaxColumns;
}

QVariant WorksheetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // Qt counts from 0 and the sheet from 1, so index (0, 0) reads row 1, column 1.
    const QVariant value = m_sheet->value(index.row() + 1, index.column() + 1);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return value.isNull() ? QString() : chart::displayedText(value);
    case Qt::TextAlignmentRole:
        if (chart::isNumber(value))
            return int(Qt::AlignRight | Qt::AlignBottom);
        if (value.metaType().id() == QMetaType::Bool)
            return int(Qt::AlignHCenter | Qt::AlignBottom);
        return int(Qt::AlignLeft | Qt::AlignBottom);
    default:
        return {};
    }
}

QVariant WorksheetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    return orientation == Qt::Horizontal ? chart::columnLetters(section + 1) : QString::number(section + 1);
}

Qt::ItemFlags WorksheetModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace chartwindow
