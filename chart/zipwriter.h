// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chart/xlsxparts.h"

#include <QByteArray>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace chart {

/// The compressed form of the parts one writer made last, by part name: most parts of a
/// workbook are the same from one write to the next (the theme, the styles, a workbook
/// saved again). Owned by whoever writes (an export run, a workbook window), never shared
/// by the whole process, so what one writer kept never reaches another's file. Deflate is
/// deterministic: a part taken from here has the bytes a fresh compression gives it.
class DeflatedParts {
public:
    DeflatedParts();
    ~DeflatedParts();
    DeflatedParts(const DeflatedParts&) = delete;
    DeflatedParts& operator=(const DeflatedParts&) = delete;

    /// A part's compressed data and the CRC-32 of its content.
    struct Deflated {
        QByteArray content; ///< what was compressed, to know the entry is still good
        QByteArray data;
        std::uint32_t crc = 0;
    };

    /// `part` deflated (zlib level 6, raw): what was kept when a part of that name held the
    /// same content the last time, else compressed now and kept. Throws ExportError.
    const Deflated& of(const XlsxPart& part);

private:
    class Deflater;
    std::unique_ptr<Deflater> m_deflater; ///< made on the first part to compress
    std::map<QByteArray, Deflated> m_kept;
};

/// A zip archive of `parts` in memory, in their order, each deflated (zlib level 6) and
/// stamped 1980-01-01 00:00, so that the same parts always give the same bytes; each part
/// through `kept`. Throws ExportError when zlib fails or the archive would not fit the zip
/// format without its 64-bit extension.
QByteArray zipArchive(const std::vector<XlsxPart>& parts, DeflatedParts& kept);

/// The same archive, every part compressed anew.
QByteArray zipArchive(const std::vector<XlsxPart>& parts);

} // namespace chart
