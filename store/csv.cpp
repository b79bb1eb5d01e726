// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/csv.h"

#include <cctype>

#include <algorithm>

namespace store::csv {

namespace {

// Turns text of several character sets into UTF-8, splits CSV into records, and writes fields back
// out. decodeText picks the character set and runs a TextDecoder over the bytes; CsvReader expects
// text already decoded and asks its source for more whenever a record is incomplete. Both can work
// on pieces: the decoder carries a split character over to the next piece, while the reader parses
// an unfinished record again from its start. parseCsv is the all-at-once form of CsvReader, with
// UTF-8 and NUL checks put in front. An error, once set in a decoder or reader, stays and stops
// further work.
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// The length of the well-formed UTF-8 sequence that starts at s[i] (overlong forms,
// surrogates and code points past U+10FFFF are not), or 0.
std::size_t sequenceAt(std::string_view s, std::size_t i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80)
        return 1;
    std::size_t length = 0;
    // The first byte can narrow the range of the second: E0 80 would begin an overlong form, ED A0
    // a surrogate, and F4 90 a code point past U+10FFFF.
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    // C0 and C1 are left out because they could start nothing but overlong forms of ASCII.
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
        return 0;
    }
    // A sequence cut by the end of the text counts as invalid, which is why TextDecoder sets an
    // unfinished tail aside before checking.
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
    // Stepping byte by byte lets the search recover after bad bytes. It cannot match in the middle
    // of a character, since a continuation byte starts no sequence.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (static_cast<unsigned char>(s[i]) >= 0x80 && sequenceAt(s, i) > 1)
            return true;
    }
    return false;
}

// Whether any byte is past ASCII: in well-formed UTF-8, a multi-byte sequence.
bool holdsHighByte(std::string_view s)
{
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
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

// U+20AC takes the three-byte form: E0|2, 80|02 and 80|2C give E2 82 AC. Surrogates are not
// checked here; the UTF-16 branch of decode joins or refuses them beforehand.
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

} // namespace

CsvReader::CsvReader(Source source, char delimiter)
    : m_source(std::move(source))
    , m_delimiter(delimiter)
{
}

bool CsvReader::fill()
{
    if (m_ended)
        return false;
    // Moves the text, so no view into m_text may be held across this call; parseOne has returned
    // by then.
    m_text.erase(0, m_at);
    m_at = 0;
    // A record longer than the pieces is read in pieces as long as itself, so that each
    // try at it costs no more than the text added.
    const std::size_t wanted = std::max<std::size_t>(2 * m_text.size(), 1);
    // With 100 bytes left over, reads until there are at least 200; with none, until there is 1.
    // An empty piece from the source is therefore not taken for the end.
    while (m_text.size() < wanted) {
        if (!m_source(m_text)) {
            m_ended = true;
            break;
        }
    }
    return true;
}

bool CsvReader::next(CsvRecord& record)
{
    if (m_error)
        return false;
    for (;;) {
        // The loop cannot spin on More: fill() either adds text or sets m_ended, and once that is
        // set parseOne no longer asks for more.
        switch (parseOne(record)) {
        case Step::Record: return true;
        case Step::Blank: continue;
        case Step::More: fill(); continue;
        case Step::End:
        case Step::Failed: return false;
        }
    }
}

