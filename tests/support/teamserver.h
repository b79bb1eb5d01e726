// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/pgconnection.h"
#include "store/pgschema.h"
#include "support/pgserver.h"

#include <QString>

#include <gtest/gtest.h>

namespace testsupport {

/// The passwords of the roles the team's server has.
inline const QString AnaPassword = QStringLiteral("ana-Senha-7731");
inline const QString BrunoPassword = QStringLiteral("bruno-Senha-4410");
inline const QString ReaderPassword = QStringLiteral("leitor-Senha-9052");

/// The test program's own server: started before its first case with the roles ana, bruno
/// and leitor (whose every statement the server logs, so a test can see that a reader
/// wrote nothing), stopped after its last; null outside. Including this header registers
/// it once per test program.
inline PgServer*& teamServer()
{
    static PgServer* server = nullptr;
    return server;
}

class TeamServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        teamServer() = new PgServer;
        if (teamServer()->unavailable().isEmpty()) {
            const QString error = teamServer()->admin(
                QStringLiteral("postgres"),
                QStringLiteral("CREATE ROLE ana LOGIN PASSWORD '%1'; CREATE ROLE bruno LOGIN PASSWORD '%2';"
                               " CREATE ROLE leitor LOGIN PASSWORD '%3'; ALTER ROLE leitor SET log_statement = 'all';")
                    .arg(AnaPassword, BrunoPassword, ReaderPassword));
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        }
    }
    void TearDown() override
    {
        delete teamServer();
        teamServer() = nullptr;
    }
};

/// A new database on the team's server (started again if a test stopped it) holding the
/// station tables, written by ana and bruno and read by leitor: its name, or empty when the
/// server could not start or make it.
inline QString newTeamDatabase()
{
    PgServer* server = teamServer();
    if (!server->running() && !server->start())
        return {};
    const QString db = server->newDatabase();
    store::pg::Connection owner(server->socketUri(QStringLiteral("quelvar"), db));
    owner.connect(QStringLiteral("setup"));
    store::pg::createSchema(owner, false, QStringLiteral("setup"));
    const QString error = server->admin(db, QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON quelvar TO ana, bruno;"
                                                           " GRANT SELECT ON quelvar TO leitor;"));
    return error.isEmpty() ? db : QString();
}

inline ::testing::Environment* const teamServerEnvironment = ::testing::AddGlobalTestEnvironment(new TeamServerEnvironment);

} // namespace testsupport
