// SPDX-License-Identifier: GPL-3.0-or-later
#include "zipwriter.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>

namespace testzip {

namespace {

// Builds a ZIP archive in memory, with each file stored as it is or deflated. Every number goes
// out low byte first, so 0x04034b50 begins with the bytes "PK". One pass writes each local header
// and its data to the output while gathering the matching directory entry in a second string; that
// directory and the end record then close the archive.
void put16(std::string& out, unsigned v)
{
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}

void put32(std::string& out, std::uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

std::string deflateRaw(const std::string& in)
{
    z_stream z{};
    // Negative window bits give a bare deflate stream without the zlib header and checksum, as ZIP
    // requires.
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // With room for the worst case, a single call with Z_FINISH can complete the stream.
    std::string out(deflateBound(&z, uLong(in.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

} // namespace

std::string write(const std::vector<File>& files)
{
    std::string out, directory;
    for (const File& f : files) {
        const std::string packed = f.deflate ? deflateRaw(f.content) : f.content;
        // The checksum covers the content before compression.
        const auto crc = std::uint32_t(
            crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(f.content.data()), uInt(f.content.size())));
        // Taken before the header is written, since the directory must point at its first byte.
        const auto offset = std::uint32_t(out.size());
        const unsigned method = f.deflate ? 8 : 0;
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, method);
        put16(out, 0);
        // The DOS date for 1 January 1980: month 1 shifted by 5 bits, plus day 1, is 0x21.
        put16(out, 0x21);
        put32(out, crc);
        put32(out, std::uint32_t(packed.size()));
        put32(out, std::uint32_t(f.content.size()));
        put16(out, unsigned(f.name.size()));
        put16(out, 0);
        out += f.name;
        out += packed;

        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, method);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, std::uint32_t(packed.size()));
        put32(directory, std::uint32_t(f.content.size()));
        put16(directory, unsigned(f.name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += f.name;
    }
    const auto directoryOffset = std::uint32_t(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, unsigned(files.size()));
    put16(out, unsigned(files.size()));
    put32(out, std::uint32_t(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

} // namespace testzip
