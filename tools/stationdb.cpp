/*
 * Creates, fills and dumps the SQLite file that holds table quelvar, and turns errno and SQLite
 * error codes into sentences for the user. An import decodes and parses the whole CSV, settles
 * delimiter and decimal sign, folds the names, and only then opens the database and inserts every
 * row in one transaction. An export goes the other way: one SELECT builds the CSV in memory, and
 * writing a file is a separate call. Import and export both check the table before using it.
 * Failure travels as text, so an empty error string means success.
 */
#include "tools/stationdb.h"

#include "tools/csv.h"
#include "tools/number.h"

#include "store/setname.h"
#include "store/wholefile.h"

#include <QStringList>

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

// Several codes share one sentence where the user's remedy is the same: a used-up quota (EDQUOT)
// or a file over the size limit (EFBIG) reads as a full disk.
std::string systemReason(int error)
{
    switch (error) {
    case ENOENT: return "o arquivo ou a pasta não existe";
    case ENOTDIR: return "o caminho passa por algo que não é uma pasta";
    case EACCES:
    case EPERM: return "sem permissão";
    case EROFS: return "sistema de arquivos somente leitura";
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return "o disco está cheio";
    case EISDIR: return "é uma pasta";
    case ENAMETOOLONG: return "o nome é longo demais";
    case EIO: return "erro de leitura ou gravação no disco";
    // Codes without a sentence here get the C library's own text, which may be in another
    // language.
    default: return std::strerror(error);
    }
}

// Reads the last error kept by the connection, so call it right after the failure, before another
// SQLite call on the same connection replaces that error.
std::string sqliteReason(sqlite3* db)
{
    // A rule the file sets on its rows: the rule, or the columns, follow "...: ".
    const std::string text = sqlite3_errmsg(db);
    // SQLite writes "UNIQUE constraint failed: quelvar.nome"; the part after the first ": " is
    // "quelvar.nome". Without a colon the detail stays empty.
    const std::size_t colon = text.find(": ");
    const std::string detail = colon == std::string::npos ? std::string() : text.substr(colon + 2);
    // The extended codes are tried first: all the constraint kinds share one primary code, so the
    // second switch alone could not tell a CHECK from a repeated key.
    switch (sqlite3_extended_errcode(db)) {
    case SQLITE_CONSTRAINT_CHECK: return "o arquivo tem uma regra (CHECK) que recusa estes valores: " + detail;
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE: return "o arquivo não aceita valores repetidos em " + detail + ", e outra linha já tem estes";
    case SQLITE_CONSTRAINT_NOTNULL: return "o arquivo não aceita " + detail + " vazio";
    case SQLITE_CONSTRAINT_TRIGGER: return "um gatilho (trigger) do arquivo recusou a gravação: " + text;
    default: break;
    }
    // The low byte of an extended code is its primary code: SQLITE_IOERR_READ is 266, and 266 &
    // 0xff is 10, SQLITE_IOERR. One case thus covers a whole family.
    switch (sqlite3_extended_errcode(db) & 0xff) {
    case SQLITE_CONSTRAINT: return "uma regra do arquivo recusou estes valores";
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "o arquivo está bloqueado por outro programa; tente de novo em instantes";
    case SQLITE_READONLY: return "o arquivo ou a sua pasta está protegido contra gravação";
    case SQLITE_IOERR: return "erro de leitura ou gravação no disco";
    case SQLITE_CORRUPT: return "o arquivo está danificado";
    case SQLITE_FULL: return "o disco está cheio";
    case SQLITE_CANTOPEN: return "o arquivo não existe ou não pode ser aberto";
    case SQLITE_NOTADB: return "o arquivo não é um banco de dados SQLite";
    case SQLITE_TOOBIG: return "um dos valores é longo demais para o banco de dados";
    case SQLITE_ERROR:
        // A statement past the limit of values is told only by the engine's text.
        if (std::strcmp(sqlite3_errmsg(db), "too many SQL variables") == 0)
            return "a operação tem valores demais para o banco de dados de uma só vez";
        return sqlite3_errmsg(db);
    default: return sqlite3_errmsg(db);
    }
}

