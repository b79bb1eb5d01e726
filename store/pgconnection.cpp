// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/pgconnection.h"

#include <QHash>
#include <QMutex>
#include <QUrl>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include <libpq-fe.h>

namespace store::pg {

namespace {

// Type OIDs of the server's built-in types (pg_type.dat); they never change.
constexpr Oid Int8Oid = 20;
constexpr Oid Int2Oid = 21;
constexpr Oid Int4Oid = 23;
constexpr Oid Float4Oid = 700;
constexpr Oid Float8Oid = 701;
constexpr Oid NumericOid = 1700;
constexpr Oid BoolOid = 16;

// Guards keptPasswords(). A connection can be made on another thread, where connect() looks a
// password up while this one stores another, so every use of the table below holds this lock.
QMutex passwordsLock;
QHash<QString, QByteArray>& keptPasswords()
{
    static QHash<QString, QByteArray> passwords;
    return passwords;
}

// The key is the text displayUri() gives, so a password is found only when both URIs come to the
// same text. The value comes back as a copy, still usable after the lock is released; a server
// with nothing kept gives an empty array.
QByteArray keptPassword(const QString& display)
{
    const QMutexLocker locker(&passwordsLock);
    return keptPasswords().value(display);
}

QString trimmedMessage(const char* text)
{
    return QString::fromUtf8(text).trimmed();
}

} // namespace

void ResultClear::operator()(pg_result* result) const
{
    PQclear(result);
}

void ConnectionFinish::operator()(pg_conn* connection) const
{
    PQfinish(connection);
}

bool isServerUri(const QString& name)
{
    return name.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || name.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

// The result is also the key of the kept passwords and the URI withoutPassword() returns, so a
// change here alters which password is found as well as what is shown. Extra options follow the
// order of libpq's own table, so the same options written in another order give the same text.
QString displayUri(const QString& uri)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(uri.toUtf8().constData(), &error);
    PQfreemem(error); // libpq's own text may quote the URI, password and all
    if (!options)
        return QStringLiteral("postgresql://…");
    QString user, host, port, dbname;
    QStringList extra;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        // libpq lists every option it knows, and PQconninfoParse fills in no defaults: one the URI
        // does not give has no value here.
        if (!o->val || !*o->val)
            continue;
        const QByteArray key(o->keyword);
        const QString value = QString::fromUtf8(o->val);
        if (key == "password" || key == "passfile")
            continue;
        if (key == "user")
            user = value;
        else if (key == "host" || key == "hostaddr")
            host = host.isEmpty() ? value : host;
        else if (key == "port")
            port = value;
        else if (key == "dbname")
            dbname = value;
        else
            extra << QString::fromLatin1(key) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    // The values were copied into QStrings above, so libpq's array can go before the text is put
    // together.
    PQconninfoFree(options);
    QString out = QStringLiteral("postgresql://");
    if (!user.isEmpty())
        out += QString::fromLatin1(QUrl::toPercentEncoding(user)) + QLatin1Char('@');
    // A socket folder is a path: encoded, as libpq reads it back.
    out += host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('/'))
        ? QLatin1Char('[') + host + QLatin1Char(']')
        : QString::fromLatin1(QUrl::toPercentEncoding(host, ",.-_~"));
    if (!port.isEmpty())
        out += QLatin1Char(':') + port;
    out += QLatin1Char('/');
    if (!dbname.isEmpty())
        out += QString::fromLatin1(QUrl::toPercentEncoding(dbname));
    if (!extra.isEmpty())
        out += QLatin1Char('?') + extra.join(QLatin1Char('&'));
    return out;
}

void keepPassword(const QString& uri, const QString& password)
{
    const QMutexLocker locker(&passwordsLock);
    if (password.isEmpty())
        keptPasswords().remove(displayUri(uri));
    else
        keptPasswords().insert(displayUri(uri), password.toUtf8());
}

// The URI is parsed twice, here for its password and in displayUri() for the text without it. A
// URI with no password leaves one kept earlier in place. One that libpq cannot read gives no
// options, so the loop does not run and nothing is kept.
QString withoutPassword(const QString& uri)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(uri.toUtf8().constData(), &error);
    PQfreemem(error);
    QString password;
    for (PQconninfoOption* o = options; o && o->keyword; ++o) {
        if (o->val && std::strcmp(o->keyword, "password") == 0)
            password = QString::fromUtf8(o->val);
    }
    PQconninfoFree(options);
    const QString shown = displayUri(uri);
    if (!password.isEmpty()) {
        const QMutexLocker locker(&passwordsLock);
        keptPasswords().insert(shown, password.toUtf8());
    }
    return shown;
}

