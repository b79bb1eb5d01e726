// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/zipreader.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace series {

namespace {

// Reads a zip archive held in memory. The constructor finds the end record, walks the central
// directory it points to and fills m_entries; if that fails, m_error holds the reason and the list
// is empty. extract then unpacks one of those entries, checking its sizes and its CRC-32, and
// reports failure through its own error text. The read helpers do not check bounds, so each offset
// taken from the file is compared with the bytes left before it is used.
constexpr std::uint32_t endSignature = 0x06054b50;
constexpr std::uint32_t centralSignature = 0x02014b50;
constexpr std::uint32_t localSignature = 0x04034b50;
// Sizes of the fixed part of each record; names, extra fields and comments follow it with lengths
// of their own.
constexpr std::size_t endSize = 22;
constexpr std::size_t centralSize = 46;
constexpr std::size_t localSize = 30;

// Zip numbers have the low byte first: 0x34 0x12 reads as 0x1234. The cast to unsigned char stops
// bytes from 0x80 up turning negative. The caller ensures that both bytes exist.
unsigned read16(std::string_view b, std::size_t at)
{
    return unsigned(static_cast<unsigned char>(b[at])) | unsigned(static_cast<unsigned char>(b[at + 1])) << 8;
}

std::uint32_t read32(std::string_view b, std::size_t at)
{
    return std::uint32_t(read16(b, at)) | std::uint32_t(read16(b, at + 2)) << 16;
}

} // namespace

bool ZipArchive::looksLikeZip(std::string_view bytes)
{
    // An archive with no entries starts with the end record instead, so it is not recognised here.
    return bytes.size() >= 4 && read32(bytes, 0) == localSignature;
}

ZipArchive::ZipArchive(std::string_view bytes, ZipLimits limits)
    : m_bytes(bytes)
    , m_limits(limits)
{
    // Entries read before a damaged record are dropped, so a broken directory never shows a
    // partial list.
    if (!readDirectory())
        m_entries.clear();
}

bool ZipArchive::readDirectory()
{
    const std::string_view b = m_bytes;
    // The end record is the last 22 bytes unless a comment (at most 65535 bytes) follows it.
    if (b.size() < endSize) {
        m_error = "o arquivo zip está incompleto";
        return false;
    }
    std::size_t end = std::string_view::npos;
    // The furthest back the record can start: in a file of 100000 bytes, 100000 − 22 − 65535 =
    // 34443.
    const std::size_t lowest = b.size() > endSize + 0xffff ? b.size() - endSize - 0xffff : 0;
    // Searches backwards and includes lowest itself; testing before the decrement lets the
    // unsigned index reach 0 and stop. The signature could also occur inside the comment, so the
    // comment length must carry the record exactly to the end of the file.
    for (std::size_t at = b.size() - endSize + 1; at-- > lowest;)
        if (read32(b, at) == endSignature && at + endSize + read16(b, at + 20) == b.size()) {
            end = at;
            break;
        }
    if (end == std::string_view::npos) {
        m_error = "o arquivo zip está incompleto ou danificado (sem o diretório central)";
        return false;
    }
    const unsigned disk = read16(b, end + 4), directoryDisk = read16(b, end + 6);
    const unsigned onDisk = read16(b, end + 8), count = read16(b, end + 10);
    const std::uint32_t directorySize = read32(b, end + 12), directoryOffset = read32(b, end + 16);
    // Fields filled with ones mean that the real value is in a zip64 record.
    if (count == 0xffff || directorySize == 0xffffffff || directoryOffset == 0xffffffff) {
        m_error = "arquivos zip64 não são lidos";
        return false;
    }
    if (disk != 0 || directoryDisk != 0 || onDisk != count) {
        m_error = "arquivos zip em vários volumes não são lidos";
        return false;
    }
    if (count > m_limits.maxEntries) {
        m_error = "o arquivo zip tem " + std::to_string(count) + " entradas; o limite é "
                 + std::to_string(m_limits.maxEntries);
        return false;
    }
    // The directory has to end at or before the end record. The size is compared with a difference
    // so that no sum can overflow.
    if (directoryOffset > end || directorySize > end - directoryOffset) {
        m_error = "o diretório central do arquivo zip está danificado";
        return false;
    }
    std::size_t at = directoryOffset;
    const std::size_t directoryEnd = std::size_t(directoryOffset) + directorySize;
    for (unsigned i = 0; i < count; ++i) {
        // The subtraction cannot go below zero: at starts within the directory and moves on only
        // after the whole record was found to fit.
        if (directoryEnd - at < centralSize || read32(b, at) != centralSignature) {
            m_error = "o diretório central do arquivo zip está danificado";
            return false;
        }
        ZipEntry e;
        e.flags = read16(b, at + 8);
        e.method = read16(b, at + 10);
        e.crc = read32(b, at + 16);
        e.compressedSize = read32(b, at + 20);
        e.size = read32(b, at + 24);
        const std::size_t nameLength = read16(b, at + 28), extraLength = read16(b, at + 30),
                          commentLength = read16(b, at + 32);
        e.localHeader = read32(b, at + 42);
        // The three variable parts decide where the next record starts, though only the name is
        // kept.
        const std::size_t record = centralSize + nameLength + extraLength + commentLength;
        if (directoryEnd - at < record) {
            m_error = "o diretório central do arquivo zip está danificado";
            return false;
        }
        e.name.assign(b.substr(at + centralSize, nameLength));
        m_entries.push_back(std::move(e));
        at += record;
    }
    return true;
}

