// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/pgserver.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <arpa/inet.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Runs a private PostgreSQL cluster for tests by driving initdb and pg_ctl through the shell, and
// queries it with libpq. The constructor works in fixed steps: find the programs, make the folder,
// fork the watcher, run initdb, pick a port, start. A step that fails leaves its reason in
// m_unavailable. Later calls share m_bin, m_folder and m_port, so they need a constructor that got
// through. Removing the folder is left to the watcher, which the destructor wakes by closing a
// pipe.
struct Finish {
    void operator()(PGconn* c) const { PQfinish(c); }
};
struct Clear {
    void operator()(PGresult* r) const { PQclear(r); }
};

/// The newest server's programs Debian installed, or empty.
QString serverPrograms()
{
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compares as numbers, since as text "9" would come before "16". A name that is not a whole
    // number, such as "9.6", converts to 0 and goes last.
    std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& v : versions) {
        const QString bin = root.filePath(v + QStringLiteral("/bin"));
        // A version folder can hold client tools alone, so both programs must be there before it
        // is chosen.
        if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    return {};
}

// Binds a socket to port 0 on the loopback address, which makes the kernel choose an unused port,
// then asks which one it got. Gives 0 when a call fails.
int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

int run(const QString& command)
{
    const int status = std::system(command.toLocal8Bit().constData());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

PgServer::PgServer(bool durable) : m_durable(durable)
{
    m_bin = serverPrograms();
    if (m_bin.isEmpty()) {
        m_unavailable = QStringLiteral("no PostgreSQL server programs in /usr/lib/postgresql/*/bin");
        return;
    }
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/quelvar-pg-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        m_unavailable = QStringLiteral("no temporary folder");
        return;
    }
    m_folder = QString::fromLocal8Bit(pattern);
    // The server refuses to run as root: as root, it runs as nobody in a folder given to nobody.
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody || ::chown(pattern.constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
            m_unavailable = QStringLiteral("cannot give the server's folder to the user nobody");
            return;
        }
    }

    // A watcher outlives a crash of the test program: when the pipe's last writer is gone,
    // it stops the server at once and removes the folder.
    int fds[2];
    // Close-on-exec keeps the write end out of the programs started below. A server that inherited
    // it would hold the pipe open after the test program died, and the watcher would never see its
    // end.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        m_unavailable = QStringLiteral("no pipe");
        return;
    }
    // The semicolon lets rm run even when the stop fails, as it does when no server was ever
    // started.
    const QString stopAll = QStringLiteral("cd / && %1 %2/pg_ctl -D %3/data -m immediate -s stop >/dev/null 2>&1; rm -rf %3")
                                .arg(::geteuid() == 0 ? QStringLiteral("runuser -u nobody --") : QString(), m_bin, m_folder);
    const QByteArray stopCommand = stopAll.toLocal8Bit();
    m_watcher = ::fork();
    if (m_watcher == 0) {
        ::setsid();
        ::close(fds[1]);
        char byte;
        // The child closed its own copy of the write end, so read gives 0 once the parent's copy
        // is gone. An interrupted read gives -1 and is tried again.
        while (::read(fds[0], &byte, 1) != 0) {
        }
        const int rc = std::system(stopCommand.constData());
        ::_exit(rc == 0 ? 0 : 1);
    }
    ::close(fds[0]);
    m_watcherPipe = fds[1];

    const QString as = ::geteuid() == 0 ? QStringLiteral("runuser -u nobody -- ") : QString();
    if (run(QStringLiteral("cd %1 && %2%3/initdb -D %1/data -U quelvar --auth-local=trust --auth-host=scram-sha-256 "
                           "-E UTF8 --locale=C.UTF-8 >%1/initdb.log 2>&1")
                .arg(m_folder, as, m_bin))
        != 0) {
        m_unavailable = QStringLiteral("initdb failed (see %1/initdb.log)").arg(m_folder);
        return;
    }
    m_port = freePort();
    if (!start())
        m_unavailable = QStringLiteral("the server did not start:\n%1").arg(log());
}

