// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/engine.h"

#include "store/recordset.h"
#include "store/sqliteengine.h"

namespace store {

// Picks the engine for a database name, and helps compare column names and read ids in any order.
// engineFor() passes a server URI to the maker kept by setServerEngineMaker() and takes any other
// name as a SQLite file. Until a maker is set, a server name throws DataError.
bool sameColumnName(const QString& a, const QString& b)
{
    // Only A to Z fold, so VAZAO equals vazao while Á and á stay different.
    const auto fold = [](QChar c) { return c >= u'A' && c <= u'Z' ? char16_t(c.unicode() + 32) : c.unicode(); };
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (fold(a.at(i)) != fold(b.at(i)))
            return false;
    }
    return true;
}

void readRowsInRuns(StationEngine& engine, const QString& set, const QVector<qint64>& ids,
                    const std::function<bool(int, const RowCells*)>& each, const QString& what)
{
    for (qsizetype from = 0; from < ids.size();) {
        qsizetype to = from + 1;
        // The strict comparison makes a repeated id start a new run: 3, 7, 7, 9 is read as 3, 7
        // and then 7, 9.
        while (to < ids.size() && ids.at(to) > ids.at(to - 1))
            ++to;
        bool stopped = false;
        // Position k restarts at 0 in each run, so from is added back; without stopped, the next
        // run would still be read after each returned false.
        engine.readRows(set, from == 0 && to == ids.size() ? ids : ids.mid(from, to - from),
                        [&](int k, const RowCells* cells) { return !(stopped = !each(int(from) + k, cells)); }, what);
        if (stopped)
            return;
        from = to;
    }
}

bool isServerName(const QString& name)
{
    return name.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || name.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

namespace {

ServerEngineMaker serverEngineMaker = nullptr; // constant-initialised: set before main() is safe

} // namespace

void setServerEngineMaker(ServerEngineMaker maker)
{
    serverEngineMaker = maker;
}

std::unique_ptr<StationEngine> engineFor(const QString& name)
{
    if (isServerName(name)) {
        if (serverEngineMaker)
            return serverEngineMaker(name);
        // A program without the server engine (Windows has no libpq). The name is not
        // repeated: a server's may hold a password.
        throw DataError(QStringLiteral("Não foi possível abrir o banco de dados:\no acesso a um servidor PostgreSQL "
                                       "não está disponível nesta versão."));
    }
    return std::make_unique<SqliteEngine>(name);
}

} // namespace store
