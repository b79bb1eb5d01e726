// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/accesswire.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace store::access::wire {

namespace {

// A threshold, not a cap: put() appends the whole piece first and flushes afterwards, so one long
// text can make the buffer larger than this.
constexpr std::size_t bufferSize = 1 << 16;

// Least significant byte first, for n up to 8: 10 27 00 00 (hex) gives 10000. The cast to unsigned
// char keeps bytes from 80 hex up from being sign-extended over the higher bits.
std::uint64_t readBits(const char* p, std::size_t n)
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

} // namespace

Writer::Writer(int fd)
    : m_fd(fd)
{
    m_buffer.reserve(bufferSize);
}

void Writer::put(const void* data, std::size_t size)
{
    m_buffer.append(static_cast<const char*>(data), size);
    if (m_buffer.size() >= bufferSize)
        flush();
}

void Writer::u32(std::uint32_t v)
{
    // Shifts give the same byte order on any host.
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    put(b, 4);
}

void Writer::flush()
{
    std::size_t done = 0;
    // write() may accept only part of the data, so the loop goes on from done; an interrupted call
    // is simply repeated.
    while (!m_failed && done < m_buffer.size()) {
        const ssize_t put = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            m_failed = true;
        else
            done += static_cast<std::size_t>(put);
    }
    // Cleared after a failure too, so later records cannot pile up in memory; m_failed stays set
    // and end() reports it.
    m_buffer.clear();
}

void Writer::text(std::string_view s)
{
    // The length goes first, so the bytes may contain anything, zeros included. An empty text is
    // 'T' with length 0 and stays distinct from NULL.
    put("T", 1);
    u32(static_cast<std::uint32_t>(s.size()));
    put(s.data(), s.size());
}

void Writer::null() { put("N", 1); }

void Writer::number(double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    put("D", 1);
    // Low half first, which makes the two u32 the same eight little-endian bytes that
    // Reader::next() takes in one piece.
    u32(static_cast<std::uint32_t>(bits));
    u32(static_cast<std::uint32_t>(bits >> 32));
}

void Writer::rowEnd() { put("R", 1); }

void Writer::header(std::uint32_t columns, std::uint64_t rows)
{
    put("H", 1);
    u32(columns);
    u32(static_cast<std::uint32_t>(rows));
    u32(static_cast<std::uint32_t>(rows >> 32));
}

void Writer::column(std::int32_t type, std::string_view name)
{
    put("C", 1);
    u32(static_cast<std::uint32_t>(type));
    u32(static_cast<std::uint32_t>(name.size()));
    put(name.data(), name.size());
}

void Writer::error(std::string_view message)
{
    put("E", 1);
    u32(static_cast<std::uint32_t>(message.size()));
    put(message.data(), message.size());
}

bool Writer::end()
{
    // Has to be the last call: the reader takes any byte after this record as malformed, and its
    // absence as a cut-off stream.
    put("Z", 1);
    flush();
    return !m_failed;
}

// The bytes are not copied, and the texts in the records point into them, so they must outlive
// both the reader and its records.
Reader::Reader(std::string_view bytes)
    : m_bytes(bytes)
{
}

bool Reader::take(std::size_t n, std::string_view& out)
{
    // m_at never passes the size, so the subtraction cannot wrap, whereas m_at + n could overflow
    // with a huge length.
    if (n > m_bytes.size() - m_at)
        return false;
    out = m_bytes.substr(m_at, n);
    m_at += n;
    return true;
}

bool Reader::u32(std::uint32_t& v)
{
    std::string_view b;
    if (!take(4, b))
        return false;
    v = static_cast<std::uint32_t>(readBits(b.data(), 4));
    return true;
}

bool Reader::next(Record& record)
{
    if (m_malformed)
        return false;
    if (m_ended) {
        // Trailing bytes are noticed here, on the call after the one that returned the end record;
        // a caller that stops at that record must ask endedCleanly().
        m_malformed = m_at != m_bytes.size();
        return false;
    }
    // Clears what the previous record left in fields this tag does not set.
    record = Record{};
    std::string_view b;
    std::uint32_t length = 0;
    // Running out of bytes before an end record fails here and counts as malformed.
    bool ok = take(1, b);
    if (ok) {
        record.tag = static_cast<Tag>(static_cast<unsigned char>(b[0]));
        switch (record.tag) {
        case Text:
        // The && matters: length is used only once it was read in full, and take() refuses one
        // that reaches past the end.
        case Error: ok = u32(length) && take(length, record.text); break;
        case Null:
        case RowEnd: break;
        case End: m_ended = true; break;
        case Number: {
            ok = take(8, b);
            if (ok) {
                const std::uint64_t bits = readBits(b.data(), 8);
                std::memcpy(&record.number, &bits, 8);
            }
            break;
        }
        case Header:
            ok = u32(record.columns) && take(8, b);
            if (ok)
                record.rows = readBits(b.data(), 8);
            break;
        case Column: {
            std::uint32_t type = 0;
            ok = u32(type) && u32(length) && take(length, record.text);
            record.type = static_cast<std::int32_t>(type);
            break;
        }
        default: ok = false;
        }
    }
    if (!ok) {
        // Permanent: after a bad record there is no telling where the next one starts, so every
        // later call returns false.
        m_malformed = true;
        return false;
    }
    return true;
}

} // namespace store::access::wire
