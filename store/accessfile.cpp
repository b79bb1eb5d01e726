#include "store/accessfile.h"

#include <QString>

#include <mdbtools.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <memory>
#include <random>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store::access {

namespace {

constexpr std::array<const char*, 5> stationColumns = {"nome", "posto", "rio", "area", "vazao"};

std::string quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

std::string systemError(int error)
{
    switch (error) {
    case ENOENT: return "o arquivo ou a pasta não existe";
    case EACCES:
    case EPERM: return "sem permissão";
    case EROFS: return "sistema de arquivos somente leitura";
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return "disco cheio";
    case EISDIR: return "é uma pasta";
    default: return std::strerror(error);
    }
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void syncFolder(const std::string& path)
{
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// libmdb formats numbers and dates with the C library's locale; the conversion must
// not depend on the user's, so the calling thread reads under "C" meanwhile.
class CLocale {
public:
    CLocale()
        : m_c(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr)))
    {
        if (m_c)
            m_previous = uselocale(m_c);
    }
    ~CLocale()
    {
        if (m_c) {
            uselocale(m_previous);
            freelocale(m_c);
        }
    }
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;

private:
    locale_t m_c;
    locale_t m_previous = LC_GLOBAL_LOCALE;
};

struct CloseMdb {
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
using Mdb = std::unique_ptr<MdbHandle, CloseMdb>;

struct FreeTable {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using TableDef = std::unique_ptr<MdbTableDef, FreeTable>;

Mdb openMdb(const std::string& path, std::string& error)
{
    const FileKind kind = detect(path);
    if (kind == FileKind::Unreadable) {
        error = "Não foi possível ler o arquivo " + quoted(path) + ": " + systemError(errno) + ".";
        return nullptr;
    }
    if (kind == FileKind::Other) {
        error = "O arquivo " + quoted(path) + " não é um banco do Access.";
        return nullptr;
    }
    if (kind == FileKind::Newer) {
        error = "O arquivo " + quoted(path)
            + " é de uma versão do Access mais nova que a do Quelvar antigo e não pode ser convertido.";
        return nullptr;
    }
    Mdb mdb(mdb_open(path.c_str(), MDB_NOFLAGS));
    if (!mdb || !mdb_read_catalog(mdb.get(), MDB_TABLE)) {
        error = "Não foi possível ler o banco do Access " + quoted(path) + ": o arquivo está danificado.";
        return nullptr;
    }
    return mdb;
}

MdbCatalogEntry* findTable(MdbHandle* mdb, const std::string& name)
{
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && strcasecmp(entry->object_name, name.c_str()) == 0)
            return entry;
    }
    return nullptr;
}

// The columns of a table, each bound to a buffer that receives its text on every fetch.
class BoundTable {
public:
    BoundTable(MdbHandle* mdb, MdbCatalogEntry* entry)
        : m_table(mdb_read_table(entry))
    {
        if (!m_table || !mdb_read_columns(m_table.get()))
            return;
        const std::size_t n = m_table->num_cols;
        m_buffers.resize(n);
        m_lengths.assign(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            m_buffers[i].assign(mdb->bind_size + 1, '\0');
            mdb_bind_column(m_table.get(), static_cast<int>(i + 1), m_buffers[i].data(), &m_lengths[i]);
        }
        m_ok = mdb_rewind_table(m_table.get()) == 0;
    }

