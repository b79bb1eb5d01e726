// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pasteplan.h"

namespace ui {

using store::stationColumns;

// Turns pasted lines into updates of stored rows and inserts of new ones, writing nothing itself:
// stored values are only read, through target.stored, to leave out cells that would not change.
PastePlan planPaste(const PasteRows& pasted, const PasteTarget& target)
{
    constexpr int columns = 5;
    PastePlan plan;
    plan.undo.set = target.set;
    plan.undo.action = QStringLiteral("a colagem");
    for (qsizetype k = 0; k < pasted.rows.size(); ++k) {
        const auto& values = pasted.rows.at(k);
        // With storedRows 10 and the current row 8, three lines give r = 8, 9 and 10: two updates,
        // then an insert. On the new-row line r stays at storedRows, so no line updates.
        const int r = target.onNewLine ? target.storedRows : target.row + int(k);
        if (r < target.storedRows) {
            QVariantMap changes;
            for (int c = 1; c < columns; ++c) {
                // An unset entry leaves the cell alone, while one holding a null QVariant goes on
                // to clear it.
                if (!values[c])
                    continue;
                const QVariant old = target.stored(r, c);
                const QVariant& now = *values[c];
                // Two nulls count as equal whatever their types; values are compared only when
                // neither is null.
                if (old.isNull() == now.isNull() && (old.isNull() || old == now))
                    continue;
                // Clearing a filled cell counts too.
                if (!old.isNull() && !old.toString().isEmpty())
                    ++plan.overwritten;
                changes.insert(stationColumns().at(c), now);
            }
            if (!changes.isEmpty())
                plan.updates.push_back({r, changes});
        } else if (!pasted.blank.value(k)) { // a blank line between copied rows is no station
            // A new row belongs to the current set, as a row typed on the new-row line.
            QVariantMap row{{stationColumns().at(0), target.set}};
            for (int c = 1; c < columns; ++c) {
                if (values[c] && !values[c]->isNull())
                    row.insert(stationColumns().at(c), *values[c]);
            }
            plan.inserts << row;
        }
    }
    return plan;
}

} // namespace ui
