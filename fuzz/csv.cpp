// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes store::csv::parseCsv under each delimiter (the first byte: ';', tab, else ','). Whatever it
// accepts must come back unchanged when its records are written out again by
// store::csv::appendCsvField, with every field quoted and with as few quotes as needed.
#include "check.h"
#include "store/csv.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
std::string written(const std::vector<store::csv::CsvRecord>& records, char delimiter, bool allQuoted)
{
    std::string out;
    for (const store::csv::CsvRecord& record : records) {
        for (std::size_t i = 0; i < record.fields.size(); ++i) {
            if (i)
                out += delimiter;
            // An empty field alone on its line would read as a blank line.
            store::csv::appendCsvField(out, record.fields[i], delimiter, allQuoted || record.fields[i].empty());
        }
        out += "\r\n";
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char delimiter = data[0] == ';' || data[0] == '\t' ? static_cast<char>(data[0]) : ',';
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const store::csv::CsvResult result = store::csv::parseCsv(text, delimiter);
    if (result.error) {
        FUZZ_CHECK(result.records.empty());
        FUZZ_CHECK(result.error->line >= 1 && !result.error->message.empty());
        return 0;
    }
    int line = 0;
    for (const store::csv::CsvRecord& record : result.records) {
        FUZZ_CHECK(!record.fields.empty());
        FUZZ_CHECK(record.quoted.size() == record.fields.size());
        FUZZ_CHECK(record.line > line);
        line = record.line;
    }
    for (const bool allQuoted : {true, false}) {
        const store::csv::CsvResult again = store::csv::parseCsv(written(result.records, delimiter, allQuoted), delimiter);
        FUZZ_CHECK(!again.error);
        FUZZ_CHECK(again.records.size() == result.records.size());
        for (std::size_t r = 0; r < result.records.size(); ++r)
            FUZZ_CHECK(again.records[r].fields == result.records[r].fields);
    }
    return 0;
}