    bool ok() const { return m_ok; }
    std::size_t columnCount() const { return m_buffers.size(); }
    /// The row count the table's definition records.
    std::size_t recordedRows() const { return m_table->num_rows; }
    MdbColumn* column(std::size_t i) const { return static_cast<MdbColumn*>(g_ptr_array_index(m_table->columns, i)); }
    bool fetch() { return mdb_fetch_row(m_table.get()) != 0; }
    bool isNull(std::size_t i) const { return m_lengths[i] == 0; }
    std::string text(std::size_t i) const { return std::string(m_buffers[i].data(), static_cast<std::size_t>(m_lengths[i])); }
    MdbHandle* mdb() const { return m_table->entry->mdb; }

private:
    TableDef m_table;
    std::vector<std::vector<char>> m_buffers;
    std::vector<int> m_lengths;
    bool m_ok = false;
};

template <typename T>
T readLittleEndian(const unsigned char* p)
{
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bits |= std::uint64_t(p[i]) << (8 * i);
    T value;
    if constexpr (sizeof(T) == 8) {
        std::memcpy(&value, &bits, 8);
    } else {
        const auto narrow = static_cast<std::uint32_t>(bits);
        if constexpr (sizeof(T) == 4) {
            std::memcpy(&value, &narrow, 4);
        } else {
            const auto two = static_cast<std::uint16_t>(bits);
            std::memcpy(&value, &two, sizeof(T));
        }
    }
    return value;
}

bool isNumeric(int type)
{
    switch (type) {
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_NUMERIC: return true;
    default: return false;
    }
}

// A numeric cell as a double. Fixed-size types are decoded from the row's own bytes
// (libmdb's text of them rounds Doubles); Decimal from libmdb's text of it, which is
// exact to its scale.
bool numberOf(const BoundTable& table, std::size_t i, double& value)
{
    MdbColumn* col = table.column(i);
    const int start = col->cur_value_start;
    const int len = col->cur_value_len;
    const auto* p = table.mdb()->pg_buf + start;
    const bool inPage = start >= 0 && len >= 0 && start + len <= static_cast<int>(sizeof table.mdb()->pg_buf);
    auto sized = [&](int size) { return inPage && len == size; };
    switch (col->col_type) {
    case MDB_BYTE:
        if (!sized(1)) break;
        value = p[0];
        return true;
    case MDB_INT:
        if (!sized(2)) break;
        value = readLittleEndian<std::int16_t>(p);
        return true;
    case MDB_LONGINT:
        if (!sized(4)) break;
        value = readLittleEndian<std::int32_t>(p);
        return true;
    case MDB_MONEY:
        if (!sized(8)) break;
        value = static_cast<double>(readLittleEndian<std::int64_t>(p)) / 10000.0;
        return true;
    case MDB_FLOAT: {
        if (!sized(4)) break;
        // A Single holds 0.1 as 0.100000001490116...; Access shows it as 0.1 and so
        // does the new file: the shortest decimal that reads back as the same Single.
        char digits[32];
        const auto done = std::to_chars(digits, digits + sizeof digits - 1, readLittleEndian<float>(p));
        *done.ptr = '\0';
        value = std::strtod(digits, nullptr);
        return true;
    }
    case MDB_DOUBLE:
        if (!sized(8)) break;
        value = readLittleEndian<double>(p);
        return true;
    default: break;
    }
    const std::string text = table.text(i);
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0';
}

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

struct FinalizeStatement {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

std::string engineReason(sqlite3* db)
{
    switch (sqlite3_errcode(db)) {
    case SQLITE_FULL: return "disco cheio";
    case SQLITE_READONLY: return "sem permissão de escrita";
    case SQLITE_CANTOPEN: return "o arquivo não pôde ser aberto";
    default: break;
    }
    const int system = sqlite3_system_errno(db);
    if (system == ENOSPC || system == EFBIG || system == EDQUOT)
        return "disco cheio";
    // A write cut short (a file-size limit, a quota) comes without a system error.
    if (sqlite3_extended_errcode(db) == SQLITE_IOERR_WRITE)
        return "erro de gravação no disco (o disco pode estar cheio)";
    return sqlite3_errmsg(db);
}

// Writes the station table into the existing, empty file at path, in one transaction.
// A failure is told under `shown`, the name the user knows the new database by.
std::string writeStations(const std::string& path, const std::vector<StationRow>& rows, const std::string& shown)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Db db(raw);
    const std::string what = "Não foi possível gravar o banco novo " + quoted(shown) + ": ";
    if (rc != SQLITE_OK)
        return what + (raw ? engineReason(raw) : sqlite3_errstr(rc)) + ".";
    auto exec = [&](const char* sql) { return sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
    if (!exec("PRAGMA synchronous=FULL; BEGIN IMMEDIATE;"
              "CREATE TABLE quelvar (nome TEXT, posto TEXT, rio TEXT, area REAL, vazao REAL);"
              "CREATE INDEX quelvar_nome ON quelvar (nome);"))
        return what + engineReason(db.get()) + ".";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.get(), "INSERT INTO quelvar (nome, posto, rio, area, vazao) VALUES (?, ?, ?, ?, ?)", -1,
                           &st, nullptr)
        != SQLITE_OK)
        return what + engineReason(db.get()) + ".";
    Statement insert(st);
    for (const StationRow& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            const int index = static_cast<int>(c + 1);
            if (const auto* d = std::get_if<double>(&row[c]))
                sqlite3_bind_double(st, index, *d);
            else if (const auto* s = std::get_if<std::string>(&row[c]))
                sqlite3_bind_text(st, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(st, index);
        }
        if (sqlite3_step(st) != SQLITE_DONE)
            return what + engineReason(db.get()) + ".";
        sqlite3_reset(st);
    }
    insert.reset();
    if (!exec("COMMIT"))
        return what + engineReason(db.get()) + ".";
    if (sqlite3_close(db.release()) != SQLITE_OK)
        return what + "o banco não pôde ser fechado.";
    // The rows must be on the disk before the file takes a name anyone uses.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        return what + systemError(error) + ".";
    }
    ::close(fd);
    return {};
}

