// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/setcopy.h"

#include "store/datasource.h"
#include "store/stationfile.h"

#include <sqlite3.h>

#include <array>

namespace store {

namespace {

// Carries a set's rows from a data source into a station file, and from such a file into maps.
// copySetToFile() fills the new file inside the callback of stationfile::create(), where
// readRows() hands over one row at a time and a row that cannot be added ends the reading.
// readFileRows() steps through a SELECT and keys each value by its column name. Both report
// failure as a returned message, empty on success.
constexpr bool isNumber(std::size_t column)
{
    return column >= 3;
}

} // namespace

std::string copySetToFile(DataSource& source, const std::string& path)
{
    // Comes before recordCount() is used, so that the indices cover the whole set.
    source.fetchAll();
    QVector<int> indices;
    indices.reserve(source.recordCount());
    for (int i = 0; i < source.recordCount(); ++i)
        indices << i;
    int station[stationfile::columns.size()];
    for (std::size_t c = 0; c < stationfile::columns.size(); ++c)
        station[c] = source.stationColumnIndex(int(c));

    // Rows in hand are in their order by id; a row no longer in the set is left out. Each
    // row is written as it is read, so that a big set is never held whole.
    const stationfile::Creation made = stationfile::create(path, [&](sqlite3* db, stationfile::Failure& failure, std::string&) {
        stationfile::RowWriter writer;
        if (!writer.prepare(db, failure))
            return false;
        // Stays true when no row is handed over, so an empty set counts as a successful fill.
        bool added = true;
        // The row holds views into these strings, so they must stay unchanged while writer.add()
        // reads it.
        std::array<std::string, stationfile::columns.size()> texts;
        source.readRows(indices, [&](int, const RowCells* cells) {
            if (!cells)
                return true;
            stationfile::Row row;
            for (std::size_t c = 0; c < row.size(); ++c) {
                // A column without an index in the source is treated like a NULL: its place in the
                // row stays unset.
                const QVariant v = station[c] >= 0 ? cells->value(station[c]) : QVariant();
                if (v.isNull())
                    continue;
                // Text in a number column stays text: the string 12.5 is written as a string, the
                // double 12.5 as a number.
                if (isNumber(c) && v.typeId() != QMetaType::QString && v.canConvert<double>()) {
                    row[c] = v.toDouble();
                } else {
                    texts[c] = v.toString().toStdString();
                    row[c] = std::string_view(texts[c]);
                }
            }
            added = writer.add(row, failure);
            return added;
        });
        return added;
    });
    switch (made.step) {
    case stationfile::Creation::Step::Done: return {};
    case stationfile::Creation::Step::Fill:
    case stationfile::Creation::Step::Close:
        return made.message.empty() ? stationfile::engineReason(made.failure) : made.message;
    default: return stationfile::systemReason(made.error);
    }
}

std::string readFileRows(const std::string& path, QVector<QVariantMap>& rows)
{
    stationfile::Failure failure;
    // Declared before the statement and so destroyed after it, as SQLite wants statements
    // finalized before their connection closes.
    stationfile::Handle db = stationfile::open(path, SQLITE_OPEN_READONLY, failure);
    if (!db)
        return stationfile::engineReason(failure);
    const stationfile::Statement select
        = stationfile::prepare(db.get(), "SELECT nome, posto, rio, area, vazao FROM quelvar ORDER BY rowid", failure);
    if (!select)
        return stationfile::engineReason(failure);
    // Names are matched to result columns by position, so this list must follow the order of the
    // SELECT.
    const QStringList& names = stationColumns();
    int step;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
        QVariantMap row;
        for (int c = 0; c < names.size(); ++c) {
            switch (sqlite3_column_type(select.get(), c)) {
            // The key is left out, so looking it up in the map gives an invalid QVariant.
            case SQLITE_NULL: break;
            case SQLITE_INTEGER:
            // Integers are read as doubles too, so a stored 7 arrives as 7.0 whichever type SQLite
            // kept.
            case SQLITE_FLOAT: row.insert(names[c], sqlite3_column_double(select.get(), c)); break;
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), c));
                const int size = sqlite3_column_bytes(select.get(), c);
                row.insert(names[c], size == 0 ? QStringLiteral("") : QString::fromUtf8(text, size));
            }
            }
        }
        rows << row;
    }
    // The loop also ends on an error. Rows read before it stay in the output, so the message must
    // be checked before they are used.
    if (step != SQLITE_DONE)
        return stationfile::engineReason(stationfile::failureOf(db.get()));
    return {};
}

} // namespace store