// Works on local copies of the position and line, and stores them back just when a blank line or a
// whole record has been passed. On More the reader therefore still stands at the start of the
// record, and the next try overwrites the fields the last one left.
CsvReader::Step CsvReader::parseOne(CsvRecord& record)
{
    const std::string_view s = m_text;
    const std::size_t n = s.size();
    // Tells whether the end of the buffer is the end of the text. Until it is, a decision that
    // needs the next byte has to wait.
    const bool final = m_ended;
    const char delimiter = m_delimiter;
    std::size_t i = m_at;
    int line = m_line;
    const auto failed = [this](int at, const char* message) {
        m_error = CsvError{at, message};
        return Step::Failed;
    };

    // Empty lines between records.
    if (i >= n)
        return final ? Step::End : Step::More;
    if (s[i] == '\n' || s[i] == '\r') {
        // The LF of a CRLF may come with the next piece. A CR that proves to stand alone is not a
        // blank line: it falls through and is refused below.
        if (s[i] == '\r' && i + 1 >= n && !final)
            return Step::More;
        if (s[i] == '\n' || (i + 1 < n && s[i + 1] == '\n')) {
            m_at = i + (s[i] == '\n' ? 1 : 2);
            ++m_line;
            return Step::Blank;
        }
    }

    record.line = line;
    // The record's fields keep their room from record to record: a field is written
    // over the one before it, and the record cut to its fields at its end.
    std::size_t count = 0;
    for (;;) {
        // At the real end of the text the loop goes on, so "a," gives two fields, the second one
        // empty.
        if (i >= n && !final)
            return Step::More;
        const bool quoted = i < n && s[i] == '"';
        if (count == record.fields.size())
            record.fields.emplace_back();
        std::string& field = record.fields[count];
        field.clear();
        if (quoted) {
            // Kept so that an unclosed quote is reported where it opened and not on the last line
            // of the text.
            const int opened = line;
            ++i;
            for (;;) {
                const std::size_t quote = s.find('"', i);
                if (quote == std::string_view::npos) {
                    if (!final)
                        return Step::More;
                    return failed(opened, "aspas abertas e não fechadas");
                }
                const std::string_view part = s.substr(i, quote - i);
                line += static_cast<int>(std::count(part.begin(), part.end(), '\n'));
                field += part;
                // A quote at the end of the buffer may be the first half of a doubled one.
                if (quote + 1 >= n && !final)
                    return Step::More;
                // For "a""b" the first pass appends a and one quote, then i skips both quotes and
                // the next pass appends b.
                if (quote + 1 < n && s[quote + 1] == '"') {
                    field += '"';
                    i = quote + 2;
                    continue;
                }
                i = quote + 1;
                break;
            }
        } else {
            const std::size_t begin = i;
            while (i < n && s[i] != delimiter && s[i] != '\n' && s[i] != '\r') {
                if (s[i] == '"')
                    return failed(line, "aspas no meio de um campo sem aspas");
                ++i;
            }
            if (i >= n && !final)
                return Step::More;
            field.assign(s.substr(begin, i - begin));
        }
        if (i >= n && !final)
            return Step::More;
        // fields grows at the start of a field and quoted at its end. A try cut short can leave
        // them with different lengths, so each is checked against its own size.
        if (count == record.quoted.size())
            record.quoted.push_back(quoted);
        else
            record.quoted[count] = quoted;
        ++count;

        // The end of the field: another field, the end of the record, or a fault.
        if (i >= n)
            break;
        if (s[i] == delimiter) {
            ++i;
            continue;
        }
        if (s[i] == '\n') {
            ++i;
            ++line;
            break;
        }
        if (s[i] == '\r') {
            if (i + 1 >= n && !final)
                return Step::More;
            if (i + 1 < n && s[i + 1] == '\n') {
                i += 2;
                ++line;
                break;
            }
            return failed(line, "CR sem LF fora de aspas");
        }
        // An unquoted field stops just at a delimiter, a line break character or the end, so this
        // point is reached after a closing quote, as in "a"b.
        return failed(line, "texto depois das aspas que fecham um campo");
    }
    record.fields.resize(count);
    record.quoted.resize(count);
    m_at = i;
    m_line = line;
    return Step::Record;
}

CsvResult parseCsv(std::string_view bytes, char delimiter)
{
    std::string_view s = bytes;
    if (s.starts_with(byteOrderMark))
        s.remove_prefix(byteOrderMark.size());

    // Encoding is checked before NUL, and both before the CSV syntax, so a text with several
    // faults is refused for its encoding first. Dropping the mark does not shift the line numbers.
    if (const std::size_t bad = firstInvalidUtf8(s); bad != std::string_view::npos)
        return failure(lineAt(s, bad), "o texto não está em UTF-8");
    if (const std::size_t nul = s.find('\0'); nul != std::string_view::npos)
        return failure(lineAt(s, nul), "caractere nulo no texto");

    bool given = false;
    // The source hands over the whole text on its first call and reports the end on its second.
    CsvReader reader(
        [&](std::string& text) {
            if (given)
                return false;
            given = true;
            text += s;
            return true;
        },
        delimiter);
    CsvResult result;
    CsvRecord record;
    while (reader.next(record))
        result.records.push_back(std::move(record));
    // The records read before the error are dropped, as failure() returns an empty list.
    if (reader.error())
        return failure(reader.error()->line, reader.error()->message);
    return result;
}