// A temporary file beside target, removed on destruction unless kept.
class TemporaryFile {
public:
    /// The file gets the mode a new file would get (0666 less the umask), not
    /// mkstemp's 0600, so the converted database is as readable as any other.
    explicit TemporaryFile(const std::string& target)
    {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = folderOf(target) + "/.quelvar-convert-" + std::to_string(::getpid()) + "-"
                + std::to_string(random());
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
                m_path = name;
                return;
            }
            m_error = errno;
            if (m_error != EEXIST)
                return;
        }
    }
    ~TemporaryFile()
    {
        if (!m_path.empty()) {
            ::unlink(m_path.c_str());
            ::unlink((m_path + "-journal").c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return m_path; }
    int error() const { return m_error; }
    void release() { m_path.clear(); }

private:
    std::string m_path;
    int m_error = 0;
};

// Writes the stations of source into a complete, synced temporary file beside target.
std::string prepareConverted(const std::string& source, const std::string& target, TemporaryFile& temporary,
                             std::vector<std::string>* composed = nullptr)
{
    std::vector<StationRow> rows;
    std::string error;
    if (!readStations(source, rows, error))
        return error;
    // The program looks sets up by their names composed (an accent joined to its
    // letter); a name the old file holds with its accents apart keeps its set so.
    std::vector<std::string> changed;
    for (StationRow& row : rows) {
        auto* name = std::get_if<std::string>(&row[0]);
        if (!name)
            continue;
        std::string written = QString::fromStdString(*name).normalized(QString::NormalizationForm_C).toStdString();
        if (written == *name)
            continue;
        if (std::find(changed.begin(), changed.end(), written) == changed.end())
            changed.push_back(written);
        *name = std::move(written);
    }
    if (composed)
        *composed = std::move(changed);
    if (temporary.path().empty())
        return "Não foi possível criar um arquivo na pasta " + quoted(folderOf(target)) + ": "
            + systemError(temporary.error()) + ".";
    return writeStations(temporary.path(), rows, target);
}

// Makes a copy of source at target that never replaces anything, for file systems
// without hard links.
bool copyExclusive(const std::string& source, const std::string& target)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok)
            break;
    }
    const int error = errno;
    ok = ok && ::fsync(out) == 0;
    ::close(in);
    ok = ::close(out) == 0 && ok;
    if (!ok) {
        ::unlink(target.c_str());
        errno = error;
    }
    return ok;
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

} // namespace