namespace {

// The order is a contract: 0 to 2 are texts, 3 and 4 are numbers. The header check, the field
// loops, the INSERT and the SELECT all count on these positions, so a change here must be made in
// each of them.
constexpr std::array<std::string_view, 5> columns = {"nome", "posto", "rio", "area", "vazao"};

// The index serves the lookup of a set by name. It is not unique, because a set is simply all the
// rows that share one nome.
constexpr const char* schema =
    "CREATE TABLE quelvar (nome TEXT, posto TEXT, rio TEXT, area REAL, vazao REAL);"
    "CREATE INDEX quelvar_nome ON quelvar (nome);";

// sqlite3_close refuses to close while a statement is still open. Declare each Statement after its
// Db, so that it is destroyed first.
struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

// Finalizing also ends a read in progress, so returning from the middle of a step loop leaves
// nothing open on the connection.
struct FinalizeStatement {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Quotes inside the text are not doubled: the result suits messages, not SQL or CSV.
std::string inQuotes(std::string_view s)
{
    return "\"" + std::string(s) + "\"";
}

// For the folder a new file goes into: there a missing entry is the folder.
std::string systemError(int error)
{
    return error == ENOENT ? "a pasta não existe" : systemReason(error);
}

// Opens a database file with the given flags, returning null and an error message on failure.
Db openDb(const std::string& path, int flags, std::string& error)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // SQLite usually hands back a handle even when opening fails, and that handle must be closed
    // too, so it gets its owner before the result is checked.
    Db db(raw);
    if (rc != SQLITE_OK) {
        // The handle is null only when SQLite could not allocate it; then the return code is the
        // only source for a message.
        error = raw ? sqliteReason(raw) : sqlite3_errstr(rc);
        return nullptr;
    }
    // With the timeout, a lock held by another program is waited for up to 2000 ms before the call
    // fails as busy.
    if (sqlite3_extended_result_codes(raw, 1) != SQLITE_OK || sqlite3_busy_timeout(raw, 2000) != SQLITE_OK) {
        error = sqliteReason(raw);
        return nullptr;
    }
    return db;
}

// Runs one or more statements separated by semicolons and stops at the first that fails. A
// transaction already begun may still be open afterwards; ending it is up to the caller.
bool exec(sqlite3* db, const char* sql, std::string& error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    // The reason comes from the connection, so the message sqlite3_exec allocated is only freed.
    error = sqliteReason(db);
    sqlite3_free(message);
    return false;
}

// Removes the temporary file of a creation and whatever SQLite left beside it.
void removeTemporary(const std::string& temporary)
{
    // The empty suffix stands for the file itself. Companions that do not exist make unlink fail,
    // which is ignored.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        ::unlink((temporary + suffix).c_str());
}

/// Paths are UTF-8 text in this program; std::filesystem on Windows would read and write
/// narrow text in the C library's code page instead (msvcrt's: Latin-1).
std::filesystem::path pathOf(const std::string& text)
{
#ifdef _WIN32
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
    return text;
#endif
}

std::string textOf(const std::filesystem::path& path)
{
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.string();
#endif
}

// Moves a finished file to its final name only if that name is free. link() refuses
// an existing target on every file system that has hard links; renameat2 with
// RENAME_NOREPLACE covers the ones that do not.
int linkWithoutReplacing(const std::string& from, const std::string& to)
{
    // The link gives the file its final name in one step, and the temporary name is dropped after
    // it. If that unlink fails the creation still counts as done, with the extra name left behind.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    const int linkError = errno;
    // These codes say that a hard link cannot be made here, so the rename is tried. Others, EEXIST
    // above all, are the final answer.
    if (linkError != EPERM && linkError != ENOTSUP && linkError != EOPNOTSUPP && linkError != ENOSYS
        && linkError != EMLINK)
        return linkError;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL means that the file system does not know the no-replace flag either, so the error of
    // link() is the one that tells more.
    return errno == EINVAL ? linkError : errno;
}

// True for an empty text as well, since nothing is found in it.
bool isBlank(std::string_view s)
{
    return s.find_first_not_of(" \t") == std::string_view::npos;
}

using Text = std::optional<std::string>;

// A missing value is stored as NULL. For the texts that differs from an empty string, which is a
// value of its own.
struct StationRow {
    Text nome, posto, rio;
    std::optional<double> area, vazao;
};

// The thousands sign is whichever of the two the decimal sign is not: "1.432,5" goes with a
// decimal comma, "1,432.5" with a decimal point.
char groupFor(char decimal)
{
    return decimal == ',' ? '.' : ',';
}

std::string delimiterName(char delimiter)
{
    // A tab is named in words because it could not be seen between quotes.
    return delimiter == '\t' ? "tabulação" : inQuotes(std::string(1, delimiter));
}

// Added to the errors about a row, because a wrongly detected delimiter or decimal sign may be the
// real cause of the fault.
std::string dialectText(const CsvDialect& d)
{
    return "lido com " + delimiterName(d.delimiter) + " entre os campos e "
        + (d.decimal == ',' ? "vírgula" : "ponto") + " decimal";
}

// With ';' this gives "nome;posto;rio;area;vazao". The import quotes it in errors and the export
// writes it as its first line, so a file written here passes headerMatches.
std::string expectedHeader(char delimiter)
{
    std::string h;
    for (std::string_view c : columns)
        h += (h.empty() ? "" : std::string(1, delimiter)) + std::string(c);
    return h;
}

// A header field as compared: spaces trimmed and runs of them made one, lower case,
// accents dropped ("  Área " -> "area").
QString headerKey(const std::string& field)
{
    // Form D splits "Á" into "A" and a combining accent, which the next line can then drop. It
    // leaves "²" and "³" alone; a compatibility form would make "km²" into "km2", and the grid's
    // captions would no longer match.
    QString key = QString::fromUtf8(field).simplified().toLower().normalized(QString::NormalizationForm_D);
    key.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    return key;
}

bool headerMatches(const CsvRecord& header)
{
    // The column names, and the grid's captions "Área de drenagem (km²)" and
    // "     Vazão      (m³/s)" as headerKey turns them.
    static const std::array<QStringList, 5> accepted = {
        QStringList{QStringLiteral("nome")},
        QStringList{QStringLiteral("posto")},
        QStringList{QStringLiteral("rio")},
        QStringList{QStringLiteral("area"), QStringLiteral("area de drenagem (km²)")},
        QStringList{QStringLiteral("vazao"), QStringLiteral("vazao (m³/s)")},
    };
    // The count comes first because the loop below indexes the fields by column; the order of the
    // columns must match too.
    if (header.fields.size() != columns.size())
        return false;
    for (std::size_t k = 0; k < columns.size(); ++k)
        if (!accepted[k].contains(headerKey(header.fields[k])))
            return false;
    return true;
}

// The decimal separator the numbers of a file show: the first number that reads under
// only one of the two conventions decides. Numbers such as "1.432", which read under
// both ("1.432" or 1432), decide nothing; if only such numbers are found the file is
// refused, since a guess could make a value a thousand times too large or small.
std::optional<char> detectDecimal(const std::vector<CsvRecord>& records, std::string& error)
{
    const CsvRecord* ambiguousRecord = nullptr;
    std::size_t ambiguousColumn = 0;
    // Starts at 1 because record 0 is the header, which readRows has already checked.
    for (std::size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& record = records[r];
        for (std::size_t k : {3u, 4u}) {
            // A short record is passed over here; readRows refuses it later with its line number.
            if (k >= record.fields.size())
                continue;
            const std::string& text = record.fields[k];
            const bool dot = parseNumber(text, '.', ',').has_value();
            const bool comma = parseNumber(text, ',', '.').has_value();
            // A text that reads under neither convention also leaves the two equal. It decides
            // nothing here and is refused as an invalid value when the rows are read.
            if (dot != comma)
                return dot ? '.' : ',';
            // A number without a separator, such as 250, has one value under both conventions and
            // is no reason to refuse the file. Only the first doubtful one is kept, for the
            // message.
            if (dot && !ambiguousRecord && text.find_first_of(".,") != std::string::npos) {
                ambiguousRecord = &record;
                ambiguousColumn = k;
            }
        }
    }
    // Reached only when no number in the file decided: a decisive one further down would have
    // returned from the loop, whatever doubtful ones came before it.
    if (ambiguousRecord) {
        const std::string& text = ambiguousRecord->fields[ambiguousColumn];
        error = "linha " + std::to_string(ambiguousRecord->line) + ", coluna " + std::string(columns[ambiguousColumn])
            + ": não há como saber se " + inQuotes(text) + " tem separador decimal ou de milhares; indique-o com"
              " --decimal , (vírgula) ou --decimal . (ponto)";
        return std::nullopt;
    }
    return '\0'; // no separator anywhere: either reads the same
}

// A number as the export writes it: the shortest text that reads back exactly, with a
// zero added where it would otherwise read both ways ("1.432" -> "1.4320"), so that the
// import finds the decimal separator of any file the export wrote.
std::string unambiguousNumber(double value, char decimal)
{
    std::string text = formatNumber(value, decimal);
    // With a decimal comma, 1.432 becomes "1,432" and then "1,4320". The search for the decimal
    // sign comes first to protect whole numbers: a zero added to "432" would make it 4320.
    if (text.find(decimal) != std::string::npos && parseNumber(text, '.', ',') && parseNumber(text, ',', '.'))
        text += '0';
    return text;
}

// Checks the CSV text and turns it into rows; fills error on the first fault.
std::vector<StationRow> readRows(std::string_view text, const ImportOptions& options, CsvDialect& dialect,
                                 std::string& error)
{
    // The dialect is filled in as it is settled. An empty result is not a failure by itself, since
    // a file with only the header gives no rows: callers must look at error.
    dialect.delimiter = options.delimiter ? *options.delimiter : detectDelimiter(text, columns.size());
    CsvResult parsed = parseCsv(text, dialect.delimiter);
    if (parsed.error) {
        error = "linha " + std::to_string(parsed.error->line) + ": " + parsed.error->message;
        return {};
    }
    const std::string expected = expectedHeader(dialect.delimiter);
    if (parsed.records.empty()) {
        error = "o arquivo CSV está vazio; esperado o cabeçalho " + inQuotes(expected);
        return {};
    }
    const CsvRecord& header = parsed.records.front();
    if (!headerMatches(header)) {
        std::string found;
        for (const std::string& f : header.fields)
            found += (found.empty() ? "" : std::string(1, dialect.delimiter)) + f;
        error = "linha " + std::to_string(header.line) + ": cabeçalho " + inQuotes(found) + "; esperado "
            + inQuotes(expected) + " (letras maiúsculas e acentos à vontade, ou os títulos das colunas da tabela)";
        // The hint is given only when the delimiter was detected; a user who chose it already
        // knows it.
        if (!options.delimiter)
            error += "; separador encontrado: " + delimiterName(dialect.delimiter) + " (indique outro com --delimitador)";
        return {};
    }

    // A stated decimal sign skips the detection, so doubtful numbers are accepted: with a comma,
    // "1.432" is read as 1432.
    if (options.decimal) {
        dialect.decimal = *options.decimal;
    } else {
        const std::optional<char> found = detectDecimal(parsed.records, error);
        if (!found)
            return {};
        // With no separator in the numbers their values do not depend on this choice. It only sets
        // the dialect handed back and named in errors: a comma for files delimited by ';', a point
        // for the others.
        dialect.decimal = *found != '\0' ? *found : dialect.delimiter == ';' ? ',' : '.';
    }

    std::vector<StationRow> rows;
    // The subtraction cannot wrap, as an input without records was refused above.
    rows.reserve(parsed.records.size() - 1);
    for (std::size_t r = 1; r < parsed.records.size(); ++r) {
        CsvRecord& record = parsed.records[r];
        const std::string where = "linha " + std::to_string(record.line) + ": ";
        // Exactly five fields are needed before the loops below index them by column.
        if (record.fields.size() != columns.size()) {
            error = where + std::to_string(record.fields.size()) + (record.fields.size() == 1 ? " campo" : " campos")
                + "; esperados 5 (" + expected + "), " + dialectText(dialect);
            return {};
        }
        StationRow row;
        Text* texts[] = {&row.nome, &row.posto, &row.rio};
        // An empty field stays NULL unless it was quoted: a;;b leaves posto NULL, while a;"";b
        // stores an empty text in it.
        for (std::size_t k = 0; k < 3; ++k)
            if (record.quoted[k] || !record.fields[k].empty())
                *texts[k] = std::string(formulaUnguarded(record.fields[k]));
        for (std::size_t k : {3u, 4u}) {
            const std::string& field = record.fields[k];
            // A blank number is stored as NULL, not as zero; a zero has to be written out.
            if (isBlank(field))
                continue;
            const std::optional<double> value = parseNumber(field, dialect.decimal, groupFor(dialect.decimal));
            const std::string column = "coluna " + std::string(columns[k]);
            if (!value) {
                error = where + "valor inválido na " + column + ": " + inQuotes(field) + " (use "
                    + (dialect.decimal == ',' ? "vírgula" : "ponto") + " para os decimais, ou deixe vazio; "
                    + dialectText(dialect) + ")";
                return {};
            }
            // As in the grid: a drainage area or a flow is never negative.
            if (*value < 0) {
                error = where + "valor negativo na " + column + ": " + inQuotes(field);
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
    // SQLite reads the file only when first needed, so a file that is not a database usually opens
    // well and fails here.
    if (sqlite3_prepare_v2(db, "PRAGMA table_info(quelvar)", -1, &raw, nullptr) != SQLITE_OK) {
        error = inQuotes(path) + " não é um banco de postos: " + sqliteReason(db);
        return false;
    }
    Statement info(raw);
    std::set<std::string> present;
    int rc;
    while ((rc = sqlite3_step(info.get())) == SQLITE_ROW)
        present.insert(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1)));
    // A read cut short would leave the set incomplete and blame a missing column for what is an
    // error of the file.
    if (rc != SQLITE_DONE) {
        error = inQuotes(path) + " não é um banco de postos: " + sqliteReason(db);
        return false;
    }
    if (present.empty()) {
        error = "o banco " + inQuotes(path) + " não contém a tabela \"quelvar\"";
        return false;
    }
    // A view reads like a table but takes no rows; a table without rowid keeps no order
    // of its rows for the export, and the program cannot use it.
    raw = nullptr;
    // SQLite finds tables without regard to case but keeps the name as it was created, so a
    // "Quelvar" has to be lowered to be found here.
    if (sqlite3_prepare_v2(db, "SELECT type FROM sqlite_schema WHERE lower(name) = 'quelvar'", -1, &raw, nullptr) != SQLITE_OK) {
        error = inQuotes(path) + " não é um banco de postos: " + sqliteReason(db);
        return false;
    }
    Statement kind(raw);
    if (sqlite3_step(kind.get()) == SQLITE_ROW
        && std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(kind.get(), 0))) == "view") {
        error = "\"quelvar\" é uma visão (view) em " + inQuotes(path) + ", e não uma tabela";
        return false;
    }
    raw = nullptr;
    // Preparing is the whole test: the statement is never stepped, and it fails to compile when
    // the table has no rowid.
    if (sqlite3_prepare_v2(db, "SELECT rowid FROM quelvar LIMIT 0", -1, &raw, nullptr) != SQLITE_OK) {
        error = "a tabela \"quelvar\" de " + inQuotes(path) + " foi criada sem rowid (WITHOUT ROWID), e o Quelvar não a usa";
        return false;
    }
    const Statement probe(raw);
    // Names are compared exactly as declared. Additional columns are allowed; the INSERT does not
    // name them, so they take their defaults.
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
    // Runs inside the caller's transaction. On failure the rows already inserted are still pending
    // there, and the caller must roll them back.
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO quelvar (nome, posto, rio, area, vazao) VALUES (?, ?, ?, ?, ?)", -1,
                           &raw, nullptr)
        != SQLITE_OK) {
        error = sqliteReason(db);
        return false;
    }
    Statement insert(raw);
    // A value the engine refuses would be stored as NULL: the import fails instead.
    const auto refused = [&](int rc) {
        if (rc == SQLITE_OK)
            return false;
        error = sqliteReason(db);
        return true;
    };
    for (const StationRow& row : rows) {
        // A reset keeps the old bindings, but all five are bound again for each row, NULL
        // included, so no value carries over from the row before. On the first row it has nothing
        // to do.
        sqlite3_reset(insert.get()); // its last step was checked
        // Parameters count from 1, and i runs on through both loops: 1 to 3 for the texts, 4 and 5
        // for the numbers. Only one branch of each conditional is evaluated, so it advances once
        // per value.
        int i = 1;
        for (const Text* text : {&row.nome, &row.posto, &row.rio}) {
            const int rc = *text ? sqlite3_bind_text64(insert.get(), i++, (*text)->data(), (*text)->size(), SQLITE_TRANSIENT,
                                                       SQLITE_UTF8)
                                 : sqlite3_bind_null(insert.get(), i++);
            if (refused(rc))
                return false;
        }
        for (const std::optional<double>* number : {&row.area, &row.vazao}) {
            if (refused(*number ? sqlite3_bind_double(insert.get(), i++, **number) : sqlite3_bind_null(insert.get(), i++)))
                return false;
        }
        // The table's own rules, such as a CHECK or a UNIQUE, are applied here and not when
        // binding.
        if (sqlite3_step(insert.get()) != SQLITE_DONE) {
            error = sqliteReason(db);
            return false;
        }
    }
    return true;
}

} // namespace

