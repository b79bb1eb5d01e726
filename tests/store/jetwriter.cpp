// SPDX-License-Identifier: GPL-3.0-or-later
#include "jetwriter.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace jet {

namespace {

using Bytes = std::string;

// Little-endian writers over bytes that already exist: the string must reach past the last byte
// written, since nothing here grows it. Each keeps just the low bits of its width, so put16 of
// 0x1234 stores 34 12.
void put8(Bytes& b, std::size_t at, std::size_t v) { b[at] = static_cast<char>(v & 0xff); }
void put16(Bytes& b, std::size_t at, std::size_t v) { put8(b, at, v); put8(b, at + 1, v >> 8); }
void put32(Bytes& b, std::size_t at, std::size_t v) { put16(b, at, v & 0xffff); put16(b, at + 2, v >> 16); }
void put64(Bytes& b, std::size_t at, std::uint64_t v) { put32(b, at, static_cast<std::uint32_t>(v)); put32(b, at + 4, static_cast<std::uint32_t>(v >> 32)); }

// Unlike put16 this lengthens the string, for parts whose size isn't known beforehand.
void append16(Bytes& b, std::size_t v) { b.push_back(static_cast<char>(v & 0xff)); b.push_back(static_cast<char>((v >> 8) & 0xff)); }

// UTF-8 to code points (the Basic Multilingual Plane is enough here).
std::vector<std::uint32_t> codePoints(const std::string& s)
{
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : c < 0xe0 ? 1 : c < 0xf0 ? 2 : 3;
        // The mask drops the length bits of the lead byte, 0x1f for two bytes, 0x0f for three,
        // 0x07 for four. "í" is C3 AD: 0xC3 & 0x1f = 3, then (3 << 6) | 0x2d = 0xED.
        std::uint32_t cp = extra == 0 ? c : c & (0x3f >> extra);
        for (int k = 1; k <= extra; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

// Jet 3 stores texts in the database's code page (Windows-1252 here); Jet 4 as UCS-2.
Bytes encodeText(Version v, const std::string& utf8)
{
    Bytes out;
    for (std::uint32_t cp : codePoints(utf8)) {
        if (v == Version::Jet4) {
            append16(out, cp);
        } else {
            // Windows-1252: Latin-1 plus a few punctuation marks in 0x80-0x9f.
            static const std::pair<std::uint32_t, unsigned char> extra[] = {
                {0x20ac, 0x80}, {0x2013, 0x96}, {0x2014, 0x97}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201c, 0x93}, {0x201d, 0x94},
            };
            unsigned char byte = static_cast<unsigned char>(cp);
            // Below 0x80 and from 0xa0 to 0xff the code point is its own byte. The rest must be in
            // the table, as U+2013, which becomes 0x96; a character found in neither stops the
            // writer instead of being replaced.
            if (cp > 0xff || (cp >= 0x80 && cp < 0xa0)) {
                const auto* hit = std::find_if(std::begin(extra), std::end(extra), [&](const auto& e) { return e.first == cp; });
                if (hit == std::end(extra))
                    throw std::runtime_error("character outside the writer's Windows-1252 table");
                byte = hit->second;
            }
            out.push_back(static_cast<char>(byte));
        }
    }
    return out;
}

// Bytes a value takes in the fixed part of a row. Zero means variable length, and place, encodeRow
// and tdefPage all tell the two kinds apart by it, so a new fixed type needs its case here.
int fixedSize(Type t)
{
    switch (t) {
    case Byte: return 1;
    case Integer: return 2;
    case Long:
    case Single: return 4;
    case Currency:
    case Double: return 8;
    case Decimal: return 17;
    default: return 0;
    }
}

struct Layout {
    Version v;
    std::size_t page;   // page size
    std::size_t rowsAt; // where a data page counts its rows
};

Layout layoutOf(Version v)
{
    return v == Version::Jet3 ? Layout{v, 2048, 8} : Layout{v, 4096, 12};
}

// Places of each column in a row: fixed columns by byte offset, the others by their
// index in the variable-length table.
struct Placement {
    std::vector<int> fixedOffset, varIndex;
    int fixedBytes = 0, varCount = 0;
};

// encodeRow and tdefPage both take their places from here, which keeps the rows in step with the
// definition describing them. For the catalogue's columns the fixed offsets are Id 0, ParentId 4,
// Type 8 and Flags 10, 14 bytes in all, while Name and LvProp get variable indexes 0 and 1. The
// entry that doesn't apply to a column stays 0.
Placement place(const std::vector<Column>& columns)
{
    Placement p;
    for (const Column& c : columns) {
        const int size = fixedSize(c.type);
        p.fixedOffset.push_back(size ? p.fixedBytes : 0);
        p.varIndex.push_back(size ? 0 : p.varCount);
        if (size)
            p.fixedBytes += size;
        else
            ++p.varCount;
    }
    return p;
}

// A row is the column count, the fixed values, the variable ones, their offsets from last to
// first, and the null mask. In Jet 4 a station "s", "a", "Uruguai" has 2 + 12 bytes before its
// texts, which start at 14, 16 and 18 and end at 32; the trailer is then 32, 18, 16, 14, 3 and the
// mask 0x1f.
Bytes encodeRow(const Layout& L, const std::vector<Column>& columns, const std::vector<Cell>& cells)
{
    const bool j4 = L.v == Version::Jet4;
    const std::size_t head = j4 ? 2 : 1;
    const Placement p = place(columns);
    Bytes row(head + p.fixedBytes, '\0');
    if (j4) put16(row, 0, columns.size()); else put8(row, 0, columns.size());
    // One bit per column, rounded up to whole bytes; a set bit means the value is present, not
    // null.
    std::vector<unsigned char> nullMask((columns.size() + 7) / 8, 0);
    std::vector<std::size_t> varStart(p.varCount);
    // Fixed values first.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        // at() throws when a row has fewer cells than the table has columns, which lets the later
        // loops index cells directly.
        const bool present = !std::holds_alternative<std::monostate>(cells.at(i));
        if (present)
            nullMask[i / 8] |= static_cast<unsigned char>(1u << (i % 8));
        // A null fixed column still keeps its bytes, left at zero, so the offsets of the columns
        // after it don't move.
        if (!fixedSize(c.type) || !present)
            continue;
        const double d = std::get<double>(cells[i]);
        const std::size_t at = head + p.fixedOffset[i];
        switch (c.type) {
        case Byte: put8(row, at, static_cast<unsigned>(d)); break;
        case Integer: put16(row, at, static_cast<std::uint16_t>(static_cast<std::int16_t>(d))); break;
        case Long: put32(row, at, static_cast<std::uint32_t>(static_cast<std::int64_t>(d))); break; // flags above 2^31 too
        // Currency is a 64-bit integer of ten-thousandths: 12.5 is stored as 125000.
        case Currency: put64(row, at, static_cast<std::uint64_t>(static_cast<std::int64_t>(std::llround(d * 10000)))); break;
        case Single: { const float f = static_cast<float>(d); std::uint32_t u; std::memcpy(&u, &f, 4); put32(row, at, u); break; }
        case Double: { std::uint64_t u; std::memcpy(&u, &d, 8); put64(row, at, u); break; }
        case Decimal: {
            // A sign byte, then the unscaled magnitude as four 32-bit words, the most
            // significant first, each of them little-endian.
            const std::int64_t unscaled = std::llround(d * 10000);
            // For -1.5 the unscaled value is -15000: the sign byte is 0x80 and the last word, at +
            // 13, holds 15000. A 64-bit magnitude fills the last two words at most, so the first
            // two keep the zeros the row began with. The factor 10000 has to agree with the scale
            // of 4 that tdefPage declares.
            put8(row, at, unscaled < 0 ? 0x80 : 0x00);
            const auto magnitude = static_cast<std::uint64_t>(unscaled < 0 ? -unscaled : unscaled);
            put32(row, at + 13, static_cast<std::uint32_t>(magnitude));
            put32(row, at + 9, static_cast<std::uint32_t>(magnitude >> 32));
            break;
        }
        default: break;
        }
    }
    // Then the variable-length values, in column order.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (fixedSize(columns[i].type))
            continue;
        // The start is noted for a null too: it adds no bytes, so it begins where the next value
        // does, and the mask alone tells it from an empty text.
        varStart[p.varIndex[i]] = row.size();
        if (const auto* s = std::get_if<std::string>(&cells[i]))
            row += encodeText(L.v, *s);
    }
    // Taken before the trailer is appended, because offset() lengthens the row.
    const std::size_t eod = row.size();
    auto offset = [&](std::size_t v) {
        if (j4) { append16(row, v); return; }
        if (v > 255) throw std::runtime_error("row too long for one-byte offsets");
        row.push_back(static_cast<char>(v));
    };
    // A table without variable columns gets no trailer at all, not even a zero count; the null
    // mask follows the fixed values directly.
    if (p.varCount) {
        offset(eod);
        for (int k = p.varCount - 1; k >= 0; --k)
            offset(varStart[k]);
        offset(p.varCount);
    }
    for (unsigned char m : nullMask)
        row.push_back(static_cast<char>(m));
    if (!j4 && row.size() > 256)
        throw std::runtime_error("row too long for a writer without jump tables");
    return row;
}