// The sentences have no final stop because fail() adds one. With no SQLSTATE no test matches, and
// the server's text comes back as it is.
QString reasonForState(const QByteArray& state, const QString& serverText)
{
    if (state == "42501")
        return QStringLiteral("o usuário não tem permissão para esta operação no servidor");
    if (state == "23505")
        return QStringLiteral("o servidor não aceita valores repetidos aqui, e outra linha já tem estes");
    if (state == "23502")
        return QStringLiteral("o servidor não aceita este campo vazio");
    if (state == "23514")
        return QStringLiteral("o servidor tem uma regra (CHECK) que recusa estes valores");
    if (state == "22P02" || state == "22003")
        return QStringLiteral("um dos valores não é um número que o servidor aceite nesta coluna");
    if (state == "22021")
        return QStringLiteral("um dos textos não está em UTF-8, e o servidor só guarda UTF-8");
    if (state == "40001" || state == "40P01")
        return QStringLiteral("outro usuário gravava as mesmas linhas ao mesmo tempo; tente de novo");
    if (state == "42P01")
        return QStringLiteral("o banco não contém a tabela \"quelvar\" (crie-a com quelvar-db create)");
    if (state == "42703")
        return QStringLiteral("a tabela \"quelvar\" do servidor não tem as colunas nome, posto, rio, area e vazao");
    if (state == "25006")
        return QStringLiteral("o servidor está em modo somente leitura");
    if (state == "53100")
        return QStringLiteral("o disco do servidor está cheio");
    // Whole families of codes, so that 57P01 and 08006 both read as a lost connection. fail()
    // tests the same prefixes for its flag, and the two have to agree.
    if (state.startsWith("57P") || state.startsWith("08"))
        return QStringLiteral("a conexão com o servidor caiu");
    return serverText;
}

// A failed connection leaves no result to take an SQLSTATE from, so the text itself is searched,
// and the first test that matches wins. When one text holds the failures of several addresses, a
// refused password is therefore told before an address that did not answer.
QString reasonForConnection(const QString& libpqText, const QString& user)
{
    if (libpqText.contains(QLatin1String("password authentication failed")))
        return QStringLiteral("o servidor recusou a senha do usuário \"%1\"").arg(user);
    if (libpqText.contains(QLatin1String("no password supplied")))
        return QStringLiteral("o servidor pede uma senha, e nenhuma foi dada (digite-a, ou ponha-a em ~/.pgpass)");
    if (libpqText.contains(QLatin1String("does not exist")) && libpqText.contains(QLatin1String("database")))
        return QStringLiteral("o banco de dados não existe no servidor");
    if (libpqText.contains(QLatin1String("role")) && libpqText.contains(QLatin1String("does not exist")))
        return QStringLiteral("o servidor não conhece o usuário \"%1\"").arg(user);
    if (libpqText.contains(QLatin1String("no pg_hba.conf entry")))
        return QStringLiteral("o servidor não aceita conexões deste computador com este usuário");
    if (libpqText.contains(QLatin1String("SSL")) && libpqText.contains(QLatin1String("not support")))
        return QStringLiteral("o servidor não oferece conexão segura (TLS), que o endereço exige");
    // libpq words its own part in English but the system's reason in the user's language
    // (a socket that is not there reads "Arquivo ou diretório inexistente"): the reasons
    // are looked for as the system words them now, and in English.
    bool unreachable = libpqText.contains(QLatin1String("timeout expired"))
        || libpqText.contains(QLatin1String("could not translate"));
    // Each error is worded by strerror_r in the current language and looked for in the text, up to
    // the first match. The form used here is the one that returns the text, which need not be in
    // buffer.
    for (const int error : {ECONNREFUSED, ENOENT, ETIMEDOUT, EHOSTUNREACH, ENETUNREACH, EHOSTDOWN, ENETDOWN}) {
        if (unreachable)
            break;
        char buffer[256];
        unreachable = libpqText.contains(QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer)));
    }
    if (unreachable || libpqText.contains(QLatin1String("Connection refused"))
        || libpqText.contains(QLatin1String("No such file")))
        return QStringLiteral("o servidor não responde (ele está ligado? o endereço e a porta estão certos?)");
    if (libpqText.contains(QLatin1String("shutting down")) || libpqText.contains(QLatin1String("starting up")))
        return QStringLiteral("o servidor está sendo desligado ou ligado; tente de novo em instantes");
    // Anything else in libpq's words, on one line and without a stop of its own: the
    // message puts its own after it.
    QString text = libpqText.simplified();
    // connect() ends its sentence with a stop of its own, so all trailing ones go, not just the
    // last.
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// to_chars without a precision writes the fewest digits that read back as the same double, and it
// ignores the locale: 0.5 is sent with a point even where the user writes a comma. NaN and the
// infinities are spelled out as PostgreSQL names them.
QByteArray numberText(double value)
{
    if (std::isnan(value))
        return QByteArrayLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QByteArrayLiteral("Infinity") : QByteArrayLiteral("-Infinity");
    // The longest of these texts, such as -2.2250738585072014e-308, has 24 characters, so 32 hold
    // any double. No NUL is written; the length comes from the end pointer.
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return QByteArray(digits, end - digits);
}