PgServer::~PgServer()
{
    // Closing the last writer ends the watcher's read; waitpid then holds the destructor until the
    // watcher has run its stop and removal.
    if (m_watcherPipe >= 0)
        ::close(m_watcherPipe);
    if (m_watcher > 0) {
        int status = 0;
        ::waitpid(m_watcher, &status, 0);
    }
}

int PgServer::pgCtl(const QString& arguments) const
{
    const QString as = ::geteuid() == 0 ? QStringLiteral("runuser -u nobody -- ") : QString();
    return run(QStringLiteral("cd %1 && %2%3/pg_ctl -D %1/data %4").arg(m_folder, as, m_bin, arguments));
}

bool PgServer::start()
{
    // No fsync: what is committed reaches the system's cache, which a stop at once (a
    // crash of the server, not of the machine) keeps; the cases run faster.
    const QString quick = m_durable ? QString() : QStringLiteral(" -c fsync=off -c full_page_writes=off");
    // With -w pg_ctl waits, here up to 60 seconds, until the server accepts connections. `quick`
    // begins with a space so that it does not run into the 100 before it.
    m_running = pgCtl(QStringLiteral("-o \"-p %1 -k %2 -c listen_addresses=127.0.0.1 -c max_connections=100%3\" "
                                     "-l %2/log -w -t 60 -s start")
                          .arg(QString::number(m_port), m_folder, quick))
        == 0;
    return m_running;
}

void PgServer::stop()
{
    pgCtl(QStringLiteral("-m immediate -w -s stop"));
    m_running = false;
}

QString PgServer::log() const
{
    QFile f(m_folder + QStringLiteral("/log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString PgServer::uri(const QString& user, const QString& database, const QString& password) const
{
    QString who = QString::fromLatin1(QUrl::toPercentEncoding(user));
    if (!password.isEmpty())
        who += QLatin1Char(':') + QString::fromLatin1(QUrl::toPercentEncoding(password));
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(who, QString::number(m_port), database);
}

QString PgServer::socketUri(const QString& user, const QString& database) const
{
    // The folder stands where a host name would, so its slashes are encoded: /tmp/x becomes
    // %2Ftmp%2Fx. libpq takes a host that begins with a slash for a socket folder. The single
    // arg() call replaces in one pass; with chained calls the "%2" of "%2F" would be taken for a
    // place marker.
    return QStringLiteral("postgresql://%1@%2:%3/%4")
        .arg(user, QString::fromLatin1(QUrl::toPercentEncoding(m_folder)), QString::number(m_port), database);
}

// Opens a connection for each call. A failure comes back as a single row starting with '!', which
// admin() looks for; a statement that gives no rows, such as CREATE ROLE, returns an empty list.
QStringList PgServer::adminRows(const QString& database, const QString& sql) const
{
    const QByteArray info = QStringLiteral("host=%1 port=%2 user=quelvar dbname=%3").arg(m_folder).arg(m_port).arg(database).toUtf8();
    std::unique_ptr<PGconn, Finish> c(PQconnectdb(info.constData()));
    if (PQstatus(c.get()) != CONNECTION_OK)
        return {QStringLiteral("!") + QString::fromUtf8(PQerrorMessage(c.get()))};
    std::unique_ptr<PGresult, Clear> r(PQexec(c.get(), sql.toUtf8().constData()));
    const ExecStatusType status = PQresultStatus(r.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        return {QStringLiteral("!") + QString::fromUtf8(PQerrorMessage(c.get()))};
    QStringList rows;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        QStringList cells;
        for (int j = 0; j < PQnfields(r.get()); ++j)
            cells << (PQgetisnull(r.get(), i, j) ? QStringLiteral("NULL") : QString::fromUtf8(PQgetvalue(r.get(), i, j)));
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

QString PgServer::admin(const QString& database, const QString& sql) const
{
    const QStringList rows = adminRows(database, sql);
    return !rows.isEmpty() && rows.first().startsWith(QLatin1Char('!')) ? rows.first().mid(1) : QString();
}

QString PgServer::adminValue(const QString& database, const QString& sql) const
{
    const QStringList rows = adminRows(database, sql);
    return rows.isEmpty() ? QString() : rows.first();
}

QString PgServer::newDatabase()
{
    const QString name = QStringLiteral("estacoes_%1").arg(++m_databases);
    admin(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(name));
    return name;
}

} // namespace testsupport