bool isUtf8(std::string_view text)
{
    return firstInvalidUtf8(text) == std::string_view::npos;
}

TextStart textStart(std::string_view first)
{
    if (first.starts_with("\xFF\xFE"))
        return {TextStart::Utf16Little, 2};
    if (first.starts_with("\xFE\xFF"))
        return {TextStart::Utf16Big, 2};
    if (first.starts_with(byteOrderMark))
        return {TextStart::Utf8Marked, byteOrderMark.size()};
    return {};
}

Encoding TextDecoder::encoding() const
{
    switch (m_from) {
    case From::Windows1252: return Encoding::Windows1252;
    case From::Utf16Little:
    case From::Utf16Big: return Encoding::Utf16;
    default: return Encoding::Utf8;
    }
}

// Names the line reached so far, so the text before the fault must have been counted by then.
bool TextDecoder::fail(std::string message)
{
    m_error = CsvError{m_line, std::move(message)};
    return false;
}

bool TextDecoder::decode(std::string_view bytes, std::string& out)
{
    if (m_error)
        return false;
    std::string joined;
    std::string_view s = bytes;
    // The carried bytes go in front of the new ones. joined is declared outside this block because
    // s views it for the rest of the call.
    if (!m_carry.empty()) {
        joined = m_carry + std::string(bytes);
        m_carry.clear();
        s = joined;
    }
    // Must see the text in order and once: the NUL's line is worked out from m_line before this
    // part moves it on. With m_line at 5 and two line breaks before the NUL, it is 7. Later NULs
    // do not change it.
    const auto countLines = [this](std::string_view part) {
        if (m_nulLine == 0)
            if (const std::size_t nul = part.find('\0'); nul != std::string_view::npos)
                m_nulLine = m_line + static_cast<int>(std::count(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(nul), '\n'));
        m_line += static_cast<int>(std::count(part.begin(), part.end(), '\n'));
    };

    switch (m_from) {
    case From::Utf8:
    case From::Utf8Marked: {
        // A character cut by the end of the piece waits for the next one.
        std::size_t cut = s.size();
        // An unfinished character has at most 3 of its 4 bytes here. If the piece ends in E2 82, k
        // = 1 finds a continuation byte and k = 2 finds E2, which needs 3 bytes; 2 < 3, so both
        // are carried over.
        for (std::size_t k = 1; k <= 3 && k <= s.size(); ++k) {
            const auto b = static_cast<unsigned char>(s[s.size() - k]);
            if (b < 0x80)
                break;
            if (b >= 0xC0) {
                const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
                if (k < length)
                    cut = s.size() - k;
                break;
            }
        }
        const std::string_view whole = s.substr(0, cut);
        m_carry.assign(s.substr(cut));
        // From the first bad byte on, nothing more is appended to out, although decode may still
        // return true. The rest is searched for multi-byte letters, and finish() gives the
        // verdict.
        if (m_badLine > 0)
            return scanPastBadByte(whole);
        if (const std::size_t bad = firstInvalidUtf8(whole); bad != std::string_view::npos) {
            // Brings m_line up to the bad byte, so that both errors below name its line.
            countLines(whole.substr(0, bad));
            m_multiByte = m_multiByte || holdsHighByte(whole.substr(0, bad));
            // The mark has already declared the text UTF-8, so Windows-1252 is not considered and
            // the refusal comes at once.
            if (m_from == From::Utf8Marked)
                return fail("o arquivo começa com a marca de UTF-8, mas não está em UTF-8");
            m_badLine = m_line;
            return scanPastBadByte(whole.substr(bad));
        }
        m_multiByte = m_multiByte || holdsHighByte(whole);
        countLines(whole);
        out += whole;
        return true;
    }
    case From::Windows1252: {
        std::size_t i = 0;
        while (i < s.size()) {
            // Runs of ASCII go across as they are.
            std::size_t j = i;
            while (j < s.size() && static_cast<unsigned char>(s[j]) < 0x80)
                ++j;
            // Counting just the ASCII runs is enough, since line breaks and NUL are ASCII.
            countLines(s.substr(i, j - i));
            out += s.substr(i, j - i);
            if (j == s.size())
                break;
            const auto b = static_cast<unsigned char>(s[j]);
            char32_t c = b;
            // Bytes from A0 up equal their Unicode code points; 80 to 9F go through the table.
            // 0x93 reads entry 19, U+201C, while 0x81 finds 0 and is refused. The ASCII run above
            // ensures that b is at least 0x80, so the index is not negative.
            if (b <= 0x9F) {
                c = windows1252High[b - 0x80];
                if (c == 0)
                    return fail("o texto não está em UTF-8 nem em Windows-1252");
            }
            appendUtf8(out, c);
            i = j + 1;
        }
        return true;
    }
    case From::Utf16Little:
    case From::Utf16Big: {
        const bool little = m_from == From::Utf16Little;
        // Reads two bytes, so the caller must know that i + 1 is inside s. The bytes 41 00 are
        // U+0041 in little-endian order, and 00 41 in big-endian.
        const auto unit = [&](std::size_t i) {
            const auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
            return static_cast<char32_t>(little ? a | (b << 8) : (a << 8) | b);
        };
        std::size_t i = 0;
        for (; i + 2 <= s.size(); i += 2) {
            char32_t c = unit(i);
            // A low half is consumed together with its high half below, so one met here has no
            // partner.
            if (c >= 0xDC00 && c <= 0xDFFF)
                return fail("o texto em UTF-16 está corrompido");
            if (c >= 0xD800 && c <= 0xDBFF) {
                // Leaving before i moves keeps the high half in what is carried over.
                if (i + 4 > s.size())
                    break; // its low half comes with the next piece
                const char32_t low = unit(i + 2);
                if (low < 0xDC00 || low > 0xDFFF)
                    return fail("o texto em UTF-16 está corrompido");
                // D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600, in hexadecimal.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
            // Lines and NULs are counted on whole characters and not by countLines: in UTF-16 a
            // byte 0A can be half of another character, and ASCII letters carry a zero byte.
            if (c == '\n')
                ++m_line;
            else if (c == 0 && m_nulLine == 0)
                m_nulLine = m_line;
            appendUtf8(out, c);
        }
        // Carries up to 3 bytes: a high half, an odd byte, or both.
        m_carry.assign(s.substr(i));
        return true;
    }
    }
    return true;
}

bool TextDecoder::scanPastBadByte(std::string_view rest)
{
    // Letters written in UTF-8 anywhere make it UTF-8 with a few bytes broken, not
    // Windows-1252: read as that, every accent in it would be garbled.
    m_multiByte = m_multiByte || holdsMultiByteUtf8(rest);
    // m_multiByte may also come from the text before the bad byte, so it does not matter which of
    // the two is met first. Returning true means that the question is still open.
    if (m_multiByte)
        return badUtf8();
    return true;
}

// Takes its line from m_badLine, where fail() would take the current one.
bool TextDecoder::badUtf8()
{
    m_error = CsvError{m_badLine, "o arquivo está em UTF-8, mas tem bytes que não são UTF-8, o primeiro nesta linha; "
                                  "corrija-os ou salve o arquivo de novo em UTF-8"};
    return false;
}

// Must follow the last decode(): a character left in m_carry, or a bad byte that decode() let
// pass, becomes an error here.
bool TextDecoder::finish()
{
    if (m_error)
        return false;
    if (m_from == From::Utf16Little || m_from == From::Utf16Big) {
        if (m_carry.empty())
            return true;
        return fail("o texto em UTF-16 está corrompido");
    }
    if (m_from == From::Utf8Marked && !m_carry.empty())
        return fail("o arquivo começa com a marca de UTF-8, mas não está em UTF-8");
    // "abc" followed by a lone C3 ends here: with no multi-byte letter before it, the text counts
    // as not UTF-8, and decodeText reads it again as Windows-1252, where C3 is U+00C3.
    if (m_badLine == 0 && !m_carry.empty())
        m_badLine = m_line; // a character cut by the end of the text
    if (m_badLine == 0)
        return true;
    if (m_multiByte)
        return badUtf8();
    // Bytes that are not UTF-8 and no letter written in it: Windows-1252 is the next to try.
    m_notUtf8 = true;
    // The error is set along with notUtf8(), so a caller that means to try Windows-1252 has to
    // look at the flag before taking the error as final.
    m_error = CsvError{m_badLine, "o texto não está em UTF-8"};
    return false;
}

namespace {

DecodedText decodeAs(std::string_view bytes, TextDecoder::From from, bool* notUtf8 = nullptr)
{
    DecodedText decoded;
    TextDecoder decoder(from);
    // finish() runs just when decode() succeeded. The text is cleared on failure because the
    // decoder may already have appended the part before the fault.
    if (!decoder.decode(bytes, decoded.utf8) || !decoder.finish()) {
        decoded.utf8.clear();
        decoded.error = decoder.error();
    }
    decoded.encoding = decoder.encoding();
    if (notUtf8)
        *notUtf8 = decoder.notUtf8();
    return decoded;
}

} // namespace

DecodedText decodeText(std::string_view bytes)
{
    const TextStart start = textStart(bytes.substr(0, 3));
    const std::string_view s = bytes.substr(start.markBytes);
    switch (start.kind) {
    case TextStart::Utf16Little: return decodeAs(s, TextDecoder::From::Utf16Little);
    case TextStart::Utf16Big: return decodeAs(s, TextDecoder::From::Utf16Big);
    case TextStart::Utf8Marked: return decodeAs(s, TextDecoder::From::Utf8Marked);
    case TextStart::Plain: break;
    }
    bool notUtf8 = false;
    DecodedText decoded = decodeAs(s, TextDecoder::From::Utf8, &notUtf8);
    // Starts again from all the bytes after the mark check, and replaces the first attempt's error
    // along with its text.
    if (notUtf8)
        decoded = decodeAs(s, TextDecoder::From::Windows1252);
    return decoded;
}

char detectDelimiter(std::string_view text, std::size_t expectedFields)
{
    if (text.starts_with(byteOrderMark))
        text.remove_prefix(byteOrderMark.size());
    constexpr char candidates[] = {',', ';', '\t'};
    std::size_t counts[3] = {0, 0, 0};
    bool inQuotes = false;
    // Leading empty lines are skipped. When nothing else is there, i is npos, the loop does not
    // run and the counts stay 0.
    std::size_t i = text.find_first_not_of("\r\n");
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // A doubled quote flips this twice and leaves it as it was, so delimiters and line breaks
        // inside quotes are passed over.
        if (c == '"')
            inQuotes = !inQuotes;
        else if (!inQuotes && (c == '\n' || c == '\r'))
            break;
        else if (!inQuotes)
            for (int k = 0; k < 3; ++k)
                counts[k] += c == candidates[k];
    }
    // For a;b,5;c with 3 fields expected, the comma gives 1 + 1 = 2 and the semicolon 2 + 1 = 3,
    // so the semicolon is chosen. If several fit, the order of candidates decides.
    for (int k = 0; k < 3; ++k)
        if (counts[k] + 1 == expectedFields)
            return candidates[k];
    // The strict comparison keeps the earlier candidate on a tie, so a line with no delimiter
    // gives the comma.
    int best = 0;
    for (int k = 1; k < 3; ++k)
        if (counts[k] > counts[best])
            best = k;
    return candidates[best];
}