// Reads the server's text form, which exec() asks for with its last argument 0; binary results
// would not parse here. The column's type decides, not the look of the text, so "12" in a text
// column stays a QString.
QVariant cellValue(const pg_result* result, int row, int column)
{
    if (PQgetisnull(result, row, column))
        return {};
    const char* text = PQgetvalue(result, row, column);
    const int size = PQgetlength(result, row, column);
    switch (PQftype(result, column)) {
    case Int8Oid:
    case Int4Oid:
    case Int2Oid: {
        qlonglong v = 0;
        std::from_chars(text, text + size, v);
        return v;
    }
    case Float8Oid:
    case Float4Oid:
    case NumericOid: {
        if (std::strcmp(text, "NaN") == 0)
            return std::nan("");
        if (std::strcmp(text, "Infinity") == 0)
            return HUGE_VAL;
        if (std::strcmp(text, "-Infinity") == 0)
            return -HUGE_VAL;
        double v = 0;
        std::from_chars(text, text + size, v);
        return v;
    }
    // The server writes booleans as t and f; they become the whole numbers 1 and 0.
    case BoolOid:
        return qlonglong(text[0] == 't' ? 1 : 0);
    default:
        return QString::fromUtf8(text, size);
    }
}

// Connects to nothing yet. Members are initialised in the order they are declared, so m_uri must
// stay declared before m_display, which is computed from it.
Connection::Connection(QString uri, QString password)
    : m_uri(std::move(uri)), m_display(displayUri(m_uri)), m_password(password.toUtf8())
{
}

// Blocks until libpq has connected or given up. An older connection is finished only when that
// call returns, and after a failure m_conn is empty, so isOpen() is false.
void Connection::connect(const QString& what)
{
    const QByteArray uri = m_uri.toUtf8();
    // Later entries override earlier ones: the defaults first, then the URI, then what
    // the program needs whatever the URI says.
    std::vector<const char*> keys{"connect_timeout", "keepalives_idle", "keepalives_interval", "keepalives_count", "dbname"};
    // keys and values are matched by position and must grow together. With these keepalives an
    // idle connection whose peer has gone silent is given up after about 10 + 3 × 5 = 25 seconds.
    std::vector<const char*> values{"5", "10", "5", "3", uri.constData()};
    // A password given to this object goes before a kept one. Either is added after dbname and so
    // replaces one written in the URI; with neither, no entry is added. The array must live until
    // PQconnectdbParams returns, since values holds only a pointer into it.
    const QByteArray password = m_password.isEmpty() ? keptPassword(m_display) : m_password;
    if (!password.isEmpty()) {
        keys.push_back("password");
        values.push_back(password.constData());
    }
    // client_encoding stands after the URI so that the URI cannot change it: cellValue() and
    // trimmedMessage() read the server's bytes as UTF-8. The nullptr ends each list.
    keys.insert(keys.end(), {"fallback_application_name", "client_encoding", nullptr});
    values.insert(values.end(), {"quelvar", "UTF8", nullptr});
    // The final 1 lets libpq expand the URI passed as dbname; with 0 the whole URI would be taken
    // for the name of a database.
    m_conn.reset(PQconnectdbParams(keys.data(), values.data(), 1));
    if (!m_conn)
        throw ServerError(what + QStringLiteral(":\nsem memória para a conexão."), {}, true);
    if (PQstatus(m_conn.get()) != CONNECTION_OK) {
        // Both texts belong to the connection, so they are copied before reset() frees it.
        const QString text = trimmedMessage(PQerrorMessage(m_conn.get()));
        const QString user = QString::fromUtf8(PQuser(m_conn.get()));
        m_conn.reset();
        throw ServerError(QStringLiteral("%1:\nnão foi possível conectar a %2: %3.").arg(what, m_display, reasonForConnection(text, user)),
                          {}, true);
    }
}

