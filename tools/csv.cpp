/*
 * Turns the bytes of a text file into CSV records and puts fields back into CSV form. On the way
 * in, decodeText brings bytes to UTF-8, detectDelimiter reads the separator off the first
 * non-empty line, and parseCsv splits the text, refusing what is not UTF-8 because it converts
 * nothing itself. On the way out, formulaGuarded goes before appendCsvField, since quoting first
 * would hide the character the guard looks at; formulaUnguarded belongs after parsing for the same
 * reason. Errors come back as values carrying a line number, and no state is kept between calls.
 */
#include "tools/csv.h"

#include <cctype>

#include <algorithm>

namespace tools {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// The length of the well-formed UTF-8 sequence that starts at s[i] (overlong forms,
// surrogates and code points past U+10FFFF are not), or 0.
std::size_t sequenceAt(std::string_view s, std::size_t i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    // 0xC0 and 0xC1 could only start overlong forms, so they fall through to 0 with the stray
    // continuation bytes 0x80 to 0xBF.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        // Narrowing the second byte is enough to shut out the bad ranges: E0 80 would be overlong,
        // ED A0 would start the surrogate U+D800, F0 80 would be overlong and F4 90 would pass
        // U+10FFFF.
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as malformed, and the test keeps s[i + k]
    // in bounds.
    if (i + length > s.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
            return 0;
    }
    return length;
}

// Offset of the first byte that does not belong to a well-formed UTF-8 sequence, or npos.
std::size_t firstInvalidUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t length = sequenceAt(s, i);
        if (length == 0)
            return i;
        i += length;
    }
    return std::string_view::npos;
}

// Whether the text holds a well-formed UTF-8 sequence of more than one byte anywhere,
// among whatever bytes are not UTF-8.
bool holdsMultiByteUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (static_cast<unsigned char>(s[i]) >= 0x80 && sequenceAt(s, i) > 1)
            return true;
    }
    return false;
}

int lineAt(std::string_view s, std::size_t offset)
{
    return 1 + static_cast<int>(std::count(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

CsvResult failure(int line, std::string message)
{
    return CsvResult{{}, CsvError{line, std::move(message)}};
}

// Code points of Windows-1252 bytes 0x80 to 0x9F; 0 where the code page defines none.
constexpr char16_t windows1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// Spreads the code point over a lead byte and six-bit continuation bytes: U+20AC gives E2 82 AC.
// It does not check for surrogates or values past U+10FFFF; the callers pass neither.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 text after its byte-order mark, little- or big-endian, turned into UTF-8.
DecodedText decodeUtf16(std::string_view s, bool little)
{
    DecodedText decoded;
    decoded.encoding = Encoding::Utf16;
    int line = 1;
    auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
        return static_cast<char32_t>(little ? a | (b << 8) : (a << 8) | b);
    };
    // Drops what was converted so far, so that an error never comes with half a text.
    auto broken = [&] {
        decoded.utf8.clear();
        decoded.error = CsvError{line, "o texto em UTF-16 está corrompido"};
        return decoded;
    };
    if (s.size() % 2 != 0)
        return broken();
    for (std::size_t i = 0; i < s.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xDC00 && c <= 0xDFFF)
            return broken();
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 4 > s.size())
                return broken();
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return broken();
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        if (c == '\n')
            ++line;
        appendUtf8(decoded.utf8, c);
    }
    return decoded;
}

} // namespace

// Checks the whole text first, then walks it byte by byte. The bytes of a multi-byte UTF-8
// character are all 0x80 or above, so an ASCII delimiter, quote or line break met by the walk is a
// real one. Because of this order, a malformed byte on the last line is reported ahead of a broken
// quote on the first.
CsvResult parseCsv(std::string_view bytes, char delimiter)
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
    // Goes up wherever a line feed is consumed, in blank lines, record ends and quoted fields
    // alike; a place that left it out would shift the line of each later record and error.
    int line = 1;

    // At the end of a field: true when a line break ended its record (and was consumed).
    auto endOfRecord = [&](bool& ended) -> std::optional<CsvError> {
        ended = true;
        if (i >= n)
            return std::nullopt;
        // Since the record stays open, the field loop runs again even at the end of the text: "a,"
        // gives "a" and an empty field.
        if (s[i] == delimiter) {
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
        // Reached only after a quoted field: the unquoted loop stops at a delimiter, CR, LF or the
        // end, all handled above.
        return CsvError{line, "texto depois das aspas que fecham um campo"};
    };

    // Blank lines are skipped here, between records. A line holding just "" is not blank and gives
    // a record with one empty field.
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
        // Kept before the fields are read, as a quoted line break moves line on.
        record.line = line;
        bool ended = false;
        while (!ended) {
            std::string field;
            const bool quoted = i < n && s[i] == '"';
            if (quoted) {
                // An unclosed quote runs to the end of the text, so the error names the line where
                // it opened.
                const int opened = line;
                ++i;
                for (;;) {
                    if (i >= n)
                        return failure(opened, "aspas abertas e não fechadas");
                    const char c = s[i];
                    // Two quotes stand for one and the field goes on; one alone closes it: "a""b"
                    // reads as a"b.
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
                while (i < n && s[i] != delimiter && s[i] != '\n' && s[i] != '\r') {
                    if (s[i] == '"')
                        return failure(line, "aspas no meio de um campo sem aspas");
                    field += s[i];
                    ++i;
                }
            }
            record.fields.push_back(std::move(field));
            record.quoted.push_back(quoted);
            if (auto error = endOfRecord(ended))
                return failure(error->line, std::move(error->message));
        }
        result.records.push_back(std::move(record));
    }
    return result;
}

