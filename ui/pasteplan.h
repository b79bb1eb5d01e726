// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/datasource.h"
#include "store/undo.h"
#include "ui/clipboard.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

namespace ui {

/// Where a paste lands and what it lands on, as the grid shows it.
struct PasteTarget {
    int row = 0;              ///< the current cell's row
    int column = 1;           ///< the current cell's column (0 nome ... 4 vazao)
    bool onNewLine = false;   ///< the current cell is on the new-row line (or a row being added)
    int storedRows = 0;       ///< the set's rows read; past them the paste adds rows
    QString set;              ///< the set shown: the rows added belong to it
    /// The stored value of a row below storedRows in a grid column, as the file holds it.
    std::function<QVariant(int row, int column)> stored;
};

/// What a paste writes: the changes of stored rows (only the cells whose value changes),
/// the rows it adds, how many filled cells it replaces, and the undo record it opens
/// (its rows are taken at the write, as the file holds them then).
struct PastePlan {
    QVector<store::DataSource::RowUpdate> updates;
    QVector<QVariantMap> inserts;
    int overwritten = 0;
    store::UndoRecord undo;

    bool isEmpty() const { return updates.isEmpty() && inserts.isEmpty(); }
};

/// Plans the paste of checked clipboard rows (readPaste(), without an error) at
/// `target`: lines over stored rows change the cells they fill from there rightwards,
/// lines past the last row and on the new-row line become new rows of the set (a blank
/// line none). nome is never changed. An empty or NULL cell over an empty one, and a
/// value equal to the stored one, change nothing; a value over a cell holding something
/// else counts as overwritten.
PastePlan planPaste(const PasteRows& pasted, const PasteTarget& target);

} // namespace ui
