// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/stationcsv.h"

#include "store/csv.h"
#include "store/csvnumber.h"

#include "store/setname.h"
#include "store/stationfile.h"
#include "store/wholefile.h"

#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store::csv {

namespace {

namespace stationfile = store::stationfile;
using stationfile::cell;
using stationfile::columns;
using stationfile::engineReason;
using stationfile::systemReason;
using Db = stationfile::Handle;
using Statement = stationfile::Statement;

std::string inQuotes(std::string_view s)
{
    return "\"" + std::string(s) + "\"";
}

std::string sqliteReason(sqlite3* db)
{
    return engineReason(stationfile::failureOf(db));
}

// For the folder a new file goes into: there a missing entry is the folder.
std::string systemError(int error)
{
    return error == ENOENT ? "a pasta não existe" : systemReason(error);
}

// Opens a database file with the given flags, returning null and an error message on failure.
Db openDb(const std::string& path, int flags, std::string& error)
{
    stationfile::Failure failure;
    Db db = stationfile::open(path, flags, failure);
    if (!db)
        error = engineReason(failure);
    return db;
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

bool isBlank(std::string_view s)
{
    return s.find_first_not_of(" \t") == std::string_view::npos;
}

using Text = std::optional<std::string>;

struct StationRow {
    Text nome, posto, rio;
    std::optional<double> area, vazao;
};

char groupFor(char decimal)
{
    return decimal == ',' ? '.' : ',';
}

std::string delimiterName(char delimiter)
{
    return delimiter == '\t' ? "tabulação" : inQuotes(std::string(1, delimiter));
}

std::string dialectText(const CsvDialect& d)
{
    return "lido com " + delimiterName(d.delimiter) + " entre os campos e "
        + (d.decimal == ',' ? "vírgula" : "ponto") + " decimal";
}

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
    if (header.fields.size() != columns.size())
        return false;
    for (std::size_t k = 0; k < columns.size(); ++k)
        if (!accepted[k].contains(headerKey(header.fields[k])))
            return false;
    return true;
}

// A number as the export writes it: the shortest text that reads back exactly, with a
// zero added where it would otherwise read both ways ("1.432" -> "1.4320"), so that the
// import finds the decimal separator of any file the export wrote.
std::string unambiguousNumber(double value, char decimal)
{
    std::string text = formatNumber(value, decimal);
    if (text.find(decimal) != std::string::npos && parseNumber(text, '.', ',') && parseNumber(text, ',', '.'))
        text += '0';
    return text;
}

/// The bytes of a CSV file, read piece by piece from the start as often as asked.
class Bytes {
public:
    virtual ~Bytes() = default;
    /// Goes back to the first byte; false with error set when that fails.
    virtual bool rewind(std::string& error) = 0;
    /// Replaces piece with the next bytes; false at the end, with error set on a failure.
    virtual bool read(std::string& piece, std::string& error) = 0;
};

constexpr std::size_t pieceBytes = 1 << 18;

class MemoryBytes : public Bytes {
public:
    explicit MemoryBytes(std::string_view bytes) : m_bytes(bytes) {}
    bool rewind(std::string&) override
    {
        m_at = 0;
        return true;
    }
    bool read(std::string& piece, std::string&) override
    {
        if (m_at >= m_bytes.size())
            return false;
        piece.assign(m_bytes.substr(m_at, pieceBytes));
        m_at += piece.size();
        return true;
    }

private:
    std::string_view m_bytes;
    std::size_t m_at = 0;
};

class FileBytes : public Bytes {
public:
    explicit FileBytes(const std::string& path)
        : m_path(path)
#ifdef _WIN32
        , m_file(std::fopen(path.c_str(), "rb"))
#else
        , m_file(std::fopen(path.c_str(), "rbe"))
#endif
        , m_error(errno)
    {
#ifdef _WIN32
        // Windows refuses a folder with EACCES where POSIX says EISDIR.
        struct stat info;
        if (!m_file && m_error == EACCES && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            m_error = EISDIR;
#endif
    }
    ~FileBytes() override
    {
        if (m_file)
            std::fclose(m_file);
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    /// Why the file could not be opened; empty when it was.
    std::string openError() const { return m_file ? std::string() : failed(m_error); }
    bool rewind(std::string& error) override
    {
        if (std::fseek(m_file, 0, SEEK_SET) == 0)
            return true;
        error = failed(errno);
        return false;
    }
    bool read(std::string& piece, std::string& error) override
    {
        piece.resize(pieceBytes);
        const std::size_t got = std::fread(piece.data(), 1, piece.size(), m_file);
        piece.resize(got);
        if (got == 0 && std::ferror(m_file))
            error = failed(errno);
        return got > 0;
    }

private:
    std::string failed(int error) const
    {
        return "não foi possível ler o arquivo CSV " + inQuotes(m_path) + ": " + systemReason(error);
    }
    std::string m_path;
    std::FILE* m_file;
    int m_error;
};

/// How a file is to be read, as the first passes over it found.
struct Plan {
    TextStart start;
    TextDecoder::From from = TextDecoder::From::Utf8;
    CsvDialect dialect;
    std::size_t rows = 0; ///< records after the header
    /// The text is read on the hope that it is as it should be: it stops at the first
    /// byte that is not UTF-8 (it may be Windows-1252), which only the whole file tells.
    bool hopeful = false;
};

std::string lineText(const CsvError& e)
{
    return "linha " + std::to_string(e.line) + ": " + e.message;
}

/// The decoded text of a file from its start, piece by piece, for a CsvReader.
class DecodedStream {
public:
    DecodedStream(Bytes& bytes, const Plan& plan) : m_bytes(bytes), m_plan(plan), m_decoder(plan.from) {}
    bool begin()
    {
        m_first = true;
        return m_bytes.rewind(m_error);
    }
    bool more(std::string& out)
    {
        if (!m_bytes.read(m_piece, m_error)) {
            if (m_error.empty() && !m_decoder.finish())
                m_error = changed();
            return false;
        }
        std::string_view piece = m_piece;
        if (m_first) {
            piece.remove_prefix(std::min(piece.size(), m_plan.start.markBytes));
            m_first = false;
        }
        if (!m_decoder.decode(piece, out)) {
            m_error = changed();
            return false;
        }
        if (m_plan.hopeful && m_decoder.sawBadByte()) {
            m_error = "o texto não está em UTF-8";
            return false;
        }
        return true;
    }
    /// Why the text stopped before its end; empty when it did not.
    const std::string& error() const { return m_error; }
    /// The first line with a NUL character so far; 0 when none.
    int nulLine() const { return m_decoder.nulLine(); }

private:
    static std::string changed() { return "o arquivo CSV mudou enquanto era lido; nada foi importado"; }
    Bytes& m_bytes;
    const Plan& m_plan;
    TextDecoder m_decoder;
    std::string m_piece, m_error;
    bool m_first = true;
};

/// The first bytes of the file: its byte-order mark, and the character set it names
/// (UTF-8 without one).
std::string readStart(Bytes& bytes, Plan& plan)
{
    std::string error, piece, first;
    if (!bytes.rewind(error))
        return error;
    while (first.size() < 3 && bytes.read(piece, error))
        first += piece;
    if (!error.empty())
        return error;
    plan.start = textStart(first);
    switch (plan.start.kind) {
    case TextStart::Plain: plan.from = TextDecoder::From::Utf8; break;
    case TextStart::Utf8Marked: plan.from = TextDecoder::From::Utf8Marked; break;
    case TextStart::Utf16Little: plan.from = TextDecoder::From::Utf16Little; break;
    case TextStart::Utf16Big: plan.from = TextDecoder::From::Utf16Big; break;
    }
    return {};
}

/// The first pass: the character set, as decodeText chooses it, and the text checked in it.
std::string chooseEncoding(Bytes& bytes, Plan& plan)
{
    if (std::string error = readStart(bytes, plan); !error.empty())
        return error;
    std::string error, piece, out;
    for (;;) {
        TextDecoder decoder(plan.from);
        if (!bytes.rewind(error))
            return error;
        bool atStart = true, ok = true;
        while (ok && bytes.read(piece, error)) {
            std::string_view p = piece;
            if (atStart)
                p.remove_prefix(std::min(p.size(), plan.start.markBytes));
            atStart = false;
            ok = decoder.decode(p, out);
            out.clear();
        }
        if (!error.empty())
            return error;
        ok = ok && decoder.finish();
        if (!ok && decoder.notUtf8() && plan.from == TextDecoder::From::Utf8) {
            plan.from = TextDecoder::From::Windows1252;
            continue;
        }
        if (!ok)
            return lineText(*decoder.error());
        if (decoder.nulLine() > 0)
            return lineText(CsvError{decoder.nulLine(), "caractere nulo no texto"});
        return {};
    }
}

/// A reader over the decoded text whose delimiter is the one given or the one its first
/// line shows.
std::unique_ptr<CsvReader> openReader(DecodedStream& stream, const std::optional<char>& delimiter, char& found)
{
    // The first line, read whole, shows the delimiter.
    auto head = std::make_shared<std::string>();
    if (!delimiter) {
        const auto lineEnded = [](std::string_view text) {
            bool inQuotes = false;
            std::size_t i = text.find_first_not_of("\r\n");
            for (; i < text.size(); ++i) {
                if (text[i] == '"')
                    inQuotes = !inQuotes;
                else if (!inQuotes && (text[i] == '\n' || text[i] == '\r'))
                    return true;
            }
            return false;
        };
        while (!lineEnded(*head) && stream.more(*head)) {
        }
        found = detectDelimiter(*head, columns.size());
    } else {
        found = *delimiter;
    }
    return std::make_unique<CsvReader>(
        [&stream, head](std::string& text) {
            if (!head->empty()) {
                text += *head;
                head->clear();
                head->shrink_to_fit();
                return true;
            }
            return stream.more(text);
        },
        found);
}

/// The second pass: the delimiter, the header, the decimal separator and the number of rows.
/// With `untilDecided`, it stops as soon as the header is right and the decimal separator
/// known (the row count then stays short).
std::string planRows(Bytes& bytes, const ImportOptions& options, Plan& plan, std::string& hint, bool untilDecided = false)
{
    DecodedStream stream(bytes, plan);
    if (!stream.begin())
        return stream.error();
    std::unique_ptr<CsvReader> reader = openReader(stream, options.delimiter, plan.dialect.delimiter);
    const std::string expected = expectedHeader(plan.dialect.delimiter);

    // The decimal separator the numbers of a file show: the first number that reads under
    // only one of the two conventions decides. Numbers such as "1.432", which read under
    // both ("1.432" or 1432), decide nothing; if only such numbers are found the file is
    // refused, since a guess could make a value a thousand times too large or small.
    std::optional<char> decimal = options.decimal;
    std::optional<std::string> ambiguous;
    std::optional<std::string> badHeader;
    std::string badHeaderHint;
    bool sawHeader = false;
    CsvRecord record;
    while (reader->next(record)) {
        if (!sawHeader) {
            sawHeader = true;
            if (!headerMatches(record)) {
                std::string found;
                for (const std::string& f : record.fields)
                    found += (found.empty() ? "" : std::string(1, plan.dialect.delimiter)) + f;
                badHeader = "linha " + std::to_string(record.line) + ": cabeçalho " + inQuotes(found) + "; esperado "
                    + inQuotes(expected) + " (letras maiúsculas e acentos à vontade, ou os títulos das colunas da tabela)";
                if (!options.delimiter) {
                    *badHeader += "; separador encontrado: " + delimiterName(plan.dialect.delimiter);
                    badHeaderHint = " (indique outro com --delimitador)";
                }
            }
            if (untilDecided && !badHeader && decimal)
                break;
            continue;
        }
        ++plan.rows;
        if (decimal)
            continue;
        for (std::size_t k : {3u, 4u}) {
            if (k >= record.fields.size() || decimal)
                continue;
            const std::string& text = record.fields[k];
            const bool dot = parseNumber(text, '.', ',').has_value();
            const bool comma = parseNumber(text, ',', '.').has_value();
            if (dot != comma)
                decimal = dot ? '.' : ',';
            else if (dot && !ambiguous && text.find_first_of(".,") != std::string::npos)
                ambiguous = "linha " + std::to_string(record.line) + ", coluna " + std::string(columns[k])
                    + ": não há como saber se " + inQuotes(text) + " tem separador decimal ou de milhares";
        }
        if (untilDecided && !badHeader && decimal)
            break;
    }
    if (!stream.error().empty())
        return stream.error();
    if (reader->error())
        return lineText(*reader->error());
    if (!sawHeader)
        return "o arquivo CSV está vazio; esperado o cabeçalho " + inQuotes(expected);
    if (badHeader) {
        hint = badHeaderHint;
        return *badHeader;
    }
    if (!decimal && ambiguous) {
        hint = "; indique-o com --decimal , (vírgula) ou --decimal . (ponto)";
        return *ambiguous;
    }
    // No separator anywhere: either reads the same.
    plan.dialect.decimal = decimal ? *decimal : plan.dialect.delimiter == ';' ? ',' : '.';
    return {};
}

/// A record turned into a row, or the reason it cannot be one.
std::string toRow(const CsvRecord& record, const CsvDialect& dialect, StationRow& row)
{
    // The words of a refusal are made only for a refusal: a row that passes costs no text.
    const auto where = [&record] { return "linha " + std::to_string(record.line) + ": "; };
    if (record.fields.size() != columns.size())
        return where() + std::to_string(record.fields.size()) + (record.fields.size() == 1 ? " campo" : " campos")
            + "; esperados 5 (" + expectedHeader(dialect.delimiter) + "), " + dialectText(dialect);
    // The row's texts keep their room from row to row.
    Text* texts[] = {&row.nome, &row.posto, &row.rio};
    for (std::size_t k = 0; k < 3; ++k) {
        if (record.quoted[k] || !record.fields[k].empty()) {
            const std::string_view text = formulaUnguarded(record.fields[k]);
            if (*texts[k])
                (*texts[k])->assign(text);
            else
                texts[k]->emplace(text);
        } else {
            texts[k]->reset();
        }
    }
    for (std::size_t k : {3u, 4u}) {
        std::optional<double>& number = k == 3 ? row.area : row.vazao;
        number.reset();
        const std::string& field = record.fields[k];
        if (isBlank(field))
            continue;
        const std::optional<double> value = parseNumber(field, dialect.decimal, groupFor(dialect.decimal));
        const auto column = [k] { return "coluna " + std::string(columns[k]); };
        if (!value)
            return where() + "valor inválido na " + column() + ": " + inQuotes(field) + " (use "
                + (dialect.decimal == ',' ? "vírgula" : "ponto") + " para os decimais, ou deixe vazio; "
                + dialectText(dialect) + ")";
        // As in the grid: a drainage area or a flow is never negative.
        if (*value < 0)
            return where() + "valor negativo na " + column() + ": " + inQuotes(field);
        number = value;
    }
    return {};
}

/// The name a set is stored and looked up under; most names need no Unicode case mapping.
/// Whether a name is stored as it is: no capital, nothing but ASCII.
bool plainName(std::string_view name)
{
    return std::none_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
    });
}

std::string lowered(const std::string& name)
{
    return plainName(name) ? name : store::setName(QString::fromStdString(name)).toStdString();
}

/// The last pass: each row of the file, checked, its set name as it is stored, handed to
/// `write` (none to only check them). Counts what was lower-cased or put into another set.
std::string eachRow(Bytes& bytes, const Plan& plan, const ImportOptions& options, ImportResult& result,
                    const std::function<bool(const StationRow&, std::string&)>& write, int* nulLine = nullptr)
{
    DecodedStream stream(bytes, plan);
    if (!stream.begin())
        return stream.error();
    char delimiter = plan.dialect.delimiter;
    std::unique_ptr<CsvReader> reader = openReader(stream, delimiter, delimiter);
    const std::optional<std::string> set = options.set ? std::optional(lowered(*options.set)) : std::nullopt;
    std::set<std::string> changed, others;
    CsvRecord record;
    StationRow row;
    bool header = true;
    std::string error;
    while (reader->next(record)) {
        if (header) {
            header = false;
            continue;
        }
        if (std::string refused = toRow(record, plan.dialect, row); !refused.empty())
            return refused;
        // The program finds a set by the lower-cased, composed name the user types: a name
        // stored with capitals, or with its accents apart from the letters ("a" and a
        // combining acute, as some systems write "á"), could never be found.
        if (set) {
            const std::string name = row.nome ? lowered(*row.nome) : std::string();
            if (row.nome && name != *set) {
                ++result.otherSetRows;
                if (others.size() < ImportResult::otherSetsShown && others.insert(name).second)
                    result.otherSets.push_back(name);
            }
            row.nome = *set;
        } else if (std::string name; row.nome && !plainName(*row.nome) && (name = lowered(*row.nome)) != *row.nome) {
            ++result.loweredRows;
            if (changed.insert(*row.nome).second) {
                // Accents joined to their letters look the same on the screen: told apart.
                const bool composed = QString::fromStdString(*row.nome).toLower().toStdString() != name;
                result.loweredNames.push_back({*row.nome, name, composed});
            }
            row.nome = name;
        }
        if (write && !write(row, error))
            return "erro do SQLite; nada foi importado: " + error;
        ++result.imported;
    }
    if (!stream.error().empty())
        return stream.error();
    if (reader->error()) // the file changed between the passes
        return lineText(*reader->error());
    if (nulLine)
        *nulLine = stream.nulLine();
    return {};
}

// Checks that the open database has table "quelvar" with the five columns.
bool checkTable(sqlite3* db, const std::string& path, std::string& error)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA table_info(quelvar)", -1, &raw, nullptr) != SQLITE_OK) {
        error = inQuotes(path) + " não é um banco de postos: " + sqliteReason(db);
        return false;
    }
    Statement info(raw);
    std::set<std::string> present;
    int rc;
    while ((rc = sqlite3_step(info.get())) == SQLITE_ROW)
        present.insert(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1)));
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
    if (sqlite3_prepare_v2(db, "SELECT rowid FROM quelvar LIMIT 0", -1, &raw, nullptr) != SQLITE_OK) {
        error = "a tabela \"quelvar\" de " + inQuotes(path) + " foi criada sem rowid (WITHOUT ROWID), e o Quelvar não a usa";
        return false;
    }
    const Statement probe(raw);
    for (std::string_view column : columns) {
        if (!present.contains(std::string(column))) {
            error = "a tabela \"quelvar\" de " + inQuotes(path) + " não tem a coluna " + inQuotes(column);
            return false;
        }
    }
    return true;
}

