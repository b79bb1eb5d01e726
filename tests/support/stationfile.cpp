// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/stationfile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace testsupport {

namespace {
// Writes and reads SQLite station files through the C API. makeStationFile() sends each value
// through bind() and readAll() gets it back through column(), so the two decide together how a
// QVariant maps to SQLite's types. The three public functions each open a connection of their own,
// and nothing is shared between calls.
int bind(sqlite3_stmt* st, int i, const QVariant& v)
{
    if (v.isNull())
        return sqlite3_bind_null(st, i);
    // Whole numbers are bound as doubles too: an int 5 in area, a REAL column in the default
    // schema, is read back by column() as the double 5.0.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        return sqlite3_bind_double(st, i, v.toDouble());
    // SQLITE_TRANSIENT makes SQLite copy the text at once; the temporary QByteArray is gone when
    // this statement ends.
    return sqlite3_bind_text(st, i, v.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
}

QVariant column(sqlite3_stmt* st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, i));
    default: return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
    }
}
} // namespace

void makeStationFile(const QString& path, const std::vector<StationRow>& rows, const QString& schema)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    const QString ddl = schema.isEmpty()
        ? QStringLiteral("CREATE TABLE quelvar (nome TEXT, posto TEXT, rio TEXT, area REAL, vazao REAL);"
                         "CREATE INDEX quelvar_nome ON quelvar (nome);")
        : schema;
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, ddl.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK) << error;
    sqlite3_stmt* st = nullptr;
    if (!rows.empty()) {
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO quelvar (nome, posto, rio, area, vazao) VALUES (?,?,?,?,?)", -1, &st, nullptr), SQLITE_OK);
        for (const StationRow& r : rows) {
            int i = 1;
            for (const QVariant* v : {&r.nome, &r.posto, &r.rio, &r.area, &r.vazao})
                ASSERT_EQ(bind(st, i++, *v), SQLITE_OK) << sqlite3_errmsg(db);
            ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
            // A statement that has been stepped must be reset before the next row's values can be
            // bound to it.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
}

std::vector<std::vector<QVariant>> readAll(const QString& path)
{
    std::vector<std::vector<QVariant>> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // ADD_FAILURE rather than an ASSERT macro, which returns without a value and so compiles
        // only in void functions.
        ADD_FAILURE() << "cannot open " << path.toStdString();
        // A failed open usually still leaves a handle that must be closed; closing null does
        // nothing.
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT rowid, nome, posto, rio, area, vazao FROM quelvar ORDER BY rowid", -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<QVariant> row;
            for (int i = 0; i < 6; ++i)
                row.push_back(column(st, i));
            out.push_back(std::move(row));
        }
    } else {
        ADD_FAILURE() << sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

QString integrity(const QString& path)
{
    sqlite3* db = nullptr;
    QString result;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK) {
            // A sound file gives the single row "ok"; otherwise there is a row for each problem,
            // joined here with nothing between them.
            while (sqlite3_step(st) == SQLITE_ROW)
                result += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        } else {
            result = QString::fromUtf8(sqlite3_errmsg(db));
        }
        sqlite3_finalize(st);
    } else {
        result = QStringLiteral("cannot open");
    }
    sqlite3_close(db);
    return result;
}

} // namespace testsupport
