// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/stationfile.h"

#include "store/wholefile.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store::stationfile {

void Closer::operator()(sqlite3* db) const
{
    sqlite3_close_v2(db);
}

void Finalizer::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}

Failure failureOf(sqlite3* db)
{
    if (!db)
        return {SQLITE_NOMEM, 0, "out of memory"};
    Failure failure{sqlite3_extended_errcode(db), sqlite3_system_errno(db), sqlite3_errmsg(db)};
    // A write the system cut short (a file-size limit) leaves no error on the handle, but
    // the file keeps the system's error of its last failed call.
    if (failure.systemError == 0 && (failure.code & 0xff) == SQLITE_IOERR) {
        int last = 0;
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &last) == SQLITE_OK)
            failure.systemError = last;
    }
    return failure;
}

Handle open(const std::string& name, int flags, Failure& failure)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
    Handle db(raw);
    if (rc != SQLITE_OK) {
        failure = raw ? failureOf(raw) : Failure{rc, 0, sqlite3_errstr(rc)};
        if (failure.code == SQLITE_OK)
            failure.code = rc;
        return nullptr;
    }
    if (sqlite3_extended_result_codes(raw, 1) != SQLITE_OK || sqlite3_busy_timeout(raw, busyTimeoutMs) != SQLITE_OK) {
        failure = failureOf(raw);
        return nullptr;
    }
    return db;
}

bool close(Handle& db, Failure& failure)
{
    if (!db)
        return true;
    // sqlite3_close, not _v2: a statement left open is a fault to be told, not hidden.
    if (sqlite3_close(db.get()) != SQLITE_OK) {
        failure = failureOf(db.get());
        return false;
    }
    (void)db.release();
    return true;
}

Statement prepare(sqlite3* db, std::string_view sql, Failure& failure)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        failure = failureOf(db);
        return nullptr;
    }
    return Statement(raw);
}

bool exec(sqlite3* db, const char* sql, Failure& failure)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    failure = failureOf(db);
    return false;
}

std::string systemReason(int error)
{
    switch (error) {
    case ENOENT: return "o arquivo ou a pasta não existe";
    case ENOTDIR: return "o caminho passa por algo que não é uma pasta";
    case EACCES:
    case EPERM: return "sem permissão";
    case EROFS: return "o disco só permite leitura";
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG: return "o disco está cheio";
    case EISDIR: return "é uma pasta";
    case ENAMETOOLONG: return "o nome é longo demais";
    case EIO: return "erro de leitura ou gravação no disco";
    default: return std::strerror(error);
    }
}

namespace {

/// What follows "...: " in the engine's text of a constraint failure: the rule or the columns.
std::string_view detailOf(std::string_view engineText)
{
    const std::size_t colon = engineText.find(": ");
    return colon == std::string_view::npos ? std::string_view() : engineText.substr(colon + 2);
}

bool diskFull(int systemError)
{
#ifdef EDQUOT
    if (systemError == EDQUOT)
        return true;
#endif
    return systemError == ENOSPC || systemError == EFBIG;
}

} // namespace

std::string engineReason(int extended, int systemError, std::string_view engineText)
{
    const int code = extended & 0xff;
    if (code == SQLITE_CONSTRAINT) { // a rule the file itself sets on its rows
        const std::string detail(detailOf(engineText));
        switch (extended) {
        case SQLITE_CONSTRAINT_CHECK: return "o arquivo tem uma regra (CHECK) que recusa estes valores: " + detail;
        case SQLITE_CONSTRAINT_PRIMARYKEY:
        case SQLITE_CONSTRAINT_UNIQUE:
            return "o arquivo não aceita valores repetidos em " + detail + ", e outra linha já tem estes";
        case SQLITE_CONSTRAINT_NOTNULL: return "o arquivo não aceita " + detail + " vazio";
        case SQLITE_CONSTRAINT_TRIGGER:
            return "um gatilho (trigger) do arquivo recusou a gravação: " + std::string(engineText);
        default: return "uma regra do arquivo recusou estes valores";
        }
    }
    if (extended == SQLITE_READONLY_DBMOVED)
        return "o arquivo foi movido ou substituído depois de aberto; feche o Quelvar e abra-o de novo";
    // A write the system refused for want of room comes as an I/O error or a file that
    // cannot be opened (its journal), with the system's error behind it.
    if (code == SQLITE_FULL || diskFull(systemError))
        return "o disco está cheio";
    switch (code) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "o arquivo está bloqueado por outro programa; tente de novo em instantes";
    case SQLITE_READONLY: return "o arquivo ou a sua pasta está protegido contra gravação";
    case SQLITE_IOERR: return "erro de leitura ou gravação no disco";
    case SQLITE_CORRUPT: return "o arquivo está danificado";
    case SQLITE_CANTOPEN: return "o arquivo não existe ou não pode ser aberto";
    case SQLITE_TOOBIG: return "um dos valores é longo demais para o banco de dados"; // past the length limit
    case SQLITE_NOTADB: return "o arquivo não é um banco de dados SQLite";
    case SQLITE_ERROR:
        // A statement past the limit of values is told only by the engine's text.
        if (engineText == "too many SQL variables")
            return "a operação tem valores demais para o banco de dados de uma só vez";
        break;
    default: break;
    }
    return std::string(engineText);
}

std::string engineReason(const Failure& failure)
{
    return engineReason(failure.code, failure.systemError, failure.text);
}