/// The station file an import writes to, open and checked; null with `error` set when it
/// cannot be.
Db openForImport(const std::string& path, std::string& error)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        const int failure = errno;
        error = failure == ENOENT ? "o banco " + inQuotes(path) + " não existe (crie-o com \"quelvar-db create\")"
                                  : "não foi possível abrir o banco " + inQuotes(path) + ": " + systemError(failure);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        error = inQuotes(path) + " não é um arquivo";
        return nullptr;
    }
    // SQLITE_OPEN_READWRITE without SQLITE_OPEN_CREATE: a file that vanished meanwhile
    // is an error, never a new empty database. One thread only: the engine's own locks
    // on the handle cost a twentieth of the import.
    std::string why;
    Db db = openDb(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, why);
    if (!db) {
        error = "não foi possível abrir o banco " + inQuotes(path) + ": " + why;
        return nullptr;
    }
    if (!checkTable(db.get(), path, error))
        return nullptr;
    return db;
}

/// How each row read is written.
std::function<bool(const StationRow&, std::string&)> writerOf(stationfile::RowWriter& writer)
{
    return [&writer](const StationRow& row, std::string& error) {
        stationfile::Failure failure;
        if (writer.add({cell(row.nome), cell(row.posto), cell(row.rio), cell(row.area), cell(row.vazao)}, failure))
            return true;
        error = engineReason(failure);
        return false;
    };
}

