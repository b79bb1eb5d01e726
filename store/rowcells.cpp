// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/rowcells.h"

#include "store/connection.h"
#include "store/number.h"
#include "store/numbertext.h"

#include <QLocale>

#include <algorithm>
#include <charconv>

#include <sqlite3.h>

namespace store {

// Gives the cells of a statement's current row as QVariants or as UTF-8 text. text() formats
// integers, floats and valid UTF-8 straight from the statement, and falls back on value() and
// formatValue() for the rest. isUtf8() decides whether stored text can be copied byte for byte.
QVariant SqliteRowCells::value(int column) const
{
    return columnValue(m_statement, m_first + column);
}

void SqliteRowCells::text(int column, QByteArray& out, const QByteArray& decimalPoint) const
{
    out.resize(0);
    const int c = m_first + column;
    switch (sqlite3_column_type(m_statement, c)) {
    case SQLITE_NULL:
        return;
    case SQLITE_INTEGER: {
        // The longest 64-bit integer, -9223372036854775808, takes 20 characters.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, sqlite3_column_int64(m_statement, c)).ptr;
        out.append(digits, end - digits);
        return;
    }
    case SQLITE_FLOAT: {
        char digits[NumberTextRoom];
        const std::size_t n = writeNumber(sqlite3_column_double(m_statement, c), '.', digits, sizeof digits);
        // The number is written with '.', which is then swapped for the locale's bytes: 12.5
        // becomes 12,5 when decimalPoint is a comma. Without a point, the first append copies it
        // whole.
        const char* point = std::find(digits, digits + n, '.');
        out.append(digits, point - digits);
        if (point != digits + n) {
            out += decimalPoint;
            out.append(point + 1, digits + n - point - 1);
        }
        return;
    }
    case SQLITE_TEXT: {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, c));
        // Asked after sqlite3_column_text(), so that it counts the bytes of the UTF-8 form.
        const int size = sqlite3_column_bytes(m_statement, c);
        if (bytes && isUtf8(bytes, size)) {
            out.append(bytes, size);
            return;
        }
        break; // as the value reads
    }
    default:
        break;
    }
    out = formatValue(value(column)).toUtf8();
}

bool isUtf8(const char* bytes, qsizetype size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char* const end = p + size;
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        int more;
        char32_t code;
        // C0 and C1 could only begin overlong forms, so two-byte sequences need no overlong check
        // below.
        if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
            code = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            code = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            code = b & 0x07;
        } else {
            return false;
        }
        // Refuses a sequence cut short before p[k] is read: with only E2 82 left, end - p and more
        // are both 2.
        if (end - p <= more)
            return false;
        for (int k = 1; k <= more; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            // Each following byte adds six bits: E2 82 AC gives 0x2, 0x82, then 0x20AC.
            code = (code << 6) | (p[k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((more == 2 && code < 0x800) || (more == 3 && code < 0x10000) || code > 0x10FFFF
            || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += more + 1;
    }
    return true;
}

} // namespace store