std::string createDatabase(const std::string& path)
{
    // A path ending in a slash has no file name and is refused with the empty one.
    const std::filesystem::path target = pathOf(path);
    if (path.empty() || !target.has_filename())
        return "caminho do banco inválido: " + inQuotes(path);
    struct stat st;
    // lstat sees a symbolic link itself, so even a link that leads nowhere counts as taken. This
    // check only gives an early answer; the link step at the end is the one that decides.
    if (::lstat(path.c_str(), &st) == 0)
        return "o arquivo " + inQuotes(path) + " já existe; nada foi alterado";

    // A bare "postos.db" has no parent and means the current folder. The temporary file must be in
    // the target's folder because neither a hard link nor a rename can cross file systems.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string temporary;
    for (int attempt = 0;; ++attempt) {
        // For "postos.db", process 4321 and the first attempt the name is ".postos.db.4321.0.tmp".
        temporary = textOf(folder / pathOf("." + textOf(target.filename()) + "." + std::to_string(::getpid()) + "."
                                           + std::to_string(attempt) + ".tmp"));
        // O_EXCL reserves the name, failing if anything already has it. Mode 0666 less the user's
        // umask gives the database the usual permissions of a new file.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            break;
        }
        // Only a name already taken is worth another try, up to 100 in all (0 to 99); other errors
        // would come back the same.
        if (errno != EEXIST || attempt == 99)
            return "não foi possível criar o banco em " + inQuotes(textOf(folder)) + ": " + systemError(errno);
    }

    std::string error;
    {
        // An empty file is a valid empty database to SQLite, so the file just reserved needs no
        // create flag.
        Db db = openDb(temporary, SQLITE_OPEN_READWRITE, error);
        if (!db || !exec(db.get(), "BEGIN", error) || !exec(db.get(), schema, error)
            || !exec(db.get(), "COMMIT", error)) {
            // Closing first rolls back an open transaction and lets go of the files before they
            // are removed.
            db.reset();
            removeTemporary(temporary);
            return "erro do SQLite ao criar o banco: " + error;
        }
        // Closed by hand because the deleter would drop the result. release() keeps the handle
        // from being closed twice, and the file gets its final name only once SQLite is done with
        // it.
        if (sqlite3_close(db.release()) != SQLITE_OK) {
            removeTemporary(temporary);
            return "erro do SQLite ao fechar o banco novo";
        }
    }

    // Another program may have taken the name since the check at the start; its file is kept and
    // the temporary one removed.
    if (const int linkError = linkWithoutReplacing(temporary, path); linkError != 0) {
        removeTemporary(temporary);
        if (linkError == EEXIST)
            return "o arquivo " + inQuotes(path) + " já existe; nada foi alterado";
        return "não foi possível criar " + inQuotes(path) + ": " + systemError(linkError);
    }
    return {};
}

