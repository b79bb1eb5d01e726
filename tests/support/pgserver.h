// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace testsupport {

/// A PostgreSQL server of its own for a test program: a cluster made with initdb in a
/// temporary folder, run as an ordinary user (the server refuses root), listening on a
/// Unix socket in that folder and on 127.0.0.1 at a free port. Local connections are
/// trusted (the superuser "quelvar" sets the cases up through them); TCP ones need a
/// password. The server is stopped and the folder removed by the destructor, and by a
/// watcher process when the test program dies any other way.
class PgServer {
public:
    /// `durable`: the server syncs every commit to disk as a real one does (for the load
    /// figures); otherwise it leaves that to the system, which is faster.
    explicit PgServer(bool durable = false);
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    /// Empty when the server runs; otherwise why it could not (binaries missing, …).
    const QString& unavailable() const { return m_unavailable; }

    int port() const { return m_port; }
    const QString& folder() const { return m_folder; }

    /// A URI for `user` over TCP to 127.0.0.1, with `password` in it when one is given.
    QString uri(const QString& user, const QString& database, const QString& password = {}) const;
    /// A URI over the Unix socket (no password asked).
    QString socketUri(const QString& user, const QString& database) const;

    /// Runs statements as the superuser in `database`; returns the server's error, empty on success.
    QString admin(const QString& database, const QString& sql) const;
    /// The first column of the first row of a query, as text ("" for none or NULL).
    QString adminValue(const QString& database, const QString& sql) const;
    /// Every row of a query, its columns joined with '|'.
    QStringList adminRows(const QString& database, const QString& sql) const;

    /// A new empty database; returns its name.
    QString newDatabase();

    /// Stops the server at once (no clean shutdown), and starts it again on the same port.
    void stop();
    bool start();
    bool running() const { return m_running; }

    /// What the server wrote to its log so far.
    QString log() const;

private:
    int pgCtl(const QString& arguments) const;

    QString m_bin;
    QString m_folder;
    QString m_unavailable;
    int m_port = 0;
    int m_databases = 0;
    bool m_running = false;
    bool m_durable = false;
    pid_t m_watcher = -1;
    int m_watcherPipe = -1;
};

} // namespace testsupport
