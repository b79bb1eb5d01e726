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
/// commas, records ended by CRLF or LF, quoted fields with doubled quotes and line breaks
/// kept as they are. Empty lines between records are skipped. Refuses text that is not
/// UTF-8, NUL bytes, a quote inside an unquoted field, text after a closing quote, an
/// unclosed quote and a CR that does not start a CRLF outside quotes.
CsvResult parseCsv(std::string_view bytes);

} // namespace tools
