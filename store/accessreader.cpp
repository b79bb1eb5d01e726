// SPDX-License-Identifier: GPL-3.0-or-later
//
// quelvar-access-reader: reads an Access (Jet 3 or Jet 4) file with libmdb and writes
// what it read to standard output in the form of store/accesswire.h. libmdb trusts the
// bytes of the file; a damaged one can make it crash or allocate without end, so the
// program and quelvar-db run this in a process of its own, with limits, and never load
// libmdb themselves.
//
//   quelvar-access-reader names FILE
//   quelvar-access-reader table FILE TABLE
//   quelvar-access-reader stations FILE
//
// The records go to standard output; everything else the process prints goes to
// standard error.
//
// The locale stays "C" (setlocale is never called): libmdb formats numbers and dates
// with it, and the conversion must not depend on the user's.

#include "store/accesswire.h"

#include <mdbtools.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

using store::access::wire::Writer;

constexpr std::array<const char*, 5> stationColumns = {"nome", "posto", "rio", "area", "vazao"};

std::string quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

struct CloseMdb {
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
using Mdb = std::unique_ptr<MdbHandle, CloseMdb>;

struct FreeTable {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using TableDef = std::unique_ptr<MdbTableDef, FreeTable>;

Mdb openMdb(const std::string& path, Writer& out)
{
    Mdb mdb(mdb_open(path.c_str(), MDB_NOFLAGS));
    if (!mdb || !mdb_read_catalog(mdb.get(), MDB_TABLE)) {
        out.error("O arquivo está danificado: não foi possível abrir o banco do Access " + quoted(path) + ".");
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
    std::string_view text(std::size_t i) const { return {m_buffers[i].data(), static_cast<std::size_t>(m_lengths[i])}; }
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
    const std::string text(table.text(i));
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0';
}

void names(const std::string& path, Writer& out)
{
    Mdb mdb = openMdb(path, out);
    if (!mdb)
        return;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry))
            out.text(entry->object_name);
    }
}

void table(const std::string& path, const std::string& name, Writer& out)
{
    Mdb mdb = openMdb(path, out);
    if (!mdb)
        return;
    MdbCatalogEntry* entry = findTable(mdb.get(), name);
    if (!entry) {
        out.error("O arquivo " + quoted(path) + " não contém a tabela " + quoted(name) + ".");
        return;
    }
    BoundTable t(mdb.get(), entry);
    if (!t.ok()) {
        out.error("Não foi possível ler a tabela " + quoted(name) + " do arquivo " + quoted(path) + ".");
        return;
    }
    out.header(static_cast<std::uint32_t>(t.columnCount()), t.recordedRows());
    for (std::size_t i = 0; i < t.columnCount(); ++i)
        out.column(t.column(i)->col_type, t.column(i)->name);
    while (t.fetch()) {
        for (std::size_t i = 0; i < t.columnCount(); ++i) {
            if (t.isNull(i))
                out.null();
            else
                out.text(t.text(i));
        }
        out.rowEnd();
    }
}

void stations(const std::string& path, Writer& out)
{
    Mdb mdb = openMdb(path, out);
    if (!mdb)
        return;
    MdbCatalogEntry* entry = findTable(mdb.get(), "quelvar");
    if (!entry) {
        out.error("O arquivo " + quoted(path) + " não contém a tabela \"quelvar\".");
        return;
    }
    BoundTable t(mdb.get(), entry);
    if (!t.ok()) {
        out.error("Não foi possível ler a tabela \"quelvar\" do arquivo " + quoted(path) + ".");
        return;
    }
    std::array<std::size_t, 5> index{};
    std::string missing;
    for (std::size_t k = 0; k < stationColumns.size(); ++k) {
        std::size_t i = 0;
        while (i < t.columnCount() && strcasecmp(t.column(i)->name, stationColumns[k]) != 0)
            ++i;
        if (i == t.columnCount())
            missing += (missing.empty() ? "" : ", ") + std::string(stationColumns[k]);
        index[k] = i;
    }
    if (!missing.empty()) {
        out.error("A tabela \"quelvar\" do arquivo " + quoted(path) + " não tem a coluna " + missing + ".");
        return;
    }
    out.header(static_cast<std::uint32_t>(index.size()), t.recordedRows());
    while (t.fetch()) {
        for (const std::size_t i : index) {
            double number = 0;
            if (t.isNull(i))
                out.null();
            else if (isNumeric(t.column(i)->col_type) && numberOf(t, i, number))
                out.number(number);
            else
                out.text(t.text(i));
        }
        out.rowEnd();
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    // libmdb prints messages ("Unrecognized format.", page dumps) on standard output:
    // the records go out on a descriptor of their own, and standard output joins
    // standard error, which the program captures and never shows.
    const int records = ::dup(STDOUT_FILENO);
    if (records < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return 1;
    Writer out(records);
    if (command == "names" && argc == 3)
        names(argv[2], out);
    else if (command == "table" && argc == 4)
        table(argv[2], argv[3], out);
    else if (command == "stations" && argc == 3)
        stations(argv[2], out);
    else
        return 2;
    return out.end() ? 0 : 1;
}