// Data pages holding rows, from the page's end backwards.
std::vector<Bytes> dataPages(const Layout& L, std::uint32_t tdefPage, const std::vector<Bytes>& rows)
{
    std::vector<Bytes> pages;
    Bytes page;
    std::size_t count = 0, top = 0;
    // Starts an empty page owned by the given definition page; the usage maps pass 0. Rows fill it
    // from the end down while their offsets grow up from the header.
    auto begin = [&] {
        page.assign(L.page, '\0');
        put8(page, 0, 0x01);
        put8(page, 1, 0x01);
        put32(page, 4, tdefPage);
        count = 0;
        top = L.page;
    };
    auto finish = [&] {
        put16(page, L.rowsAt, count);
        // Free bytes are the gap between the end of the offset table and the lowest row.
        put16(page, 2, top - (L.rowsAt + 2 + 2 * count));
        pages.push_back(page);
    };
    begin();
    for (const Bytes& row : rows) {
        // The new row needs room for its own two-byte offset as well, hence count + 1.
        if (top - row.size() < L.rowsAt + 2 + 2 * (count + 1)) {
            finish();
            begin();
        }
        top -= row.size();
        std::memcpy(page.data() + top, row.data(), row.size());
        // Only the start is stored: a row ends where the one before it begins, and the first ends
        // with the page.
        put16(page, L.rowsAt + 2 + 2 * count, top);
        ++count;
    }
    // Runs even without rows, so an empty table still gets one data page, which write counts in
    // its page numbers and usage map.
    finish();
    return pages;
}

