// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The form in which the Access reader process hands what it read to the program: a
// sequence of records, each a tag byte and its payload, integers little-endian. The
// reader writes it; the program checks every byte of it before it believes any.
//
//   'T' u32 length, bytes   a text (a table name, a cell)
//   'N'                     a NULL cell
//   'D' 8 bytes             a number cell: the bits of an IEEE double
//   'R'                     the end of a row
//   'H' u32 columns, u64 rows   a table: its column count and the row count it records
//   'C' i32 type, u32 length, bytes   one column: libmdb's type code and its name
//   'E' u32 length, bytes   the reader's own message (Portuguese) instead of a result
//   'Z'                     the end; nothing may follow

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace store::access::wire {

enum Tag : unsigned char {
    Text = 'T',
    Null = 'N',
    Number = 'D',
    RowEnd = 'R',
    Header = 'H',
    Column = 'C',
    Error = 'E',
    End = 'Z',
};

/// Writes records to a file descriptor, buffered.
class Writer {
public:
    explicit Writer(int fd);
    void text(std::string_view s);
    void null();
    void number(double d);
    void rowEnd();
    void header(std::uint32_t columns, std::uint64_t rows);
    void column(std::int32_t type, std::string_view name);
    void error(std::string_view message);
    /// Writes the end record and everything still buffered; false when a write failed.
    bool end();

private:
    void put(const void* data, std::size_t size);
    void u32(std::uint32_t v);
    void flush();

    int m_fd;
    std::string m_buffer;
    bool m_failed = false;
};

/// One record as read.
struct Record {
    Tag tag = End;
    std::string_view text; ///< Text, Column and Error
    double number = 0;     ///< Number
    std::uint32_t columns = 0; ///< Header
    std::uint64_t rows = 0;    ///< Header
    std::int32_t type = 0;     ///< Column
};

/// Reads records from bytes, refusing anything malformed: an unknown tag, a length past
/// the end, bytes after the end record.
class Reader {
public:
    explicit Reader(std::string_view bytes);
    /// The next record; false when the bytes end or are malformed (see malformed()).
    bool next(Record& record);
    /// True once a record could not be read, or bytes follow the end record.
    bool malformed() const { return m_malformed; }
    /// True once the end record was read and nothing follows it.
    bool endedCleanly() const { return m_ended && !m_malformed && m_at == m_bytes.size(); }

private:
    bool take(std::size_t n, std::string_view& out);
    bool u32(std::uint32_t& v);

    std::string_view m_bytes;
    std::size_t m_at = 0;
    bool m_malformed = false;
    bool m_ended = false;
};

} // namespace store::access::wire
