#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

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

} // namespace tools