Bytes tdefPage(const Layout& L, const std::vector<Column>& columns, std::size_t rowCount, bool system,
               std::uint32_t usageMap)
{
    const bool j4 = L.v == Version::Jet4;
    const Placement p = place(columns);
    Bytes page(L.page, '\0');
    put8(page, 0, 0x02);
    put8(page, 1, 0x01);
    if (!j4) { put8(page, 2, 'V'); put8(page, 3, 'C'); }
    // Jet 3 and Jet 4 share the order of this block and differ in where it starts, so the fields
    // below are relative to base.
    const std::size_t base = j4 ? 40 : 20; // the table type byte; counts follow it
    put32(page, j4 ? 16 : 12, rowCount);
    put8(page, base, system ? 0x53 : 0x4e);
    put16(page, base + 1, columns.size());
    put16(page, base + 3, p.varCount);
    put16(page, base + 5, columns.size());
    put32(page, base + 7, 0);
    put32(page, base + 11, 0);
    put32(page, base + 15, usageMap);
    put32(page, base + 19, usageMap);
    std::size_t at = base + 23;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        const bool fixed = fixedSize(c.type) != 0;
        // Fields are placed from the start of the column's entry, 18 bytes long in Jet 3 and 25 in
        // Jet 4; those not written stay zero.
        const std::size_t e = at;
        put8(page, e, c.type);
        const std::size_t k = j4 ? e + 5 : e + 1; // column number, variable index, column number
        put16(page, k, i);
        put16(page, k + 2, p.varIndex[i]);
        put16(page, k + 4, i);
        if (c.type == Decimal) {
            put8(page, j4 ? e + 11 : e + 9, 18); // precision
            put8(page, j4 ? e + 12 : e + 10, 4);  // scale
        }
        if (c.type == Text) {
            if (j4) {
                put16(page, e + 11, 0x409);
            } else {
                put16(page, e + 7, 0x409);
                put16(page, e + 9, 1252);
            }
        }
        put8(page, j4 ? e + 15 : e + 13, (fixed ? 0x01 : 0x00) | 0x02);
        put16(page, j4 ? e + 21 : e + 14, p.fixedOffset[i]);
        // The length is in bytes, so a Text of 50 characters declares 100 in Jet 4 and 50 in Jet
        // 3. An Ole column declares 0.
        const int length = fixed ? fixedSize(c.type) : c.type == Text ? (j4 ? 2 * c.length : c.length) : 0;
        put16(page, j4 ? e + 23 : e + 16, length);
        at += j4 ? 25 : 18;
    }
    // Names follow all the entries, in the same order, each after its length in encoded bytes:
    // "nome" has length 8 in Jet 4 and 4 in Jet 3.
    for (const Column& c : columns) {
        const Bytes name = encodeText(L.v, c.name);
        if (j4) {
            put16(page, at, name.size());
            at += 2;
        } else {
            put8(page, at, name.size());
            at += 1;
        }
        std::memcpy(page.data() + at, name.data(), name.size());
        at += name.size();
    }
    put16(page, at, 0xffff);
    at += 2;
    // Known only once the names are in place, and it leaves out the page's first 8 bytes. The
    // station table in Jet 4 ends at 242, so 234 is written.
    put32(page, 8, at - 8);
    // In Jet 3 these two bytes already hold "VC".
    if (j4)
        put16(page, 2, L.page - at - 8);
    return page;
}

