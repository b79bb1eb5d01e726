// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store::csv {

/// One record of a CSV text: its fields, unquoted, and the line on which it starts (1-based).
struct CsvRecord {
    int line = 0;
    std::vector<std::string> fields;
    std::vector<bool> quoted; ///< for each field, whether it was written in quotes
};

/// Why a CSV text was refused, and on which line (1-based).
struct CsvError {
    int line = 0;
    std::string message;
};

/// The records of a CSV text, or the first error in it (and then no records).
struct CsvResult {
    std::vector<CsvRecord> records;
    std::optional<CsvError> error;
};

/// Parses CSV text in UTF-8 (RFC 4180): an optional byte-order mark, fields separated by
/// the delimiter (a comma unless told otherwise; never a quote, CR or LF), records ended by CRLF or LF, quoted fields with doubled quotes and line breaks
/// kept as they are. Empty lines between records are skipped. Refuses text that is not
/// UTF-8, NUL bytes, a quote inside an unquoted field, text after a closing quote, an
/// unclosed quote and a CR that does not start a CRLF outside quotes.
CsvResult parseCsv(std::string_view bytes, char delimiter = ',');

/// Reads CSV text record by record as parseCsv does, the text coming piece by piece from
/// a source: a text of any size is read with only its current record in memory. The text
/// is UTF-8 without a byte-order mark (a decoded file); it is not checked for UTF-8 or NUL.
class CsvReader {
public:
    /// Appends the next piece of the text to its argument; returns false at the end.
    using Source = std::function<bool(std::string&)>;
    CsvReader(Source source, char delimiter);
    /// The next record; false at the end of the text or on error (then error() is set).
    bool next(CsvRecord& record);
    const std::optional<CsvError>& error() const { return m_error; }

private:
    enum class Step { Record, Blank, More, End, Failed };
    Step parseOne(CsvRecord& record);
    bool fill();
    Source m_source;
    char m_delimiter;
    std::string m_text;      ///< what the source gave and the reader has not passed yet
    std::size_t m_at = 0;    ///< where the next record starts in m_text
    int m_line = 1;          ///< the line at m_at
    bool m_ended = false;    ///< the source has nothing more
    std::optional<CsvError> m_error;
};

/// True when text is well-formed UTF-8.
bool isUtf8(std::string_view text);

/// The character set a text was read in.
enum class Encoding { Utf8, Windows1252, Utf16 };

/// A file's bytes turned into UTF-8, or why they could not be.
struct DecodedText {
    std::string utf8;           ///< without a byte-order mark
    Encoding encoding = Encoding::Utf8;
    std::optional<CsvError> error;
};

/// How a text's first bytes say it is written: its byte-order mark, if any.
struct TextStart {
    enum Kind { Plain, Utf8Marked, Utf16Little, Utf16Big } kind = Plain;
    std::size_t markBytes = 0; ///< bytes of the mark, to skip
};
/// The mark at the start of `first` (the first 3 bytes of a text, or all of a shorter one).
TextStart textStart(std::string_view first);

/// Turns a text's bytes, given piece by piece after its byte-order mark, into UTF-8 in
/// one character set, checking them as decodeText does and counting lines.
class TextDecoder {
public:
    enum class From { Utf8, Utf8Marked, Windows1252, Utf16Little, Utf16Big };
    explicit TextDecoder(From from) : m_from(from) {}
    /// Appends the UTF-8 of the next piece to `out`; false once error() is set.
    bool decode(std::string_view bytes, std::string& out);
    /// Ends the text; false (error() set) when it ends inside a character.
    bool finish();
    const std::optional<CsvError>& error() const { return m_error; }
    /// For From::Utf8: the bytes were not UTF-8 and no multi-byte UTF-8 sequence occurs in
    /// them (then Windows-1252 is the next to try). A text with such a sequence and bytes
    /// that are not UTF-8 is refused as broken UTF-8 instead, the line of its first bad byte
    /// named: the whole text is read before a text is taken for Windows-1252.
    bool notUtf8() const { return m_notUtf8; }
    /// The line of the first NUL character, 0 when there is none.
    int nulLine() const { return m_nulLine; }
    /// For From::Utf8: a byte that is not UTF-8 was met (the text after it is held back
    /// until the whole text tells how it is read).
    bool sawBadByte() const { return m_badLine > 0; }
    Encoding encoding() const;

private:
    bool fail(std::string message);
    bool scanPastBadByte(std::string_view rest);
    bool badUtf8();
    From m_from;
    std::string m_carry; ///< bytes of a character split between two pieces
    int m_line = 1;
    int m_badLine = 0;        ///< for From::Utf8: the line of the first byte that is not UTF-8
    bool m_multiByte = false; ///< for From::Utf8: a well-formed multi-byte sequence was seen
    int m_nulLine = 0;
    bool m_notUtf8 = false;
    std::optional<CsvError> m_error;
};

/// Reads bytes as UTF-8 when they are valid UTF-8 (a leading byte-order mark dropped),
/// as UTF-16 when they start with its byte-order mark (a spreadsheet's "Unicode text"),
/// and otherwise as Windows-1252, the code page Brazilian spreadsheets save in, when no
/// multi-byte UTF-8 sequence occurs in them; text with a UTF-8 byte-order mark that is not
/// UTF-8, UTF-8 with bytes that are not (its first bad byte's line named), broken UTF-16,
/// or a byte that Windows-1252 leaves undefined is refused naming its line.
DecodedText decodeText(std::string_view bytes);

/// The delimiter of a CSV text as its first line shows it: of ',' ';' and tab, the one
/// that splits the line outside quotes into the number of fields expected, else the most
/// frequent one, else ','.
char detectDelimiter(std::string_view text, std::size_t expectedFields);

/// Appends one field to a CSV line, in quotes (doubled inside) when it holds the
/// delimiter, a quote, a line break or spaces at either end, or starts the text with a
/// byte-order mark, or when quoted is asked for.
void appendCsvField(std::string& line, std::string_view field, char delimiter, bool quoted = false);

/// A text as a CSV file carries it so that a spreadsheet opening the file reads it as text,
/// never as a formula: with an apostrophe in front when it starts with '=', '+', '-' or '@'
/// and is not a number ("-5" stays as it is), or when it starts with an apostrophe followed
/// by one of those or another apostrophe. formulaUnguarded undoes exactly that.
std::string formulaGuarded(std::string_view text);

/// A text field of a CSV file as it was before formulaGuarded: the apostrophe in front of
/// '=', '+', '-', '@' or '\'' taken away, any other text unchanged.
std::string_view formulaUnguarded(std::string_view field);

} // namespace store::csv