FileKind detect(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return FileKind::Unreadable;
    unsigned char header[0x18] = {};
    const std::size_t got = std::fread(header, 1, sizeof header, file);
    const bool failed = std::ferror(file);
    const int error = errno;
    std::fclose(file);
    if (failed) {
        errno = error;
        return FileKind::Unreadable;
    }
    if (got < sizeof header || header[0] != 0 || header[1] != 1 || header[2] != 0 || header[3] != 0)
        return FileKind::Other;
    const char* magic = reinterpret_cast<const char*>(header + 4);
    const bool jet = std::memcmp(magic, "Standard Jet DB", 16) == 0;
    const bool ace = std::memcmp(magic, "Standard ACE DB", 16) == 0;
    if (!jet && !ace)
        return FileKind::Other;
    const std::uint32_t version = readLittleEndian<std::uint32_t>(header + 0x14);
    if (jet && version == MDB_VER_JET3)
        return FileKind::Jet3;
    if (jet && version == MDB_VER_JET4)
        return FileKind::Jet4;
    return FileKind::Newer;
}

bool tableNames(const std::string& path, std::vector<std::string>& names, std::string& error)
{
    CLocale c;
    Mdb mdb = openMdb(path, error);
    if (!mdb)
        return false;
    names.clear();
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry))
            names.emplace_back(entry->object_name);
    }
    return true;
}

bool readTable(const std::string& path, const std::string& name, Table& out, std::string& error)
{
    CLocale c;
    Mdb mdb = openMdb(path, error);
    if (!mdb)
        return false;
    MdbCatalogEntry* entry = findTable(mdb.get(), name);
    if (!entry) {
        error = "O arquivo " + quoted(path) + " não contém a tabela " + quoted(name) + ".";
        return false;
    }
    BoundTable table(mdb.get(), entry);
    if (!table.ok()) {
        error = "Não foi possível ler a tabela " + quoted(name) + " do arquivo " + quoted(path) + ".";
        return false;
    }
    out = Table{};
    for (std::size_t i = 0; i < table.columnCount(); ++i) {
        out.columns.emplace_back(table.column(i)->name);
        out.types.push_back(table.column(i)->col_type);
    }
    while (table.fetch()) {
        auto& row = out.rows.emplace_back();
        for (std::size_t i = 0; i < table.columnCount(); ++i)
            row.push_back(table.isNull(i) ? std::nullopt : std::optional<std::string>(table.text(i)));
    }
    if (out.rows.size() != table.recordedRows()) {
        error = "O banco do Access " + quoted(path) + " está danificado: a tabela " + quoted(name) + " tem "
            + std::to_string(table.recordedRows()) + " linhas, mas só " + std::to_string(out.rows.size())
            + " puderam ser lidas.";
        return false;
    }
    return true;
}

bool readStations(const std::string& path, std::vector<StationRow>& rows, std::string& error)
{
    CLocale c;
    Mdb mdb = openMdb(path, error);
    if (!mdb)
        return false;
    MdbCatalogEntry* entry = findTable(mdb.get(), "quelvar");
    if (!entry) {
        error = "O arquivo " + quoted(path) + " não contém a tabela \"quelvar\".";
        return false;
    }
    BoundTable table(mdb.get(), entry);
    if (!table.ok()) {
        error = "Não foi possível ler a tabela \"quelvar\" do arquivo " + quoted(path) + ".";
        return false;
    }
    std::array<std::size_t, 5> index{};
    std::string missing;
    for (std::size_t k = 0; k < stationColumns.size(); ++k) {
        std::size_t i = 0;
        while (i < table.columnCount() && strcasecmp(table.column(i)->name, stationColumns[k]) != 0)
            ++i;
        if (i == table.columnCount())
            missing += (missing.empty() ? "" : ", ") + std::string(stationColumns[k]);
        index[k] = i;
    }
    if (!missing.empty()) {
        error = "A tabela \"quelvar\" do arquivo " + quoted(path) + " não tem a coluna " + missing + ".";
        return false;
    }
    rows.clear();
    while (table.fetch()) {
        StationRow& row = rows.emplace_back();
        for (const std::size_t i : index) {
            if (table.isNull(i)) {
                row.emplace_back(std::monostate{});
                continue;
            }
            double number = 0;
            if (isNumeric(table.column(i)->col_type) && numberOf(table, i, number))
                row.emplace_back(number);
            else
                row.emplace_back(table.text(i));
        }
    }
    // libmdb stops quietly at a page it cannot read; a file cut short must not pass
    // for a smaller table.
    if (rows.size() != table.recordedRows()) {
        error = "O banco do Access " + quoted(path) + " está danificado: a tabela \"quelvar\" tem "
            + std::to_string(table.recordedRows()) + " linhas, mas só " + std::to_string(rows.size())
            + " puderam ser lidas.";
        rows.clear();
        return false;
    }
    return true;
}