/// The import pass after pass: the whole file is checked (its character set, then its
/// separators, header and syntax) before a row is written. What it refuses a file with,
/// and in which order it finds the reasons, is what import() tells.
ImportResult importInPasses(const std::string& path, Bytes& bytes, const ImportOptions& options, bool write)
{
    ImportResult result;
    Plan plan;
    result.error = chooseEncoding(bytes, plan);
    if (!result.error.empty())
        return result;
    const Encoding encoding = TextDecoder(plan.from).encoding();
    result.encoding = encoding;
    result.error = planRows(bytes, options, plan, result.optionHint);
    result.dialect = plan.dialect;
    if (!result.error.empty())
        return result;
    if (!write) {
        result.error = eachRow(bytes, plan, options, result, {});
        if (!result.error.empty())
            result.imported = 0;
        return result;
    }

    Db db = openForImport(path, result.error);
    if (!db)
        return result;
    stationfile::Transaction transaction(db.get());
    stationfile::RowWriter writer;
    stationfile::Failure failure;
    if (!transaction.begin(failure) || !writer.prepare(db.get(), failure)) {
        result.error = "erro do SQLite; nada foi importado: " + engineReason(failure);
        return result;
    }
    const std::string refused = eachRow(bytes, plan, options, result, writerOf(writer));
    if (!refused.empty() || !transaction.commit(failure)) {
        const std::string why = refused.empty() ? "erro do SQLite; nada foi importado: " + engineReason(failure) : refused;
        result = ImportResult{};
        result.dialect = plan.dialect;
        result.encoding = encoding;
        result.error = why;
        return result;
    }
    return result;
}


