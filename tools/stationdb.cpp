#include "tools/stationdb.h"

#include "tools/csv.h"
#include "tools/number.h"

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {

namespace {

constexpr std::array<std::string_view, 5> columns = {"nome", "posto", "rio", "area", "vazao"};

constexpr const char* schema =
    "CREATE TABLE quelvar (nome TEXT, posto TEXT, rio TEXT, area REAL, vazao REAL);"
    "CREATE INDEX quelvar_nome ON quelvar (nome);";

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

struct FinalizeStatement {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

std::string inQuotes(std::string_view s)
{
    return "\"" + std::string(s) + "\"";
}

std::string systemError(int error)
{
    switch (error) {
    case ENOENT: return "a pasta não existe";
    case ENOTDIR: return "o caminho passa por algo que não é uma pasta";
    case EACCES:
    case EPERM: return "sem permissão";
    case EROFS: return "sistema de arquivos somente leitura";
    case ENOSPC: return "disco cheio";
    case EISDIR: return "é uma pasta";
    default: return std::strerror(error);
    }
}

// Opens a database file with the given flags, returning null and an error message on failure.
Db openDb(const std::string& path, int flags, std::string& error)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) {
        error = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        return nullptr;
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 2000);
    return db;
}

bool exec(sqlite3* db, const char* sql, std::string& error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// Removes the temporary file of a creation and whatever SQLite left beside it.
void removeTemporary(const std::string& temporary)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        ::unlink((temporary + suffix).c_str());
}

// Moves a finished file to its final name only if that name is free. link() refuses
// an existing target on every file system that has hard links; renameat2 with
// RENAME_NOREPLACE covers the ones that do not.
int linkWithoutReplacing(const std::string& from, const std::string& to)
{
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    const int linkError = errno;
    if (linkError != EPERM && linkError != ENOTSUP && linkError != EOPNOTSUPP && linkError != ENOSYS
        && linkError != EMLINK)
        return linkError;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    return errno == EINVAL ? linkError : errno;
}

// True when a set name has upper-case letters (ASCII, or Latin-1 capitals such as "Ã"):
// the program looks sets up by their lower-cased name and would not find such a set.
bool hasCapitals(std::string_view name)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 'A' && c <= 'Z')
            return true;
        if (c == 0xC3 && i + 1 < name.size()) {
            const auto next = static_cast<unsigned char>(name[i + 1]);
            if (next >= 0x80 && next <= 0x9E && next != 0x97)
                return true;
        }
    }
    return false;
}

bool isBlank(std::string_view s)
{
    return s.find_first_not_of(" \t") == std::string_view::npos;
}

struct StationRow {
    std::string nome, posto, rio;
    std::optional<double> area, vazao;
};

// Checks the CSV text and turns it into rows; fills error on the first fault.
std::vector<StationRow> readRows(std::string_view csv, std::string& error)
{
    CsvResult parsed = parseCsv(csv);
    if (parsed.error) {
        error = "linha " + std::to_string(parsed.error->line) + ": " + parsed.error->message;
        return {};
    }
    const std::string expected = "nome,posto,rio,area,vazao";
    if (parsed.records.empty()) {
        error = "o arquivo CSV está vazio; esperado o cabeçalho " + inQuotes(expected);
        return {};
    }
    const CsvRecord& header = parsed.records.front();
    if (!std::equal(header.fields.begin(), header.fields.end(), columns.begin(), columns.end())) {
        std::string found;
        for (const std::string& f : header.fields)
            found += (found.empty() ? "" : ",") + f;
        error = "linha " + std::to_string(header.line) + ": cabeçalho " + inQuotes(found) + "; esperado "
            + inQuotes(expected);
        return {};
    }

    std::vector<StationRow> rows;
    rows.reserve(parsed.records.size() - 1);
    for (std::size_t r = 1; r < parsed.records.size(); ++r) {
        CsvRecord& record = parsed.records[r];
        const std::string where = "linha " + std::to_string(record.line) + ": ";
        if (record.fields.size() != columns.size()) {
            error = where + std::to_string(record.fields.size()) + (record.fields.size() == 1 ? " campo" : " campos")
                + "; esperados 5 (" + expected + ")";
            return {};
        }
        StationRow row{std::move(record.fields[0]), std::move(record.fields[1]), std::move(record.fields[2]), {}, {}};
        for (int k : {3, 4}) {
            const std::string& text = record.fields[k];
            if (isBlank(text))
                continue;
            const std::optional<double> value = parseNumber(text);
            if (!value) {
                error = where + "valor inválido na coluna " + std::string(columns[k]) + ": " + inQuotes(text)
                    + " (esperado um número com ponto decimal, ou vazio)";
                return {};
            }
            // As in the grid: a drainage area or a flow is never negative.
            if (*value < 0) {
                error = where + "valor negativo na coluna " + std::string(columns[k]) + ": " + inQuotes(text);
                return {};
            }
            (k == 3 ? row.area : row.vazao) = value;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Checks that the open database has table "quelvar" with the five columns.
bool checkTable(sqlite3* db, const std::string& path, std::string& error)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA table_info(quelvar)", -1, &raw, nullptr) != SQLITE_OK) {
        error = inQuotes(path) + " não é um banco de postos: " + sqlite3_errmsg(db);
        return false;
    }
    Statement info(raw);
    std::set<std::string> present;
    int rc;
    while ((rc = sqlite3_step(info.get())) == SQLITE_ROW)
        present.insert(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1)));
    if (rc != SQLITE_DONE) {
        error = inQuotes(path) + " não é um banco de postos: " + sqlite3_errmsg(db);
        return false;
    }
    if (present.empty()) {
        error = "o banco " + inQuotes(path) + " não contém a tabela \"quelvar\"";
        return false;
    }
    for (std::string_view column : columns) {
        if (!present.contains(std::string(column))) {
            error = "a tabela \"quelvar\" de " + inQuotes(path) + " não tem a coluna " + inQuotes(column);
            return false;
        }
    }
    return true;
}