// RC4 in place, with the key state built afresh on each call. Being an XOR with a key stream, the
// same call over the same range restores the original bytes.
void rc4(Bytes& data, std::size_t from, std::size_t length)
{
    const unsigned char key[4] = {0xc7, 0xda, 0x39, 0x6b};
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % 4]) & 0xff;
        std::swap(s[i], s[j]);
    }
    int i = 0, j = 0;
    for (std::size_t n = 0; n < length; ++n) {
        i = (i + 1) & 0xff;
        j = (j + s[i]) & 0xff;
        std::swap(s[i], s[j]);
        data[from + n] = static_cast<char>(static_cast<unsigned char>(data[from + n]) ^ s[(s[i] + s[j]) & 0xff]);
    }
}

Bytes headerPage(const Layout& L)
{
    const bool j4 = L.v == Version::Jet4;
    Bytes page(L.page, '\0');
    put8(page, 1, 0x01);
    std::memcpy(page.data() + 4, "Standard Jet DB", 15);
    put32(page, 0x14, j4 ? 1 : 0);
    if (!j4)
        put16(page, 0x3a, 0x409);
    put16(page, 0x3c, 1252);
    if (j4)
        put32(page, 0x6e, 0x409);
    // Has to come last: the code page and the 0x409 fields lie inside the range and must be
    // enciphered with it. The format name and the version number come before 0x18 and stay
    // readable.
    rc4(page, 0x18, j4 ? 128 : 126);
    return page;
}

} // namespace