std::string convert(const std::string& source, const std::string& target, std::vector<std::string>* composed)
{
    if (exists(target))
        return "O arquivo " + quoted(target) + " já existe; a conversão não o substitui.";
    TemporaryFile temporary(target);
    std::string error = prepareConverted(source, target, temporary, composed);
    if (!error.empty())
        return error;
    // link() fails rather than replace a file that appeared at target meanwhile.
    if (::link(temporary.path().c_str(), target.c_str()) != 0) {
        const int failure = errno;
        if (failure == EEXIST)
            return "O arquivo " + quoted(target) + " já existe; a conversão não o substitui.";
        if (failure != EPERM && failure != ENOTSUP && failure != EXDEV && failure != EMLINK)
            return "Não foi possível gravar " + quoted(target) + ": " + systemError(failure) + ".";
        if (exists(target))
            return "O arquivo " + quoted(target) + " já existe; a conversão não o substitui.";
        if (::rename(temporary.path().c_str(), target.c_str()) != 0)
            return "Não foi possível gravar " + quoted(target) + ": " + systemError(errno) + ".";
        temporary.release();
    }
    syncFolder(target);
    return {};
}

std::string freeBackupName(const std::string& path)
{
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string stem = path.substr(folder.size());
    const auto dot = stem.rfind('.');
    std::string extension = ".mdb";
    if (dot != std::string::npos && dot > 0) {
        extension = stem.substr(dot);
        stem.resize(dot);
    }
    for (int n = 1;; ++n) {
        const std::string candidate =
            folder + stem + "-access" + (n == 1 ? std::string() : "-" + std::to_string(n)) + extension;
        if (!exists(candidate))
            return candidate;
    }
}

Replacement convertInPlace(const std::string& path, const std::string& wantedBackup)
{
    Replacement result;
    struct stat before;
    if (::stat(path.c_str(), &before) != 0) {
        result.error = "Não foi possível ler o arquivo " + quoted(path) + ": " + systemError(errno) + ".";
        return result;
    }
    TemporaryFile temporary(path);
    result.error = prepareConverted(path, path, temporary);
    if (!result.error.empty())
        return result;

    // The original gets its second name first (a hard link: the same bytes, nothing
    // copied); only then does the new file take the name. Neither step overwrites.
    // The new file is as accessible as the original was.
    ::chmod(temporary.path().c_str(), before.st_mode & 07777);

    std::string backup = wantedBackup.empty() ? freeBackupName(path) : wantedBackup;
    bool linked = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::link(path.c_str(), backup.c_str()) == 0) {
            linked = true;
            break;
        }
        const int failure = errno;
        if (failure == EEXIST) {
            backup = freeBackupName(path);
            continue;
        }
        if ((failure == EPERM || failure == ENOTSUP || failure == EMLINK) && copyExclusive(path, backup)) {
            linked = true;
            break;
        }
        if (errno == EEXIST) {
            backup = freeBackupName(path);
            continue;
        }
        result.error = "Não foi possível guardar o original como " + quoted(backup) + ": " + systemError(errno) + ".";
        return result;
    }
    if (!linked) {
        result.error = "Não foi possível guardar o original como " + quoted(backup) + ".";
        return result;
    }
    syncFolder(path);

    struct stat now;
    if (::stat(path.c_str(), &now) != 0 || !sameFile(before, now)) {
        ::unlink(backup.c_str());
        result.error = "O arquivo " + quoted(path)
            + " foi alterado por outro programa durante a conversão; nada foi mudado. Tente de novo.";
        return result;
    }
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) {
        const int failure = errno;
        ::unlink(backup.c_str());
        result.error = "Não foi possível pôr o banco novo no lugar de " + quoted(path) + ": " + systemError(failure) + ".";
        return result;
    }
    temporary.release();
    syncFolder(path);
    result.backup = backup;
    return result;
}

} // namespace store::access