bool insertRows(sqlite3* db, const std::vector<StationRow>& rows, std::string& error)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO quelvar (nome, posto, rio, area, vazao) VALUES (?, ?, ?, ?, ?)", -1,
                           &raw, nullptr)
        != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    Statement insert(raw);
    for (const StationRow& row : rows) {
        sqlite3_reset(insert.get());
        int i = 1;
        for (const std::string* text : {&row.nome, &row.posto, &row.rio})
            sqlite3_bind_text(insert.get(), i++, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
        for (const std::optional<double>* number : {&row.area, &row.vazao}) {
            if (*number)
                sqlite3_bind_double(insert.get(), i++, **number);
            else
                sqlite3_bind_null(insert.get(), i++);
        }
        if (sqlite3_step(insert.get()) != SQLITE_DONE) {
            error = sqlite3_errmsg(db);
            return false;
        }
    }
    return true;
}

} // namespace

std::string createDatabase(const std::string& path)
{
    const std::filesystem::path target(path);
    if (path.empty() || !target.has_filename())
        return "caminho do banco inválido: " + inQuotes(path);
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0)
        return "o arquivo " + inQuotes(path) + " já existe; nada foi alterado";

    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string temporary;
    for (int attempt = 0;; ++attempt) {
        temporary = (folder / ("." + target.filename().string() + "." + std::to_string(::getpid()) + "."
                               + std::to_string(attempt) + ".tmp"))
                        .string();
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            break;
        }
        if (errno != EEXIST || attempt == 99)
            return "não foi possível criar o banco em " + inQuotes(folder.string()) + ": " + systemError(errno);
    }

    std::string error;
    {
        Db db = openDb(temporary, SQLITE_OPEN_READWRITE, error);
        if (!db || !exec(db.get(), "BEGIN", error) || !exec(db.get(), schema, error)
            || !exec(db.get(), "COMMIT", error)) {
            db.reset();
            removeTemporary(temporary);
            return "erro do SQLite ao criar o banco: " + error;
        }
        if (sqlite3_close(db.release()) != SQLITE_OK) {
            removeTemporary(temporary);
            return "erro do SQLite ao fechar o banco novo";
        }
    }

    if (const int linkError = linkWithoutReplacing(temporary, path); linkError != 0) {
        removeTemporary(temporary);
        if (linkError == EEXIST)
            return "o arquivo " + inQuotes(path) + " já existe; nada foi alterado";
        return "não foi possível criar " + inQuotes(path) + ": " + systemError(linkError);
    }
    return {};
}

ImportResult importStations(const std::string& path, std::string_view csv)
{
    ImportResult result;
    const std::vector<StationRow> rows = readRows(csv, result.error);
    if (!result.error.empty())
        return result;

    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        result.error = error == ENOENT
            ? "o banco " + inQuotes(path) + " não existe (crie-o com \"quelvar-db create\")"
            : "não foi possível abrir o banco " + inQuotes(path) + ": " + systemError(error);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.error = inQuotes(path) + " não é um arquivo";
        return result;
    }

    // SQLITE_OPEN_READWRITE without SQLITE_OPEN_CREATE: a file that vanished meanwhile
    // is an error, never a new empty database.
    std::string error;
    Db db = openDb(path, SQLITE_OPEN_READWRITE, error);
    if (!db) {
        result.error = "não foi possível abrir o banco " + inQuotes(path) + ": " + error;
        return result;
    }
    if (!checkTable(db.get(), path, result.error))
        return result;

    if (!exec(db.get(), "BEGIN IMMEDIATE", error) || !insertRows(db.get(), rows, error)
        || !exec(db.get(), "COMMIT", error)) {
        std::string ignored;
        if (!sqlite3_get_autocommit(db.get()))
            exec(db.get(), "ROLLBACK", ignored);
        result.error = "erro do SQLite; nada foi importado: " + error;
        return result;
    }
    result.imported = rows.size();

    std::set<std::string> warned;
    for (const StationRow& row : rows) {
        if (hasCapitals(row.nome) && warned.insert(row.nome).second)
            result.warnings.push_back("o conjunto " + inQuotes(row.nome)
                                      + " tem letras maiúsculas; o programa procura os conjuntos pelo nome em"
                                        " minúsculas e não o encontrará");
    }
    return result;
}

} // namespace tools