// Writes no delimiter itself: the caller puts one between fields. An empty field is left without
// quotes unless they are asked for.
void appendCsvField(std::string& line, std::string_view field, char delimiter, bool quoted)
{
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
    // Relies on the caller having found a sign at text[0], which is not checked again here.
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
        // The exponent counts when digits follow it: "-5e3" is a number, while "-5e" leaves i at
        // the e and fails the test below. "-1+2" fails too, as the scan stops at the second sign.
        if (j > exponent)
            i = j;
    }
    return digits && i == text.size();
}

} // namespace

std::string formulaGuarded(std::string_view text)
{
    // "=A1" becomes "'=A1", while "-5" and "'abc" stay as they are. "'=A1" becomes "''=A1":
    // without the extra apostrophe, formulaUnguarded would strip the one that belongs to the text.
    const bool guard = !text.empty()
        && ((startsFormula(text[0]) && !((text[0] == '-' || text[0] == '+') && isSignedNumber(text)))
            || (text[0] == '\'' && text.size() > 1 && (startsFormula(text[1]) || text[1] == '\'')));
    return guard ? "'" + std::string(text) : std::string(text);
}

// Returns a view into the field it was given, which must outlive the result. One apostrophe is
// taken off at most, so "''=A1" gives "'=A1", and a lone apostrophe stays.
std::string_view formulaUnguarded(std::string_view field)
{
    if (field.size() > 1 && field[0] == '\'' && (startsFormula(field[1]) || field[1] == '\''))
        field.remove_prefix(1);
    return field;
}

} // namespace store::csv
