// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/recordset.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>
#include <vector>

struct pg_conn;
struct pg_result;

namespace store::pg {

struct ResultClear {
    void operator()(pg_result* result) const;
};
/// A result the program owns, cleared on every way out.
using Result = std::unique_ptr<pg_result, ResultClear>;

struct ConnectionFinish {
    void operator()(pg_conn* connection) const;
};
using ConnectionHandle = std::unique_ptr<pg_conn, ConnectionFinish>;

/// Whether a database name is a PostgreSQL connection URI (postgresql:// or postgres://).
bool isServerUri(const QString& name);

/// The URI without its password, rebuilt from what libpq reads in it (user, host, port,
/// database and the options it knows), fit to show, log or keep in the recent files.
/// A text libpq cannot read comes back as its scheme and "…" only.
QString displayUri(const QString& uri);

/// Keeps a password the user typed for a server, in this process's memory only, for every
/// connection to that URI (its password-free form) made later without one of its own;
/// an empty password forgets it. Never written anywhere.
void keepPassword(const QString& uri, const QString& password);

/// A URI as the program keeps it: the password written in it, if any, kept in memory as
/// keepPassword() keeps one, and the URI returned without it (displayUri()).
QString withoutPassword(const QString& uri);

/// A failure of the server that ended a statement: the message for the user (Portuguese,
/// under `what`), the SQLSTATE when the server sent one, and whether the connection is gone.
class ServerError : public DataError {
public:
    ServerError(const QString& message, QByteArray state, bool connectionLost)
        : DataError(message), m_state(std::move(state)), m_lost(connectionLost)
    {
    }
    const QByteArray& state() const { return m_state; }
    bool connectionLost() const { return m_lost; }

private:
    QByteArray m_state;
    bool m_lost;
};

/// The reason of a server failure in words a user understands, from its SQLSTATE, and
/// the server's own text otherwise.
QString reasonForState(const QByteArray& state, const QString& serverText);
/// The reason a connection could not be made, from libpq's text.
QString reasonForConnection(const QString& libpqText, const QString& user);

/// One connection to a station server. Statements are sent with PQexecParams only, every
/// value as a parameter. The password, when one was typed, stays in this object's memory
/// and is handed to libpq at each connect; otherwise libpq finds it (~/.pgpass, PGPASSWORD).
class Connection {
public:
    explicit Connection(QString uri, QString password = {});
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// The URI as shown (without password).
    const QString& name() const { return m_display; }

    /// Connects (again); throws ServerError with a Portuguese text under `what`.
    void connect(const QString& what);
    /// Whether a connection is up as far as libpq knows.
    bool isOpen() const;
    /// Drops the connection (the next connect() makes a new one).
    void close();
    /// Another connection to the same server with the same password, not made yet (it may
    /// be made on another thread).
    std::unique_ptr<Connection> spare() const;
    /// Goes on with the connection `other` made; `other` is left without one.
    void takeOver(Connection& other);

    /// Runs one statement with its parameters (a null QVariant as NULL, numbers as their
    /// shortest exact text, anything else as UTF-8 text). Throws ServerError.
    Result exec(const char* sql, const QVector<QVariant>& params, const QString& what);

    pg_conn* raw() const { return m_conn.get(); }
    /// The user the server knows this connection by (valid while open).
    QString user() const;
    /// The server process of this connection, to tell its own notifications apart.
    int backendPid() const;
    int socket() const;

private:
    [[noreturn]] void fail(const pg_result* result, const QString& what);

    QString m_uri;
    QString m_display;
    QByteArray m_password;
    ConnectionHandle m_conn;
};

/// A value of a result cell with the type its column has (numbers as double or qlonglong,
/// texts as QString, NULL as a null QVariant).
QVariant cellValue(const pg_result* result, int row, int column);

/// A number as its shortest exact text, in the C form the server reads.
QByteArray numberText(double value);

/// A transaction on a connection, rolled back on every way out unless commit() was reached.
class Transaction {
public:
    Transaction(Connection& connection, const char* begin, const QString& what);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit(const QString& what);

private:
    Connection& m_connection;
    bool m_done = false;
};

} // namespace store::pg