// Page numbers are settled before the file is put together, so the appending at the end must
// follow the same order. With one table of one data page, its definition is page 4 and its rows
// page 5; a second table's definition would be page 6.
std::string write(Version version, const std::vector<TableSpec>& tables)
{
    const Layout L = layoutOf(version);
    const std::vector<Column> catalog = {
        {"Id", Long}, {"ParentId", Long}, {"Name", Text, 128}, {"Type", Integer}, {"Flags", Long}, {"LvProp", Ole},
    };
    // Page 0 header, page 1 the tables' page usage maps, page 2 the catalogue's
    // definition. The rest follows: catalogue rows, then each table's definition and rows.
    std::vector<std::vector<Bytes>> tableData;
    std::vector<std::uint32_t> tdefPages;
    std::uint32_t next = 3;
    // The catalogue's rows need the tables' definition pages, which depend on how many
    // pages the catalogue takes: one is enough for the handful of tables of a test.
    const std::uint32_t catalogPages = 1;
    next += catalogPages;
    std::vector<Bytes> encoded;
    for (const TableSpec& t : tables) {
        tdefPages.push_back(next);
        std::vector<Bytes> rows;
        for (const auto& r : t.rows)
            rows.push_back(encodeRow(L, t.columns, r));
        tableData.push_back(dataPages(L, next, rows));
        next += 1 + static_cast<std::uint32_t>(tableData.back().size());
    }
    std::vector<Bytes> catalogRows;
    catalogRows.push_back(encodeRow(L, catalog, {2.0, double(0x0f000000), std::string("MSysObjects"), 1.0, double(0x80000000u), {}}));
    // A table's Id is the number of its definition page, as the catalogue's own Id is 2.
    for (std::size_t i = 0; i < tables.size(); ++i)
        catalogRows.push_back(encodeRow(L, catalog, {double(tdefPages[i]), double(0x0f000000), tables[i].name, 1.0, 0.0, {}}));
    const std::vector<Bytes> catalogData = dataPages(L, 2, catalogRows);
    // The tables' page numbers were already worked out from this count, so a second catalogue page
    // would shift every one of them.
    if (catalogData.size() != catalogPages)
        throw std::runtime_error("too many tables for one catalogue page");

    // Usage maps: a map of type 0 per table (the catalogue first), one bit per page
    // from the table's first data page.
    auto usageMap = [&](std::uint32_t first, std::size_t count) {
        // A zero type byte, the first page's number, then the bits: 64 bytes cover 512 pages in
        // Jet 4, 128 cover 1024 in Jet 3. Three data pages from page 5 give first = 5 and a first
        // bit byte of 0x07.
        Bytes map(1 + 4 + (L.v == Version::Jet4 ? 64 : 128), '\0');
        put32(map, 1, first);
        for (std::size_t k = 0; k < count; ++k)
            map[5 + k / 8] = static_cast<char>(map[5 + k / 8] | (1 << (k % 8)));
        return map;
    };
    // The order matters: the catalogue's map is row 0 and table i's is row i + 1, which the
    // pointers given to tdefPage rely on.
    std::vector<Bytes> maps = {usageMap(3, catalogPages)};
    for (std::size_t i = 0; i < tables.size(); ++i)
        maps.push_back(usageMap(tdefPages[i] + 1, tableData[i].size()));
    const std::vector<Bytes> mapPages = dataPages(L, 0, maps);
    if (mapPages.size() != 1)
        throw std::runtime_error("too many tables for one usage map page");

    // The row takes the low byte and the page the bits above it: page 1, row 2 is 0x102.
    auto pointer = [](std::uint32_t page, std::uint32_t row) { return (page << 8) | row; };
    Bytes file = headerPage(L);
    file += mapPages[0];
    file += tdefPage(L, catalog, catalogRows.size(), true, pointer(1, 0));
    file += catalogData[0];
    for (std::size_t i = 0; i < tables.size(); ++i) {
        std::size_t rowCount = tables[i].rows.size();
        file += tdefPage(L, tables[i].columns, rowCount, false, pointer(1, static_cast<std::uint32_t>(i + 1)));
        for (const Bytes& page : tableData[i])
            file += page;
    }
    return file;
}

void writeFile(const std::string& path, Version version, const std::vector<TableSpec>& tables)
{
    // The whole image is built before the file is opened, so an exception from write leaves an
    // existing file as it was.
    const std::string bytes = write(version, tables);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the check, because buffered bytes may fail to reach the disk only at this
    // point.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace jet