Transaction::~Transaction()
{
    // Nothing useful can be done here with a failure: the handle closes right after.
    if (m_open && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool Transaction::begin(Failure& failure)
{
    // The write lock up front, so a busy file is told before anything is written.
    m_open = exec(m_db, "BEGIN IMMEDIATE", failure);
    return m_open;
}

bool Transaction::commit(Failure& failure)
{
    if (!m_open || !exec(m_db, "COMMIT", failure))
        return false; // the destructor rolls back what COMMIT left open
    m_open = false;
    return true;
}

bool RowWriter::prepare(sqlite3* db, Failure& failure)
{
    m_db = db;
    m_insert = stationfile::prepare(db, insertStatement, failure);
    return m_insert != nullptr;
}

bool RowWriter::add(const Row& row, Failure& failure)
{
    sqlite3_stmt* st = m_insert.get();
    // Every step was checked: a reset has nothing left to report. The texts are bound
    // without a copy: every value is bound again before the next step.
    sqlite3_reset(st);
    bool bound = true;
    for (std::size_t k = 0; k < row.size() && bound; ++k) {
        const int position = static_cast<int>(k + 1);
        const Cell& value = row[k];
        int rc;
        if (const auto* text = std::get_if<std::string_view>(&value))
            rc = sqlite3_bind_text64(st, position, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
        else if (const auto* number = std::get_if<double>(&value))
            rc = sqlite3_bind_double(st, position, *number);
        else
            rc = sqlite3_bind_null(st, position);
        bound = rc == SQLITE_OK;
    }
    if (!bound || sqlite3_step(st) != SQLITE_DONE) {
        failure = failureOf(m_db);
        return false;
    }
    return true;
}

void removeWithJournal(const std::string& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        ::unlink((path + suffix).c_str());
}

int syncFile(const std::string& path)
{
#ifdef _WIN32
    // FlushFileBuffers needs a handle that may write.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC, 0);
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
#endif
    if (fd < 0)
        return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

namespace {

#ifdef _WIN32
constexpr const char* separators = "/\\";
#else
constexpr const char* separators = "/";
#endif

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of(separators);
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.find_last_of(separators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool somethingAt(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

void syncFolder(const std::string& path)
{
#ifndef _WIN32 // a folder has nothing to flush on Windows
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    (void)path;
#endif
}

NewFile::~NewFile()
{
    if (!m_path.empty())
        removeWithJournal(m_path);
}

Creation NewFile::build(const std::string& target, const Filler& fill, const TemporaryName& name)
{
    Creation result;
    result.folder = folderOf(target);
    if (nameOf(target).empty()) {
        result.step = Creation::Step::Invalid;
        return result;
    }
    const std::string stem = result.folder + "/." + nameOf(target) + "." + std::to_string(::getpid()) + ".";
    for (int attempt = 0; m_path.empty(); ++attempt) {
        const std::string candidate = name ? name(result.folder, attempt) : stem + std::to_string(attempt) + ".tmp";
        // 0666 less the umask, as any new file: the database is as readable as another.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            m_path = candidate;
        } else if (errno != EEXIST || attempt == 99) {
            result.step = Creation::Step::Temporary;
            result.error = errno;
            return result;
        }
    }

    Failure& failure = result.failure;
    {
        // The file exists already (empty): the engine opens it, never creates one.
        Handle db = open(m_path, SQLITE_OPEN_READWRITE, failure);
        bool built = db != nullptr;
        if (built) {
            Transaction transaction(db.get());
            built = transaction.begin(failure) && exec(db.get(), schema, failure)
                && (!fill || fill(db.get(), failure, result.message)) && transaction.commit(failure);
        }
        if (!built) {
            result.step = Creation::Step::Fill;
            return result;
        }
        if (!close(db, failure)) {
            result.step = Creation::Step::Close;
            return result;
        }
    }
    // The rows must be on the disk before the file takes a name anyone uses.
    if (const int error = syncFile(m_path); error != 0) {
        result.step = Creation::Step::Sync;
        result.error = error;
    }
    return result;
}

Creation NewFile::place(const std::string& target)
{
    Creation result;
    result.folder = folderOf(target);
    if (const int error = linkWithoutReplacing(m_path, target); error != 0) {
        result.step = error == EEXIST ? Creation::Step::Exists : Creation::Step::Link;
        result.error = error;
        return result;
    }
    m_path.clear();
    syncFolder(target);
    return result;
}

Creation create(const std::string& path, const Filler& fill, const TemporaryName& name)
{
    if (!nameOf(path).empty() && somethingAt(path)) {
        Creation taken;
        taken.step = Creation::Step::Exists;
        taken.folder = folderOf(path);
        return taken;
    }
    NewFile file;
    Creation built = file.build(path, fill, name);
    if (built.step != Creation::Step::Done)
        return built;
    return file.place(path);
}

std::string createDatabase(const std::string& path)
{
    const auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
    // In the folder a new file goes into, a missing entry is the folder.
    const auto folderReason = [](int error) { return error == ENOENT ? std::string("a pasta não existe") : systemReason(error); };
    const Creation done = create(path);
    switch (done.step) {
    case Creation::Step::Done: return {};
    case Creation::Step::Invalid: return "caminho do banco inválido: " + quoted(path);
    case Creation::Step::Exists: return "o arquivo " + quoted(path) + " já existe; nada foi alterado";
    case Creation::Step::Temporary:
        return "não foi possível criar o banco em " + quoted(done.folder) + ": " + folderReason(done.error);
    case Creation::Step::Fill: return "erro do SQLite ao criar o banco: " + engineReason(done.failure);
    case Creation::Step::Close: return "erro do SQLite ao fechar o banco novo";
    case Creation::Step::Sync:
    case Creation::Step::Link: return "não foi possível criar " + quoted(path) + ": " + folderReason(done.error);
    }
    return {};
}

} // namespace store::stationfile