/// The import in two passes where a file is as it should be: the text is taken in the
/// character set its start names, the separators from its first lines, and the rows are
/// written as they are read and checked, in one transaction. Whatever goes wrong before
/// the commit (a file in Windows-1252, a bad row, a refused write) rolls the rows back
/// and hands the file to importInPasses, which finds the reason the user is told, in the
/// order the passes find them; a file it accepts it writes as this would have.
ImportResult import(const std::string& path, Bytes& bytes, const ImportOptions& options, bool write)
{
    if (!write)
        return importInPasses(path, bytes, options, write);
    {
        ImportResult result;
        Plan plan;
        std::string ignored;
        plan.hopeful = true;
        if (!readStart(bytes, plan).empty() || !planRows(bytes, options, plan, ignored, true).empty())
            return importInPasses(path, bytes, options, write);
        result.encoding = TextDecoder(plan.from).encoding();
        result.dialect = plan.dialect;
        Db db = openForImport(path, ignored);
        if (!db)
            return importInPasses(path, bytes, options, write);
        stationfile::Transaction transaction(db.get());
        stationfile::RowWriter writer;
        stationfile::Failure failure;
        int nulLine = 0;
        if (transaction.begin(failure) && writer.prepare(db.get(), failure)
            && eachRow(bytes, plan, options, result, writerOf(writer), &nulLine).empty() && nulLine == 0) {
            // Every byte was read and every row written: the passes would have found what
            // this found, and a failure now is the commit's alone.
            if (transaction.commit(failure))
                return result;
            ImportResult failed;
            failed.dialect = plan.dialect;
            failed.encoding = result.encoding;
            failed.error = "erro do SQLite; nada foi importado: " + engineReason(failure);
            return failed;
        }
    } // rolled back and closed
    return importInPasses(path, bytes, options, write);
}

} // namespace

