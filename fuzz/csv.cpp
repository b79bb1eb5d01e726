// Fuzzes tools::parseCsv. Whatever it accepts must come back unchanged when its records
// are written out again with every field quoted.
#include "check.h"
#include "tools/csv.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
std::string quotedCsv(const std::vector<tools::CsvRecord>& records)
{
    std::string out;
    for (const tools::CsvRecord& record : records) {
        for (std::size_t i = 0; i < record.fields.size(); ++i) {
            out += i ? ",\"" : "\"";
            for (char c : record.fields[i])
                out += c == '"' ? std::string("\"\"") : std::string(1, c);
            out += '"';
        }
        out += "\r\n";
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tools::CsvResult result = tools::parseCsv(text);
    if (result.error) {
        FUZZ_CHECK(result.records.empty());
        FUZZ_CHECK(result.error->line >= 1 && !result.error->message.empty());
        return 0;
    }
    int line = 0;
    for (const tools::CsvRecord& record : result.records) {
        FUZZ_CHECK(!record.fields.empty());
        FUZZ_CHECK(record.line > line);
        line = record.line;
    }
    const tools::CsvResult again = tools::parseCsv(quotedCsv(result.records));
    FUZZ_CHECK(!again.error);
    FUZZ_CHECK(again.records.size() == result.records.size());
    for (std::size_t r = 0; r < result.records.size(); ++r)
        FUZZ_CHECK(again.records[r].fields == result.records[r].fields);
    return 0;
}
