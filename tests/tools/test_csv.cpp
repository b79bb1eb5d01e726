/*
 * Runs tools::parseCsv and tools::parseNumber over tables of inputs. CSV that must be accepted is
 * compared as lists of fields plus the line where each record starts; CSV that must be refused has
 * to give an error with the right line, a message and no records. Numbers must give either a value
 * or nothing. Each group has a case struct, an empty fixture that carries the parameter, one test
 * body and a table of cases, so a new case needs no new code.
 */
#include "tools/csv.h"
#include "tools/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using Fields = std::vector<std::string>;

struct ParseCase {
    const char* name;
    std::string input;
    std::vector<Fields> fields; // expected records
    std::vector<int> lines;     // expected start line of each record
};

class CsvParse : public testing::TestWithParam<ParseCase> {};

TEST_P(CsvParse, GivesRecordsAndTheirLines)
{
    const ParseCase& c = GetParam();
    const tools::CsvResult result = tools::parseCsv(c.input);
    // Must come before the records are compared, since a refused input has none to show. The error
    // is dereferenced only while the failure message is built, when it is known to be set.
    ASSERT_FALSE(result.error) << result.error->message << " (linha " << result.error->line << ")";
    std::vector<Fields> fields;
    std::vector<int> lines;
    for (const tools::CsvRecord& r : result.records) {
        fields.push_back(r.fields);
        lines.push_back(r.line);
    }
    // Texts and line numbers are compared apart, so a failure tells a wrong split from a wrong
    // line count.
    EXPECT_EQ(fields, c.fields);
    EXPECT_EQ(lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvParse,
    testing::Values(
        ParseCase{"Empty", "", {}, {}},
        ParseCase{"OnlyLineBreaks", "\n\r\n\n", {}, {}},
        ParseCase{"OneRecordNoFinalBreak", "a,b,c", {{"a", "b", "c"}}, {1}},
        ParseCase{"LfRecords", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        ParseCase{"CrlfRecords", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        ParseCase{"MixedBreaks", "a\r\nb\nc", {{"a"}, {"b"}, {"c"}}, {1, 2, 3}},
        ParseCase{"ByteOrderMarkDropped", "\xEF\xBB\xBFnome,posto\n", {{"nome", "posto"}}, {1}},
        ParseCase{"ByteOrderMarkOnlyAtStart", "x\n\xEF\xBB\xBFy\n", {{"x"}, {"\xEF\xBB\xBFy"}}, {1, 2}},
        ParseCase{"EmptyFields", ",,\n", {{"", "", ""}}, {1}},
        ParseCase{"TrailingComma", "a,\n", {{"a", ""}}, {1}},
        ParseCase{"TrailingCommaAtEnd", "a,", {{"a", ""}}, {1}},
        ParseCase{"SpacesKept", " a , b \n", {{" a ", " b "}}, {1}},
        ParseCase{"QuotedComma", "\"Barra, jusante\",x\n", {{"Barra, jusante", "x"}}, {1}},
        ParseCase{"DoubledQuotes", "\"o \"\"Salto\"\"\",\"\"\"\"\n", {{"o \"Salto\"", "\""}}, {1}},
        ParseCase{"EmptyQuoted", "\"\",\"\"", {{"", ""}}, {1}},
        ParseCase{"QuotedLineBreaks", "\"linha 1\nlinha 2\",b\nc,d\n", {{"linha 1\nlinha 2", "b"}, {"c", "d"}},
                  {1, 3}},
        ParseCase{"QuotedCrlfKept", "\"a\r\nb\"\r\nc\r\n", {{"a\r\nb"}, {"c"}}, {1, 3}},
        ParseCase{"QuotedLoneCrKept", "\"a\rb\"\n", {{"a\rb"}}, {1}},
        ParseCase{"EmptyLinesSkippedButCounted", "a\n\n\nb\n", {{"a"}, {"b"}}, {1, 4}},
        ParseCase{"Utf8Text", "São Tomé,Córrego da Onça,km²\n", {{"São Tomé", "Córrego da Onça", "km²"}}, {1}},
        ParseCase{"FourByteUtf8", "\xF0\x9F\x8C\x8A\n", {{"\xF0\x9F\x8C\x8A"}}, {1}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

struct ErrorCase {
    const char* name;
    // A std::string so that an input can hold a NUL. The NulByte case gives the length, 6, because
    // building it from the literal alone would stop after "a\nb".
    std::string input;
    int line;
};

class CsvRefuse : public testing::TestWithParam<ErrorCase> {};

TEST_P(CsvRefuse, NamesTheLineAndKeepsNoRecords)
{
    const ErrorCase& c = GetParam();
    const tools::CsvResult result = tools::parseCsv(c.input);
    // Stops the test when the input was accepted, because the next lines dereference the error.
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->line, c.line);
    EXPECT_FALSE(result.error->message.empty());
    // Records read before the fault are dropped too: TextAfterClosingQuote has two good lines
    // ahead of the bad one.
    EXPECT_TRUE(result.records.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvRefuse,
    testing::Values(ErrorCase{"UnclosedQuote", "a\n\"b,c\nd\n", 2},
                    ErrorCase{"UnclosedQuoteAtEnd", "\"", 1},
                    ErrorCase{"QuoteInsideUnquotedField", "a,b\"c\n", 1},
                    ErrorCase{"TextAfterClosingQuote", "a\nb\n\"c\"d,e\n", 3},
                    ErrorCase{"SpaceAfterClosingQuote", "\"c\" ,e\n", 1},
                    ErrorCase{"LoneCr", "a\rb\n", 1},
                    ErrorCase{"LoneCrAfterQuotedField", "x\n\"a\"\rb\n", 2},
                    ErrorCase{"LineAfterQuotedBreaks", "\"a\nb\nc\",\"d\"x\n", 3},
                    ErrorCase{"Latin1Byte", "ok\nS\xE3o\n", 2},
                    ErrorCase{"TruncatedSequence", "a\nb\nc\xC3", 3},
                    ErrorCase{"OverlongSlash", "\xC0\xAF\n", 1},
                    ErrorCase{"Surrogate", "\xED\xA0\x80\n", 1},
                    ErrorCase{"BeyondUnicode", "\xF4\x90\x80\x80\n", 1},
                    ErrorCase{"NulByte", std::string("a\nb\0c\n", 6), 2}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

struct NumberCase {
    const char* text;
    // Empty means that the text must be refused, which differs from a value of zero: "0" must give
    // 0.
    std::optional<double> value;
};

class NumberParse : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberParse, AcceptsDotDecimalsOnly)
{
    const NumberCase& c = GetParam();
    const std::optional<double> got = tools::parseNumber(c.text);
    // Asserted first so that *got below is read only when it holds a value.
    ASSERT_EQ(got.has_value(), c.value.has_value()) << '"' << c.text << '"';
    if (c.value)
        EXPECT_DOUBLE_EQ(*got, *c.value) << '"' << c.text << '"';
}

// Spaces around a number are ignored, but one inside it refuses the text. A comma is refused
// wherever it stands, so "12,5" does not quietly become 12, and "1e999" is refused because it
// overflows a double. These cases have no names, which is why the failure messages quote the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberParse,
    testing::Values(NumberCase{"12", 12}, NumberCase{"52.4", 52.4}, NumberCase{"-0.5", -0.5},
                    NumberCase{"+3", 3}, NumberCase{".25", 0.25}, NumberCase{"7.", 7},
                    NumberCase{"1.5e3", 1500}, NumberCase{"2E-2", 0.02}, NumberCase{"1e+2", 100},
                    NumberCase{"  19635 ", 19635}, NumberCase{"\t8.58", 8.58}, NumberCase{"0", 0},
                    NumberCase{"007", 7},
                    NumberCase{"", std::nullopt}, NumberCase{"   ", std::nullopt},
                    NumberCase{"12,5", std::nullopt}, NumberCase{"1.234,5", std::nullopt},
                    NumberCase{"1 234", std::nullopt}, NumberCase{"1.2.3", std::nullopt},
                    NumberCase{".", std::nullopt}, NumberCase{"-", std::nullopt}, NumberCase{"+-1", std::nullopt},
                    NumberCase{"e5", std::nullopt}, NumberCase{"1e", std::nullopt}, NumberCase{"1e+", std::nullopt},
                    NumberCase{"inf", std::nullopt}, NumberCase{"-infinity", std::nullopt},
                    NumberCase{"nan", std::nullopt}, NumberCase{"0x1A", std::nullopt},
                    NumberCase{"1e999", std::nullopt}, NumberCase{"12a", std::nullopt},
                    NumberCase{"12 m³/s", std::nullopt}));

} // namespace