ImportResult importStations(const std::string& path, std::string_view bytes, const ImportOptions& options)
{
    MemoryBytes source(bytes);
    return import(path, source, options, true);
}

ImportResult importStationsFromFile(const std::string& path, const std::string& csvPath, const ImportOptions& options)
{
    FileBytes source(csvPath);
    if (std::string error = source.openError(); !error.empty()) {
        ImportResult result;
        result.error = std::move(error);
        return result;
    }
    return import(path, source, options, true);
}

ImportResult checkImportFile(const std::string& csvPath, const ImportOptions& options)
{
    FileBytes source(csvPath);
    if (std::string error = source.openError(); !error.empty()) {
        ImportResult result;
        result.error = std::move(error);
        return result;
    }
    return import({}, source, options, false);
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
    std::string name;
    if (set) {
        name = store::setName(QString::fromStdString(*set)).toStdString();
        if (sqlite3_bind_text64(select.get(), 1, name.data(), name.size(), SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK) {
            result.error = "erro do SQLite ao ler o banco: " + sqliteReason(db.get());
            return result;
        }
    }

    const char d = dialect.delimiter;
    std::string& out = result.csv;
    out = "\xEF\xBB\xBF" + expectedHeader(d) + "\r\n";
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        ++result.exported;
        const std::string line = std::to_string(result.exported + 1); // in the file, after the header
        for (int k = 0; k < 5; ++k) {
            if (k)
                out += d;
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
            const std::string_view text(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(select.get(), k)));
            if (k >= 3) {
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
        result = ExportResult{};
        result.error = "erro do SQLite ao ler o banco: " + sqliteReason(db.get());
        return result;
    }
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
    if (::lstat(path.c_str(), &st) == 0) {
        if (!replace)
            return "o arquivo " + inQuotes(path) + " já existe; nada foi alterado (use --sobrescrever para substituí-lo)";
        if (!S_ISREG(st.st_mode))
            return inQuotes(path) + " não é um arquivo comum; nada foi alterado";
    }

    // Written whole under a temporary name beside the target, then put in its place:
    // a failure half-way (a full disk) leaves the target as it was.
    const int error = store::writeWholeFile(path, content, replace ? store::Placing::Replace : store::Placing::KeepExisting);
    if (error == EEXIST)
        return "o arquivo " + inQuotes(path) + " já existe; nada foi alterado (use --sobrescrever para substituí-lo)";
    if (error == ENOENT || error == ENOTDIR) {
        const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
        return "não foi possível escrever em " + inQuotes(textOf(folder)) + ": " + systemError(error);
    }
    if (error != 0)
        return "não foi possível escrever " + inQuotes(path) + ": " + systemError(error);
    return {};
}

} // namespace store::csv