bool isUtf8(std::string_view text)
{
    return firstInvalidUtf8(text) == std::string_view::npos;
}

// Tries the surest evidence first: a UTF-16 mark, whose bytes FF and FE cannot occur in UTF-8,
// then valid UTF-8, and Windows-1252 last, because nearly any byte string can be read as that.
// Plain ASCII is reported as Utf8.
DecodedText decodeText(std::string_view bytes)
{
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        return decodeUtf16(bytes.substr(2), bytes[0] == '\xFF');
    DecodedText decoded;
    const bool marked = bytes.starts_with(byteOrderMark);
    const std::string_view s = marked ? bytes.substr(byteOrderMark.size()) : bytes;
    const std::size_t bad = firstInvalidUtf8(s);
    if (bad == std::string_view::npos) {
        decoded.utf8 = s;
        return decoded;
    }
    if (marked) {
        decoded.error = CsvError{lineAt(s, bad), "o arquivo começa com a marca de UTF-8, mas não está em UTF-8"};
        return decoded;
    }
    // Letters written in UTF-8 make it UTF-8 with a few bytes broken, not Windows-1252:
    // read as that, every accent in it would be garbled.
    if (holdsMultiByteUtf8(s)) {
        decoded.error = CsvError{lineAt(s, bad), "o arquivo está em UTF-8, mas tem bytes que não são UTF-8, o primeiro "
                                                 "nesta linha; corrija-os ou salve o arquivo de novo em UTF-8"};
        return decoded;
    }
    decoded.encoding = Encoding::Windows1252;
    decoded.utf8.reserve(s.size() + s.size() / 8);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        // Outside 0x80 to 0x9F the byte is its own code point: 0xE7 becomes U+00E7, written C3 A7.
        char32_t c = b;
        if (b >= 0x80 && b <= 0x9F) {
            c = windows1252High[b - 0x80];
            if (c == 0) {
                decoded.utf8.clear();
                decoded.error = CsvError{lineAt(s, i), "o texto não está em UTF-8 nem em Windows-1252"};
                return decoded;
            }
        }
        appendUtf8(decoded.utf8, c);
    }
    return decoded;
}

char detectDelimiter(std::string_view text, std::size_t expectedFields)
{
    if (text.starts_with(byteOrderMark))
        text.remove_prefix(byteOrderMark.size());
    constexpr char candidates[] = {',', ';', '\t'};
    std::size_t counts[3] = {0, 0, 0};
    bool inQuotes = false;
    // parseCsv skips leading blank lines too. With nothing else in the text this is npos, the loop
    // does not run and the answer is a comma.
    std::size_t i = text.find_first_not_of("\r\n");
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // A doubled quote flips the state twice, leaving it as it was.
        if (c == '"')
            inQuotes = !inQuotes;
        else if (!inQuotes && (c == '\n' || c == '\r'))
            break;
        else if (!inQuotes)
            for (int k = 0; k < 3; ++k)
                counts[k] += c == candidates[k];
    }
    // A line of n fields has n - 1 delimiters: for "a;b,c;d" and 3 fields, ';' occurs twice and
    // wins. When two candidates fit, the earlier one is taken.
    for (int k = 0; k < 3; ++k)
        if (counts[k] + 1 == expectedFields)
            return candidates[k];
    int best = 0;
    for (int k = 1; k < 3; ++k)
        if (counts[k] > counts[best])
            best = k;
    return candidates[best];
}

void appendCsvField(std::string& line, std::string_view field, char delimiter, bool quoted)
{
    // An empty line stands for the start of the text here; on later lines the extra quotes change
    // nothing for a reader.
    quoted = quoted || field.find_first_of(std::string{delimiter, '"', '\r', '\n'}) != std::string_view::npos
        || (!field.empty() && (field.front() == ' ' || field.front() == '\t' || field.back() == ' '
                               || field.back() == '\t'))
        || (line.empty() && field.starts_with(byteOrderMark)); // a reader drops a mark that starts the text
    if (!quoted) {
        line += field;
        return;
    }
    line += '"';
    for (char c : field) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

namespace {

bool startsFormula(char c)
{
    return c == '=' || c == '+' || c == '-' || c == '@';
}

/// A signed number as spreadsheets write one: digits with '.' or ',' among them, an
/// exponent at the end.
bool isSignedNumber(std::string_view text)
{
    // The caller has already seen a sign at text[0]. Separators are not checked for place or
    // number, so "-1.234,5" passes.
    std::size_t i = 1; // past the sign
    bool digits = false;
    while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.' || text[i] == ',')) {
        digits = digits || std::isdigit(static_cast<unsigned char>(text[i]));
        ++i;
    }
    if (digits && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        const std::size_t exponent = j;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
            ++j;
        // Without digits after it the 'e' is left unread, so "-5e" is no number and gets the
        // guard.
        if (j > exponent)
            i = j;
    }
    return digits && i == text.size();
}

} // namespace

std::string formulaGuarded(std::string_view text)
{
    // The apostrophe cases keep the guard reversible: '=1 becomes ''=1, and taking one apostrophe
    // off restores it. Left alone, '=1 would come back from formulaUnguarded as =1.
    const bool guard = !text.empty()
        && ((startsFormula(text[0]) && !((text[0] == '-' || text[0] == '+') && isSignedNumber(text)))
            || (text[0] == '\'' && text.size() > 1 && (startsFormula(text[1]) || text[1] == '\'')));
    return guard ? "'" + std::string(text) : std::string(text);
}

std::string_view formulaUnguarded(std::string_view field)
{
    if (field.size() > 1 && field[0] == '\'' && (startsFormula(field[1]) || field[1] == '\''))
        field.remove_prefix(1);
    return field;
}

} // namespace tools