bool Connection::isOpen() const
{
    // Nothing is asked of the server: a link cut since the last exchange still counts as open
    // until a statement or a read of the socket fails.
    return m_conn && PQstatus(m_conn.get()) == CONNECTION_OK;
}

void Connection::close()
{
    m_conn.reset();
}

std::unique_ptr<Connection> Connection::spare() const
{
    auto other = std::make_unique<Connection>(m_uri);
    // Only the password of this object has to be handed on; connect() finds a kept one by itself,
    // as the same URI gives the same display text.
    other->m_password = m_password;
    return other;
}

void Connection::takeOver(Connection& other)
{
    // A connection this object still had is finished by the assignment.
    m_conn = std::move(other.m_conn);
}

QString Connection::user() const
{
    return m_conn ? QString::fromUtf8(PQuser(m_conn.get())) : QString();
}

int Connection::backendPid() const
{
    return m_conn ? PQbackendPID(m_conn.get()) : 0;
}

int Connection::socket() const
{
    return m_conn ? PQsocket(m_conn.get()) : -1;
}

// Parameters go as text with no types declared, so the server infers each type from its place in
// the statement. A result that is returned is a finished command or a set of rows, perhaps with
// none in it; other outcomes leave through fail().
Result Connection::exec(const char* sql, const QVector<QVariant>& params, const QString& what)
{
    if (!isOpen())
        throw ServerError(what + QStringLiteral(":\na conexão com o servidor caiu."), {}, true);
    std::vector<QByteArray> texts;
    texts.reserve(params.size());
    // These point into the arrays held by texts, which must stay unchanged until PQexecParams has
    // returned.
    std::vector<const char*> pointers;
    pointers.reserve(params.size());
    for (const QVariant& v : params) {
        // libpq takes a null pointer as NULL, while an empty text has a valid pointer and stays an
        // empty string. The empty entry in texts only keeps the two lists in step.
        if (v.isNull()) {
            texts.emplace_back();
            pointers.push_back(nullptr);
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            texts.push_back(numberText(v.toDouble()));
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            texts.push_back(QByteArray::number(v.toLongLong()));
            break;
        default:
            texts.push_back(v.toString().toUtf8());
            break;
        }
        pointers.push_back(texts.back().constData());
    }
    Result result(PQexecParams(m_conn.get(), sql, int(pointers.size()), nullptr, pointers.data(), nullptr, nullptr, 0));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(result.get(), what);
    return result;
}

// result is null when libpq could not make one; then there is no SQLSTATE, and the text is taken
// from the connection.
void Connection::fail(const pg_result* result, const QString& what)
{
    const bool lost = PQstatus(m_conn.get()) != CONNECTION_OK;
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QByteArray code = state ? QByteArray(state) : QByteArray();
    const QString text = result && PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)
        ? trimmedMessage(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY))
        : trimmedMessage(PQerrorMessage(m_conn.get()));
    const QString reason = lost ? QStringLiteral("a conexão com o servidor caiu") : reasonForState(code, text);
    // The connection counts as lost on these codes even while PQstatus still says it is up.
    // PgEngine decides by this flag whether to connect again.
    throw ServerError(what + QStringLiteral(":\n") + reason + QLatin1Char('.'), code, lost || code.startsWith("08") || code.startsWith("57P"));
}

// When BEGIN fails, exec() throws out of the constructor and the destructor does not run, so no
// ROLLBACK follows a transaction that never began.
Transaction::Transaction(Connection& connection, const char* begin, const QString& what) : m_connection(connection)
{
    m_connection.exec(begin, {}, what);
}

// PQexecParams is called directly because exec() throws, and this may run while another exception
// is on its way, where a second one would end the program.
Transaction::~Transaction()
{
    if (m_done || !m_connection.isOpen())
        return;
    // A rollback that fails leaves the connection to be dropped: nothing of it is kept.
    Result result(PQexecParams(m_connection.raw(), "ROLLBACK", 0, nullptr, nullptr, nullptr, nullptr, 0));
    if (!result || PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        m_connection.close();
}

void Transaction::commit(const QString& what)
{
    m_done = true; // a COMMIT that fails has ended the transaction too
    m_connection.exec("COMMIT", {}, what);
}

} // namespace store::pg