ImportResult importStations(const std::string& path, std::string_view bytes, const ImportOptions& options)
{
    ImportResult result;
    const DecodedText decoded = decodeText(bytes);
    if (decoded.error) {
        result.error = "linha " + std::to_string(decoded.error->line) + ": " + decoded.error->message;
        return result;
    }
    result.encoding = decoded.encoding;
    std::vector<StationRow> rows = readRows(decoded.utf8, options, result.dialect, result.error);
    // The error is tested, not the rows: a file with only the header is a valid import of nothing.
    if (!result.error.empty())
        return result;

    // The program finds a set by the lower-cased, composed name the user types: a name
    // stored with capitals, or with its accents apart from the letters ("a" and a
    // combining acute, as some systems write "á"), could never be found.
    std::set<std::string> changed;
    std::size_t loweredRows = 0;
    std::vector<NameChange> loweredNames;
    for (StationRow& row : rows) {
        if (!row.nome)
            continue;
        const QString found = QString::fromStdString(*row.nome);
        const std::string lowered = store::setName(found).toStdString();
        if (lowered == *row.nome)
            continue;
        ++loweredRows;
        // Rows are counted one by one, but each distinct name is listed once: three rows named
        // "Rio" count 3 and give one entry. The flag is true when lower-casing alone does not
        // explain the new name.
        if (changed.insert(*row.nome).second)
            loweredNames.push_back({*row.nome, lowered, found.toLower().toStdString() != lowered});
        row.nome = lowered;
    }

    struct stat st;
    // stat follows symbolic links, so a link to a database may be given here.
    if (::stat(path.c_str(), &st) != 0) {
        // Saved at once, because building the message could change errno.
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

    // IMMEDIATE takes the write lock at the start, so a program already writing is met before any
    // row is inserted.
    if (!exec(db.get(), "BEGIN IMMEDIATE", error) || !insertRows(db.get(), rows, error)
        || !exec(db.get(), "COMMIT", error)) {
        std::string ignored;
        // SQLite ends the transaction by itself on some errors, such as a full disk, and a
        // ROLLBACK would then fail. Its own error goes into a separate string so that the first
        // reason is the one reported.
        if (!sqlite3_get_autocommit(db.get()))
            exec(db.get(), "ROLLBACK", ignored);
        result.error = "erro do SQLite; nada foi importado: " + error;
        return result;
    }
    // The counts are filled in only after the commit, so a failed import reports none.
    result.imported = rows.size();
    result.loweredRows = loweredRows;
    result.loweredNames = std::move(loweredNames);
    return result;
}

ExportResult exportStations(const std::string& path, const std::optional<std::string>& set, const CsvDialect& dialect)
{
    ExportResult result;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        result.error = "o banco " + inQuotes(path) + " não existe";
        return result;
    }
    std::string error;
    Db db = openDb(path, SQLITE_OPEN_READONLY, error);
    if (!db) {
        result.error = "não foi possível abrir o banco " + inQuotes(path) + ": " + error;
        return result;
    }
    if (!checkTable(db.get(), path, result.error))
        return result;

    // One statement reads one consistent state of the file, whatever another program
    // writes meanwhile.
    const std::string sql = std::string("SELECT nome, posto, rio, area, vazao FROM quelvar")
        + (set ? " WHERE nome = ?" : "") + " ORDER BY rowid";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        result.error = "erro do SQLite ao ler o banco: " + sqliteReason(db.get());
        return result;
    }
    Statement select(raw);
    // Declared outside the block because SQLITE_STATIC makes SQLite keep the pointer without
    // copying: the text must live until the last step.
    std::string name;
    if (set) {
        // The same folding as in the import, so the name is found however the user typed its
        // capitals.
        name = store::setName(QString::fromStdString(*set)).toStdString();
        if (sqlite3_bind_text64(select.get(), 1, name.data(), name.size(), SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK) {
            result.error = "erro do SQLite ao ler o banco: " + sqliteReason(db.get());
            return result;
        }
    }

    const char d = dialect.delimiter;
    std::string& out = result.csv;
    // The three bytes are the UTF-8 byte order mark, by which spreadsheets recognise the encoding.
    out = "\xEF\xBB\xBF" + expectedHeader(d) + "\r\n";
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        ++result.exported;
        const std::string line = std::to_string(result.exported + 1); // in the file, after the header
        for (int k = 0; k < 5; ++k) {
            if (k)
                out += d;
            // SQLite types each value, not the column: area can hold text and nome a number. The
            // type is asked before the value is read, since a conversion would make it undefined.
            // NULL becomes an empty field.
            const int type = sqlite3_column_type(select.get(), k);
            if (type == SQLITE_NULL)
                continue;
            if (k >= 3 && (type == SQLITE_FLOAT || type == SQLITE_INTEGER)) {
                const double value = sqlite3_column_double(select.get(), k);
                appendCsvField(out, unambiguousNumber(value, dialect.decimal), d);
                if (value < 0)
                    result.warnings.push_back("linha " + line + ": valor negativo na coluna " + std::string(columns[k])
                                              + "; a importação o recusará");
                continue;
            }
            const auto* data = static_cast<const char*>(sqlite3_column_blob(select.get(), k));
            // The pointer is null for an empty value, hence the "". The length is asked after the
            // data, the order SQLite needs for the two to agree, and it keeps text with a zero
            // byte whole.
            const std::string_view text(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(select.get(), k)));
            if (k >= 3) {
                // Text in a number column that reads as a number, zero or more, is written like
                // one. Anything else goes out as text with a warning, so that no row is lost from
                // the export.
                if (const std::optional<double> value = parseNumber(text); value && *value >= 0) {
                    appendCsvField(out, unambiguousNumber(*value, dialect.decimal), d);
                    continue;
                }
            }
            // A text starting like a formula would be run by the spreadsheet that opens the file.
            appendCsvField(out, formulaGuarded(text), d, text.empty());
            if (k >= 3)
                result.warnings.push_back("linha " + line + ": a coluna " + std::string(columns[k]) + " contém "
                                          + inQuotes(text) + ", que não é um número; a importação o recusará");
            else if (!isUtf8(text) || text.find('\0') != std::string_view::npos)
                result.warnings.push_back("linha " + line + ": a coluna " + std::string(columns[k])
                                          + " contém texto que não é UTF-8; a importação recusará o arquivo");
        }
        out += "\r\n";
    }
    if (rc != SQLITE_DONE) {
        // The rows read so far are thrown away, so a caller never gets a truncated CSV along with
        // the error.
        result = ExportResult{};
        result.error = "erro do SQLite ao ler o banco: " + sqliteReason(db.get());
        return result;
    }
    // A set exists only through its rows, so none found means no such set. Without a set, an empty
    // table is a valid export of just the header.
    if (set && result.exported == 0) {
        result = ExportResult{};
        result.error = "o conjunto " + inQuotes(name) + " não existe em " + inQuotes(path);
    }
    return result;
}

