#include "tools/csv.h"

#include <algorithm>

namespace tools {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Offset of the first byte that does not belong to a well-formed UTF-8 sequence
// (overlong forms, surrogates and code points past U+10FFFF included), or npos.
std::size_t firstInvalidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        } else {
            return i;
        }
        if (i + length > s.size())
            return i;
        for (int k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
                return i;
        }
        i += length;
    }
    return std::string_view::npos;
}

int lineAt(std::string_view s, std::size_t offset)
{
    return 1 + static_cast<int>(std::count(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

CsvResult failure(int line, std::string message)
{
    return CsvResult{{}, CsvError{line, std::move(message)}};
}

} // namespace

CsvResult parseCsv(std::string_view bytes)
{
    std::string_view s = bytes;
    if (s.starts_with(byteOrderMark))
        s.remove_prefix(byteOrderMark.size());

    if (const std::size_t bad = firstInvalidUtf8(s); bad != std::string_view::npos)
        return failure(lineAt(s, bad), "o texto não está em UTF-8");
    if (const std::size_t nul = s.find('\0'); nul != std::string_view::npos)
        return failure(lineAt(s, nul), "caractere nulo no texto");

    CsvResult result;
    const std::size_t n = s.size();
    std::size_t i = 0;
    int line = 1;

    // At the end of a field: true when a line break ended its record (and was consumed).
    auto endOfRecord = [&](bool& ended) -> std::optional<CsvError> {
        ended = true;
        if (i >= n)
            return std::nullopt;
        if (s[i] == ',') {
            ++i;
            ended = false;
            return std::nullopt;
        }
        if (s[i] == '\n') {
            ++i;
            ++line;
            return std::nullopt;
        }
        if (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n') {
            i += 2;
            ++line;
            return std::nullopt;
        }
        if (s[i] == '\r')
            return CsvError{line, "CR sem LF fora de aspas"};
        return CsvError{line, "texto depois das aspas que fecham um campo"};
    };

    while (i < n) {
        if (s[i] == '\n') {
            ++i;
            ++line;
            continue;
        }
        if (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n') {
            i += 2;
            ++line;
            continue;
        }

        CsvRecord record;
        record.line = line;
        bool ended = false;
        while (!ended) {
            std::string field;
            if (i < n && s[i] == '"') {
                const int opened = line;
                ++i;
                for (;;) {
                    if (i >= n)
                        return failure(opened, "aspas abertas e não fechadas");
                    const char c = s[i];
                    if (c == '"') {
                        if (i + 1 < n && s[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (c == '\n')
                        ++line;
                    field += c;
                    ++i;
                }
            } else {
                while (i < n && s[i] != ',' && s[i] != '\n' && s[i] != '\r') {
                    if (s[i] == '"')
                        return failure(line, "aspas no meio de um campo sem aspas");
                    field += s[i];
                    ++i;
                }
            }
            record.fields.push_back(std::move(field));
            if (auto error = endOfRecord(ended))
                return failure(error->line, std::move(error->message));
        }
        result.records.push_back(std::move(record));
    }
    return result;
}

} // namespace tools