// out is meaningful only when true is returned: a broken stream or a wrong checksum is found after
// bytes have been written to it.
bool ZipArchive::extract(const ZipEntry& entry, std::string& out, std::string& error) const
{
    const std::string_view b = m_bytes;
    const std::string named = "a entrada \"" + entry.name + "\" do arquivo zip";
    // Bit 0 of the flags marks an encrypted entry.
    if (entry.flags & 1u) {
        error = named + " está cifrada";
        return false;
    }
    // Method 0 is stored as it is, and 8 is deflate.
    if (entry.method != 0 && entry.method != 8) {
        error = named + " usa um método de compressão que não é lido (" + std::to_string(entry.method) + ")";
        return false;
    }
    if (entry.size > m_limits.maxEntrySize) {
        error = named + " tem " + std::to_string(entry.size) + " bytes; o limite é "
                + std::to_string(m_limits.maxEntrySize);
        return false;
    }
    const std::size_t local = entry.localHeader;
    if (local > b.size() || b.size() - local < localSize || read32(b, local) != localSignature) {
        error = named + " está danificada";
        return false;
    }
    // The name and extra lengths come from the local header, since its extra field may differ in
    // length from the one in the directory.
    const std::size_t data = local + localSize + read16(b, local + 26) + read16(b, local + 28);
    if (data > b.size() || entry.compressedSize > b.size() - data
        || (entry.method == 0 && entry.compressedSize != entry.size)) {
        error = named + " está danificada";
        return false;
    }
    // Deflate expands at most 1032 to 1: a larger stated size is a damaged entry, refused
    // before any memory is set aside for it.
    if (entry.method == 8 && entry.size / 1032 > entry.compressedSize + 1) {
        // With 100 compressed bytes, stated sizes from 102 × 1032 = 105264 up end here.
        error = named + " está danificada (o tamanho declarado não cabe nos dados compactados)";
        return false;
    }
    const std::string_view packed = b.substr(data, entry.compressedSize);
    out.assign(entry.size, '\0');
    if (entry.method == 0) {
        out.assign(packed);
    } else {
        z_stream z{};
        // Negative window bits select raw deflate: zip entries carry no zlib header or trailer.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
            error = "não foi possível descompactar " + named;
            return false;
        }
        // Both sizes are below 4 GiB (no zip64), so they fit zlib's counters.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
        z.avail_in = uInt(packed.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        // Input and output are both complete in memory, so one call has to finish the stream.
        const int rc = inflate(&z, Z_FINISH);
        const uLong produced = z.total_out;
        // Released before the result is judged, so the failure path frees it as well.
        inflateEnd(&z);
        // Output that does not end exactly at the stated size is refused either way:
        // Z_BUF_ERROR is a stream longer than its entry says, Z_DATA_ERROR a broken one.
        if (rc != Z_STREAM_END || produced != entry.size) {
            error = named + " está danificada (os dados compactados não conferem)";
            return false;
        }
    }
    uLong crc = crc32(0L, Z_NULL, 0);
    // crc32 takes its length as a uInt, which may be narrower than size_t, hence the pieces. An
    // empty entry skips the loop and keeps the initial value, 0.
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t piece = std::min<std::size_t>(out.size() - at, UINT_MAX);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(out.data() + at), uInt(piece));
        at += piece;
    }
    if (crc != entry.crc) {
        error = named + " está danificada (a soma de verificação CRC-32 não confere)";
        return false;
    }
    return true;
}

} // namespace series
