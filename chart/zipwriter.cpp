// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/zipwriter.h"

#include "chart/exporterror.h"

#include <zlib.h>

#include <cstdint>
#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace chart {

namespace {

// Builds a zip archive in memory: a local header and raw deflate data for each part, then the
// central directory that repeats the headers with their offsets, then the end record. Compressed
// data comes through a cache keyed by part name, which compresses again only when the content
// differs. Sizes and offsets pass a 32-bit check before they are written, and the fixed time stamp
// and flags leave the output dependent on the parts alone.
constexpr std::uint16_t DosTime = 0;
// The year counts from 1980 above bit 8, so it adds nothing; month 1 at bit 5 and day 1 give 33.
constexpr std::uint16_t DosDate = (1 << 5) | 1; // 1980-01-01
constexpr std::uint16_t Version = 20;           // 2.0: deflate
constexpr std::uint16_t Utf8Names = 1 << 11;

// Low byte first whatever the host's byte order: through put32, 0x04034b50 comes out as 50 4b 03
// 04.
void put16(QByteArray& out, std::uint16_t v)
{
    out += char(v & 0xff);
    out += char(v >> 8);
}

void put32(QByteArray& out, std::uint32_t v)
{
    put16(out, std::uint16_t(v & 0xffff));
    put16(out, std::uint16_t(v >> 16));
}

// The maximum itself, 0xffffffff, is refused too, because zip reserves it to mark a 64-bit field.
std::uint32_t checked32(qsizetype value)
{
    if (value < 0 || quint64(value) >= std::numeric_limits<std::uint32_t>::max())
        throw ExportError(u"A pasta de trabalho é grande demais para o formato do arquivo."_s);
    return std::uint32_t(value);
}

} // namespace

/// A raw deflate stream at level 6, made once for all the parts a writer compresses.
class DeflatedParts::Deflater {
public:
    Deflater()
    {
        // Negative window bits leave out the zlib header and trailer, since zip keeps its own CRC.
        if (deflateInit2(&m_z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw ExportError(u"Não foi possível iniciar a compressão da pasta de trabalho."_s);
    }
    ~Deflater() { deflateEnd(&m_z); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    /// `content` deflated, with its CRC-32.
    DeflatedParts::Deflated operator()(const QByteArray& content)
    {
        DeflatedParts::Deflated out;
        out.content = content;
        // The CRC covers the uncompressed content; the size check here also covers the narrowing
        // to avail_in below.
        out.crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(content.constData()), uInt(checked32(content.size()))));
        if (!std::exchange(m_fresh, false)) // deflateInit2 leaves the stream as a reset does
            deflateReset(&m_z);
        // Room for the worst case lets one Z_FINISH call end the stream, so another result is a
        // failure.
        out.data.resize(qsizetype(deflateBound(&m_z, uLong(content.size()))));
        m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.constData()));
        m_z.avail_in = uInt(content.size());
        m_z.next_out = reinterpret_cast<Bytef*>(out.data.data());
        m_z.avail_out = uInt(out.data.size());
        if (deflate(&m_z, Z_FINISH) != Z_STREAM_END)
            throw ExportError(u"Não foi possível comprimir a pasta de trabalho."_s);
        out.data.resize(qsizetype(m_z.total_out));
        return out;
    }

private:
    z_stream m_z{};
    bool m_fresh = true;
};

DeflatedParts::DeflatedParts() = default;
DeflatedParts::~DeflatedParts() = default;

// The reference stays valid until a part of the same name with other content is compressed, which
// overwrites the entry in place. If compression throws, the old entry remains.
const DeflatedParts::Deflated& DeflatedParts::of(const XlsxPart& part)
{
    auto at = m_kept.find(part.name);
    if (at != m_kept.end() && at->second.content == part.content)
        return at->second;
    if (!m_deflater)
        m_deflater = std::make_unique<Deflater>();
    return m_kept.insert_or_assign(part.name, (*m_deflater)(part.content)).first->second;
}

QByteArray zipArchive(const std::vector<XlsxPart>& parts, DeflatedParts& kept)
{
    struct Entry {
        std::uint32_t crc, compressed, size, offset;
    };
    std::vector<Entry> entries;
    entries.reserve(parts.size());
    qsizetype total = 0;
    // Only an estimate to limit reallocations: 1000 bytes under a 10-byte name count as 500 + 64 +
    // 20 = 584.
    for (const XlsxPart& part : parts)
        total += part.content.size() / 2 + 64 + 2 * part.name.size();
    QByteArray out;
    out.reserve(total + 22);
    for (const XlsxPart& part : parts) {
        const DeflatedParts::Deflated& d = kept.of(part);
        // Taken before the header is appended, so the offset points at its signature; the first
        // part gets 0.
        const Entry e{d.crc, checked32(d.data.size()), checked32(part.content.size()), checked32(out.size())};
        put32(out, 0x04034b50);
        put16(out, Version);
        put16(out, Utf8Names);
        put16(out, Z_DEFLATED);
        put16(out, DosTime);
        put16(out, DosDate);
        put32(out, e.crc);
        put32(out, e.compressed);
        put32(out, e.size);
        put16(out, std::uint16_t(part.name.size()));
        put16(out, 0);
        out += part.name;
        out += d.data;
        entries.push_back(e);
    }
    if (parts.size() >= 0xffff)
        throw ExportError(u"A pasta de trabalho tem partes demais para o formato do arquivo."_s);
    const std::uint32_t directory = checked32(out.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Entry& e = entries[i];
        put32(out, 0x02014b50);
        put16(out, (3 << 8) | Version); // made on Unix
        put16(out, Version);
        put16(out, Utf8Names);
        put16(out, Z_DEFLATED);
        put16(out, DosTime);
        put16(out, DosDate);
        put32(out, e.crc);
        put32(out, e.compressed);
        put32(out, e.size);
        put16(out, std::uint16_t(parts[i].name.size()));
        put16(out, 0);                  // extra field
        put16(out, 0);                  // comment
        put16(out, 0);                  // disk
        put16(out, 0);                  // internal attributes
        // The Unix mode goes in the upper 16 bits, which readers interpret by the host number 3
        // above.
        put32(out, 0100644u << 16);     // a plain file, rw-r--r--
        put32(out, e.offset);
        out += parts[i].name;
    }
    const std::uint32_t directorySize = checked32(out.size() - directory);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, std::uint16_t(parts.size()));
    put16(out, std::uint16_t(parts.size()));
    put32(out, directorySize);
    put32(out, directory);
    put16(out, 0);
    // Called only for its exception: the end record must not push the file past the limit.
    checked32(out.size());
    return out;
}

QByteArray zipArchive(const std::vector<XlsxPart>& parts)
{
    DeflatedParts fresh;
    return zipArchive(parts, fresh);
}

} // namespace chart
