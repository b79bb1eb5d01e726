// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace series {

/// One file of a zip archive, as its central directory lists it.
struct ZipEntry {
    std::string name;
    std::size_t compressedSize = 0;
    std::size_t size = 0;
    unsigned method = 0;   ///< 0 stored, 8 deflated; others are refused on extraction
    unsigned flags = 0;
    unsigned long crc = 0;
    std::size_t localHeader = 0; ///< offset of the entry's local header
};

/// Limits on what an untrusted archive may make the reader do.
struct ZipLimits {
    std::size_t maxEntries = 64;
    std::size_t maxEntrySize = 64u << 20; ///< uncompressed bytes of one entry
};

/// A reader of the zip archives the portal hands out: one disk, no zip64, no encryption,
/// entries stored or deflated. Every offset and size read from the archive is checked
/// against the archive's bytes and the limits before it is used.
class ZipArchive {
public:
    /// Reads the central directory of bytes (kept by reference: they must outlive the
    /// archive). On failure error() tells why in Portuguese and entries() is empty.
    explicit ZipArchive(std::string_view bytes, ZipLimits limits = {});

    const std::string& error() const { return m_error; }
    const std::vector<ZipEntry>& entries() const { return m_entries; }

    /// The entry's uncompressed bytes, checked against its size and CRC-32; on failure
    /// returns false and sets error.
    bool extract(const ZipEntry& entry, std::string& out, std::string& error) const;

    /// Whether bytes begin as a zip archive does.
    static bool looksLikeZip(std::string_view bytes);

private:
    bool readDirectory();

    std::string_view m_bytes;
    ZipLimits m_limits;
    std::vector<ZipEntry> m_entries;
    std::string m_error;
};

} // namespace series
