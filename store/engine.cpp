// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/engine.h"

#include "store/recordset.h"
#include "store/sqliteengine.h"

namespace store {

bool isServerName(const QString& name)
{
    return name.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || name.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

std::unique_ptr<StationEngine> engineFor(const QString& name)
{
    if (isServerName(name)) {
        // The engine of a PostgreSQL server goes here, the one place that chooses an engine.
        // The name is not repeated: a server's may hold a password.
        throw DataError(QStringLiteral("Não foi possível abrir o banco de dados:\no acesso a um servidor PostgreSQL "
                                       "não está disponível nesta versão."));
    }
    return std::make_unique<SqliteEngine>(name);
}

} // namespace store