std::string writeFile(const std::string& path, std::string_view content, bool replace)
{
    const std::filesystem::path target = pathOf(path);
    if (path.empty() || !target.has_filename())
        return "caminho de arquivo inválido: " + inQuotes(path);
    struct stat st;
    // lstat does not follow links, so even with replace a symbolic link is refused as not being a
    // regular file, and never overwritten.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!replace)
            return "o arquivo " + inQuotes(path) + " já existe; nada foi alterado (use --sobrescrever para substituí-lo)";
        if (!S_ISREG(st.st_mode))
            return inQuotes(path) + " não é um arquivo comum; nada foi alterado";
    }

    // Written whole under a temporary name beside the target, then put in its place:
    // a failure half-way (a full disk) leaves the target as it was.
    const int error = store::writeWholeFile(path, content, replace ? store::Placing::Replace : store::Placing::KeepExisting);
    // Possible even though lstat found nothing: the file may have appeared in between, and without
    // replace it is kept.
    if (error == EEXIST)
        return "o arquivo " + inQuotes(path) + " já existe; nada foi alterado (use --sobrescrever para substituí-lo)";
    // Both codes point at the path leading to the file, so the message names the folder;
    // systemError then words ENOENT as a missing folder.
    if (error == ENOENT || error == ENOTDIR) {
        const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
        return "não foi possível escrever em " + inQuotes(textOf(folder)) + ": " + systemError(error);
    }
    if (error != 0)
        return "não foi possível escrever " + inQuotes(path) + ": " + systemError(error);
    return {};
}

} // namespace tools
