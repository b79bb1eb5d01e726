// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/connection.h"

#include "store/database.h"

#include <QFile>

#include <sqlite3.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace store {

// Opens SQLite connections, moves values between Qt variants and statements, wraps writes in a
// transaction, and tells one database file from another. lastError reads what the connection
// remembers of its latest call, so it has to be asked before another call on that connection.
// bindValue and columnValue are counterparts: what one reads from a row the other can bind again,
// so a statement can find that row by its contents. markOf gets its identity through identityOf,
// which in turn relies on stateOf, the platform-specific step.
EngineError lastError(sqlite3* db)
{
    // SQLite hands back no connection at all when it cannot allocate one, so there is nothing to
    // ask and the answer is fixed.
    if (!db)
        return {SQLITE_NOMEM, QStringLiteral("out of memory")};
    return {sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db))};
}

ConnectionHandle openConnection(const QString& path, EngineError& error)
{
    // A connection is only ever used by the thread that opened it: without the engine's
    // own lock on it, reading a value costs no lock and unlock (an eighth of a big copy).
    stationfile::Failure failure;
    // SQLITE_OPEN_URI makes the engine read the string as a URI. With no SQLITE_OPEN_CREATE, a
    // missing file is a failure, not a new empty database.
    ConnectionHandle db = stationfile::open(readWriteUri(path).toStdString(),
                                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, failure);
    if (!db)
        error = {failure.code, QString::fromStdString(failure.text)};
    return db;
}

StatementHandle prepare(sqlite3* db, const QString& sql)
{
    sqlite3_stmt* raw = nullptr;
    const QByteArray text = sql.toUtf8();
    // The null tail pointer means that text after the first statement goes unnoticed. SQL that is
    // empty or just a comment also gives a null statement, but with no error set.
    sqlite3_prepare_v2(db, text.constData(), int(text.size()), &raw, nullptr);
    return StatementHandle(raw);
}

int bindValue(sqlite3_stmt* statement, int position, const QVariant& value)
{
    // Tested first: in the default case below, the registered converter would turn a byte FF into
    // U+FFFD, and the bound text would no longer match the row.
    if (value.metaType() == QMetaType::fromType<RawText>()) {
        const QByteArray bytes = value.value<RawText>().bytes;
        return sqlite3_bind_text64(statement, position, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    if (value.isNull() && value.typeId() != QMetaType::QString)
        return sqlite3_bind_null(statement, position);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Bool:
        return sqlite3_bind_int64(statement, position, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(statement, position, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob64(statement, position, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
    }
    default: {
        // A null QString is the empty text: the program's texts are never NULL.
        const QByteArray text = value.toString().toUtf8();
        // constData() is not null even for a null QByteArray, so the engine binds empty text; a
        // null pointer would bind NULL. SQLITE_TRANSIENT makes it copy the bytes, which die with
        // this scope.
        return sqlite3_bind_text64(statement, position, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    }
}

QVariant columnValue(sqlite3_stmt* statement, int column)
{
    // The type is asked before the value is fetched, because fetching may convert the column and
    // leave its type undefined.
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
        const char* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        // Asked after sqlite3_column_text, so that the count is of the UTF-8 form just fetched.
        const int size = sqlite3_column_bytes(statement, column);
        // A U+FFFD in the result is no proof of bad bytes, as the file may really hold that
        // character. Encoding back decides: EF BF BD returns unchanged, while a lone FF comes back
        // as EF BF BD and differs.
        QString text = QString::fromUtf8(data, size);
        // fromUtf8 puts U+FFFD for what is not UTF-8: such a text is kept as its bytes.
        if (text.contains(QChar::ReplacementCharacter) && text.toUtf8() != QByteArrayView(data, size)) {
            // The static makes the registration run once, when the first such text is met.
            static const bool shown = QMetaType::registerConverter<RawText, QString>(
                [](const RawText& raw) { return QString::fromUtf8(raw.bytes); });
            (void)shown;
            return QVariant::fromValue(RawText{QByteArray(data, size)});
        }
        return QVariant(text);
    }
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                   sqlite3_column_bytes(statement, column)));
    default:
        return {};
    }
}

// The connection is borrowed and must outlive this object, whose destructor may still roll back on
// it.
WriteTransaction::WriteTransaction(sqlite3* db)
    : m_db(db)
{
    // Take the write lock up front, so a busy file is reported before anything is written.
    m_begun = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!m_begun)
        m_error = lastError(db);
}

WriteTransaction::~WriteTransaction()
{
    if (m_begun && !m_done)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool WriteTransaction::commit()
{
    if (!m_begun || m_done)
        return false;
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // Read before the ROLLBACK, which would replace the connection's error with its own
        // result.
        m_error = lastError(m_db);
        // Autocommit is still off when the failed COMMIT left the transaction open, as a busy file
        // does. After some errors the engine has already rolled back, and there is nothing left to
        // undo.
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_done = true;
        return false;
    }
    m_done = true;
    return true;
}

#ifndef _WIN32 // Windows: filestate_win.cpp
std::optional<FileState> stateOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // Seconds and nanoseconds join into one number: 5 s and 7 ns give 5000000007.
    return FileState{FileIdentity{info.st_dev, info.st_ino},
                     qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec, qint64(info.st_size)};
}
#endif

std::optional<FileMark> markOf(const QString& path)
{
    const std::optional<FileIdentity> identity = identityOf(path);
    if (!identity)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The counter takes bytes 24 to 27, so 28 bytes are enough. An empty file is a valid empty
    // database to SQLite but has no header, and so no mark.
    const QByteArray header = file.read(28);
    if (header.size() < 28)
        return std::nullopt;
    quint32 counter = 0;
    // Bytes 00 00 01 02 give 258. The quint8 cast keeps a byte of 0x80 or more from being
    // sign-extended over the higher bits.
    for (int i = 24; i < 28; ++i) // big-endian, at offset 24
        counter = (counter << 8) | quint8(header.at(i));
    return FileMark{*identity, counter};
}

std::optional<FileIdentity> identityOf(const QString& path)
{
    if (std::optional<FileState> state = stateOf(path))
        return state->identity;
    return std::nullopt;
}

} // namespace store
