// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/pgschema.h"

#include "store/pgconnection.h"

#include <libpq-fe.h>

namespace store::pg {

namespace {

// The file's columns are TEXT and REAL; the set name compares byte by byte (COLLATE "C"),
// as the file compares it, and its index serves the reads of a set in id order.
// alterado_por is the server's own: who wrote the row last, for the conflict message.
constexpr const char* StationTable =
    "CREATE TABLE quelvar ("
    " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " nome text COLLATE \"C\","
    " posto text,"
    " rio text,"
    " area double precision,"
    " vazao double precision,"
    " alterado_por text NOT NULL DEFAULT session_user)";

constexpr const char* SetIndex = "CREATE INDEX quelvar_nome_id ON quelvar (nome, id)";

// A NOTIFY of the same payload in one transaction reaches the listeners once, so a
// write of many rows of a set sends one notice. A name past the payload's room is cut:
// no window shows it, since no set name is that long.
constexpr const char* NotifyFunction =
    "CREATE OR REPLACE FUNCTION quelvar_avisa() RETURNS trigger LANGUAGE plpgsql AS $f$\n"
    "BEGIN\n"
    "  IF TG_OP <> 'DELETE' THEN\n"
    "    PERFORM pg_notify('quelvar_conjunto', left(coalesce(NEW.nome, ''), 1900));\n"
    "  END IF;\n"
    "  IF TG_OP = 'DELETE' THEN\n"
    "    PERFORM pg_notify('quelvar_conjunto', left(coalesce(OLD.nome, ''), 1900));\n"
    "  ELSIF TG_OP = 'UPDATE' THEN\n"
    "    IF OLD.nome IS DISTINCT FROM NEW.nome THEN\n"
    "      PERFORM pg_notify('quelvar_conjunto', left(coalesce(OLD.nome, ''), 1900));\n"
    "    END IF;\n"
    "  END IF;\n"
    "  RETURN NULL;\n"
    "END\n"
    "$f$";

constexpr const char* NotifyTrigger =
    "CREATE TRIGGER quelvar_avisa AFTER INSERT OR UPDATE OR DELETE ON quelvar"
    " FOR EACH ROW EXECUTE FUNCTION quelvar_avisa()";

constexpr const char* WriterFunction =
    "CREATE OR REPLACE FUNCTION quelvar_autor() RETURNS trigger LANGUAGE plpgsql AS $f$\n"
    "BEGIN\n"
    "  NEW.alterado_por := session_user;\n"
    "  RETURN NEW;\n"
    "END\n"
    "$f$";

constexpr const char* WriterTrigger =
    "CREATE TRIGGER quelvar_autor BEFORE INSERT OR UPDATE ON quelvar"
    " FOR EACH ROW EXECUTE FUNCTION quelvar_autor()";

constexpr const char* SeriesStations =
    "CREATE TABLE IF NOT EXISTS serie_posto (codigo text PRIMARY KEY NOT NULL, importado text NOT NULL)";

constexpr const char* SeriesDays =
    "CREATE TABLE IF NOT EXISTS serie_dia (codigo text NOT NULL REFERENCES serie_posto (codigo),"
    " data text NOT NULL, vazao double precision, nivel integer NOT NULL CHECK (nivel IN (1, 2)), status integer,"
    " PRIMARY KEY (codigo, data))";

} // namespace

bool hasStationTable(Connection& connection, const QString& what)
{
    const Result r = connection.exec("SELECT to_regclass('quelvar') IS NOT NULL", {}, what);
    return PQntuples(r.get()) == 1 && PQgetvalue(r.get(), 0, 0)[0] == 't';
}

void createSchema(Connection& connection, bool mayExist, const QString& what)
{
    Transaction transaction(connection, "BEGIN", what);
    if (hasStationTable(connection, what)) {
        if (!mayExist)
            throw DataError(what + QStringLiteral(":\no banco %1 já tem a tabela \"quelvar\".").arg(connection.name()));
    } else {
        for (const char* sql : {StationTable, SetIndex, NotifyFunction, NotifyTrigger, WriterFunction, WriterTrigger})
            connection.exec(sql, {}, what);
    }
    connection.exec(SeriesStations, {}, what);
    connection.exec(SeriesDays, {}, what);
    transaction.commit(what);
}

} // namespace store::pg
