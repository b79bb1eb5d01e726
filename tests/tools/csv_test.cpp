// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/csv.h"
#include "store/csvnumber.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Fields = std::vector<std::string>;

// Tests the CSV store functions from tables of cases: splitting text into records, decoding bytes
// to UTF-8, guessing the delimiter, quoting fields, and reading and writing numbers. Each table
// has a struct for its rows, a PrintTo and a namer for readable reports, and a TEST_P body that
// runs once per row. The record and decoding rows are run both on the whole text and fed in small
// pieces, and the two ways must agree. Messages are compared word for word, so rewording one in
// the store means changing it here.
struct ParseCase {
    const char* name;
    std::string input;
    std::vector<Fields> fields; // expected records
    std::vector<int> lines;     // expected start line of each record
};

// GoogleTest finds PrintTo by the argument's type and shows a failed row by its name instead of by
// its raw bytes.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class CsvParse : public testing::TestWithParam<ParseCase> {};

/// A reader given the text a few bytes at a time: every record, quote and line break
/// falls across the end of a piece somewhere.
struct PieceByPiece {
    // The callback keeps `this` and a view of the text. The object must therefore stay where it
    // was built, and the text must outlive it. `at` is declared before `reader`, so it is already
    // 0 when the reader is constructed.
    explicit PieceByPiece(std::string_view text, std::size_t piece, char delimiter = ',')
        : reader(
              [this, text, piece](std::string& out) {
                  // False tells the reader that no more is coming. substr() cuts the last piece
                  // short: "a,b,c" in pieces of 2 arrives as "a,", "b," and "c".
                  if (at >= text.size())
                      return false;
                  out += text.substr(at, piece);
                  at += piece;
                  return true;
              },
              delimiter)
    {
    }
    std::size_t at = 0;
    store::csv::CsvReader reader;
};

TEST_P(CsvParse, GivesRecordsAndTheirLines)
{
    const ParseCase& c = GetParam();
    const store::csv::CsvResult result = store::csv::parseCsv(c.input);
    ASSERT_FALSE(result.error) << result.error->message << " (linha " << result.error->line << ")";
    std::vector<Fields> fields;
    std::vector<int> lines;
    for (const store::csv::CsvRecord& r : result.records) {
        fields.push_back(r.fields);
        lines.push_back(r.line);
    }
    EXPECT_EQ(fields, c.fields);
    EXPECT_EQ(lines, c.lines);
}

TEST_P(CsvParse, ReadsTheSameRecordsFromPiecesOfAnySize)
{
    const ParseCase& c = GetParam();
    std::string_view text = c.input;
    if (text.starts_with("\xEF\xBB\xBF")) // a decoder hands the reader its text without the mark
        text.remove_prefix(3);
    // Size 1 ends a piece after every byte, so a CRLF and a doubled quote are always split. The
    // larger sizes move the cuts to other places, where the reader sees several characters at
    // once.
    for (std::size_t piece : {1, 2, 3, 7}) {
        PieceByPiece source(text, piece);
        std::vector<Fields> fields;
        std::vector<int> lines;
        store::csv::CsvRecord record;
        // next() returns false both at the end of the text and on a fault, so the error is looked
        // at after the loop.
        while (source.reader.next(record)) {
            fields.push_back(record.fields);
            lines.push_back(record.line);
        }
        ASSERT_FALSE(source.reader.error()) << source.reader.error()->message << " in pieces of " << piece;
        EXPECT_EQ(fields, c.fields) << "pieces of " << piece;
        EXPECT_EQ(lines, c.lines) << "pieces of " << piece;
    }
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
    [](const testing::TestParamInfo<ParseCase>& row) { return std::string(row.param.name); });

struct ErrorCase {
    const char* name;
    std::string input;
    int line;
    std::string message;
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

class CsvRefuse : public testing::TestWithParam<ErrorCase> {};

TEST_P(CsvRefuse, NamesTheLineAndKeepsNoRecords)
{
    const ErrorCase& c = GetParam();
    const store::csv::CsvResult result = store::csv::parseCsv(c.input);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->line, c.line);
    EXPECT_EQ(result.error->message, c.message);
    // Records that came before the fault are dropped too: TextAfterClosingQuote has two good ones,
    // "a" and "b", ahead of its bad third line.
    EXPECT_TRUE(result.records.empty());
}

// Faults of the quoting and the line ends, found the same way however the text comes in.
const ErrorCase StructureFaults[] = {
    {"UnclosedQuote", "a\n\"b,c\nd\n", 2, "aspas abertas e não fechadas"},
    {"UnclosedQuoteAtEnd", "\"", 1, "aspas abertas e não fechadas"},
    {"QuoteInsideUnquotedField", "a,b\"c\n", 1, "aspas no meio de um campo sem aspas"},
    {"TextAfterClosingQuote", "a\nb\n\"c\"d,e\n", 3, "texto depois das aspas que fecham um campo"},
    {"SpaceAfterClosingQuote", "\"c\" ,e\n", 1, "texto depois das aspas que fecham um campo"},
    {"LoneCr", "a\rb\n", 1, "CR sem LF fora de aspas"},
    {"LoneCrAfterQuotedField", "x\n\"a\"\rb\n", 2, "CR sem LF fora de aspas"},
    {"LineAfterQuotedBreaks", "\"a\nb\nc\",\"d\"x\n", 3, "texto depois das aspas que fecham um campo"}
};
// Faults of the text itself; a reader fed in pieces has them checked by its decoder first.
const ErrorCase TextFaults[] = {
    {"Latin1Byte", "ok\nS\xE3o\n", 2, "o texto não está em UTF-8"},
    {"TruncatedSequence", "a\nb\nc\xC3", 3, "o texto não está em UTF-8"},
    {"OverlongSlash", "\xC0\xAF\n", 1, "o texto não está em UTF-8"},
    {"Surrogate", "\xED\xA0\x80\n", 1, "o texto não está em UTF-8"},
    {"BeyondUnicode", "\xF4\x90\x80\x80\n", 1, "o texto não está em UTF-8"},
    {"NulByte", std::string("a\nb\0c\n", 6), 2, "caractere nulo no texto"}
};

class CsvRefuseInPieces : public testing::TestWithParam<ErrorCase> {};

TEST_P(CsvRefuseInPieces, RefusesTheSameFromPiecesOfOneByte)
{
    const ErrorCase& c = GetParam();
    PieceByPiece source(c.input, 1);
    store::csv::CsvRecord record;
    // Good records may be handed out before the fault is reached, so this only reads until next()
    // gives up and then compares the error.
    while (source.reader.next(record)) {
    }
    ASSERT_TRUE(source.reader.error());
    EXPECT_EQ(source.reader.error()->line, c.line);
    EXPECT_EQ(source.reader.error()->message, c.message);
}

INSTANTIATE_TEST_SUITE_P(Structure, CsvRefuse, testing::ValuesIn(StructureFaults),
                         [](const testing::TestParamInfo<ErrorCase>& row) { return std::string(row.param.name); });
INSTANTIATE_TEST_SUITE_P(Text, CsvRefuse, testing::ValuesIn(TextFaults),
                         [](const testing::TestParamInfo<ErrorCase>& row) { return std::string(row.param.name); });
INSTANTIATE_TEST_SUITE_P(Structure, CsvRefuseInPieces, testing::ValuesIn(StructureFaults),
                         [](const testing::TestParamInfo<ErrorCase>& row) { return std::string(row.param.name); });

struct DelimiterCase {
    const char* name;
    char delimiter;
    std::string input;
    std::vector<Fields> fields;
    std::vector<std::vector<bool>> quoted;
};

void PrintTo(const DelimiterCase& c, std::ostream* out) { *out << c.name; }

class CsvDelimiter : public testing::TestWithParam<DelimiterCase> {};

TEST_P(CsvDelimiter, SplitsOnlyOnItsDelimiterAndTellsQuotedFields)
{
    const DelimiterCase& c = GetParam();
    const store::csv::CsvResult result = store::csv::parseCsv(c.input, c.delimiter);
    ASSERT_FALSE(result.error) << result.error->message;
    std::vector<Fields> fields;
    std::vector<std::vector<bool>> quoted;
    for (const store::csv::CsvRecord& r : result.records) {
        fields.push_back(r.fields);
        quoted.push_back(r.quoted);
    }
    EXPECT_EQ(fields, c.fields);
    EXPECT_EQ(quoted, c.quoted);
}

// In EmptyQuotedAndUnquoted the first two fields are both empty text; only the flags, true and
// false, tell a quoted empty field from nothing at all. The semicolon row keeps 52,4 whole, since
// a comma is plain text once the delimiter is another character.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvDelimiter,
    testing::Values(
        DelimiterCase{"SemicolonKeepsCommas", ';', "a;52,4;\"b;c\"\r\n", {{"a", "52,4", "b;c"}}, {{false, false, true}}},
        DelimiterCase{"TabKeepsCommasAndSemicolons", '\t', "a,b\tc;d\t\"e\tf\"\n", {{"a,b", "c;d", "e\tf"}},
                      {{false, false, true}}},
        DelimiterCase{"EmptyQuotedAndUnquoted", ',', "\"\",,x\n", {{"", "", "x"}}, {{true, false, false}}},
        DelimiterCase{"TabEmptyFields", '\t', "\t\n", {{"", ""}}, {{false, false}}}),
    [](const testing::TestParamInfo<DelimiterCase>& row) { return std::string(row.param.name); });

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string utf8;     // expected text, when read
    store::csv::Encoding encoding;
    int errorLine;        // 0: read
    std::string message;  // the reason, when refused
};

void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, ReadsUtf8ElseWindows1252)
{
    const DecodeCase& c = GetParam();
    const store::csv::DecodedText d = store::csv::decodeText(c.bytes);
    // A refused row is compared by its line and message alone; its utf8 and encoding columns are
    // not looked at.
    if (c.errorLine) {
        ASSERT_TRUE(d.error);
        EXPECT_EQ(d.error->line, c.errorLine);
        EXPECT_EQ(d.error->message, c.message);
        return;
    }
    ASSERT_FALSE(d.error) << d.error->message;
    EXPECT_EQ(d.utf8, c.utf8);
    EXPECT_EQ(d.encoding, c.encoding);
}

TEST_P(Decode, DecodesTheSameFromPiecesOfOneByte)
{
    // A character split between two pieces of a file waits for the rest of it.
    const DecodeCase& c = GetParam();
    const store::csv::DecodedText whole = store::csv::decodeText(c.bytes);
    const store::csv::TextStart start = store::csv::textStart(std::string_view(c.bytes).substr(0, 3));
    using From = store::csv::TextDecoder::From;
    // A TextDecoder is told its encoding up front. Windows-1252 has no mark, so the first bytes
    // cannot show it and the answer is taken from the whole text before anything else is
    // considered. The other choices follow the mark found, with plain UTF-8 when there is none.
    const From from = whole.encoding == store::csv::Encoding::Windows1252 ? From::Windows1252
        : start.kind == store::csv::TextStart::Utf16Little                ? From::Utf16Little
        : start.kind == store::csv::TextStart::Utf16Big                   ? From::Utf16Big
        : start.kind == store::csv::TextStart::Utf8Marked                 ? From::Utf8Marked
                                                                     : From::Utf8;
    store::csv::TextDecoder decoder(from);
    std::string out;
    bool ok = true;
    // Starts past the mark, which the decoder is not given, and stops at the first byte refused,
    // so that the error compared below is the one from that byte.
    for (std::size_t i = start.markBytes; ok && i < c.bytes.size(); ++i)
        ok = decoder.decode(std::string_view(c.bytes).substr(i, 1), out);
    // finish() catches what only the end can show: Utf16OddLength stops after one byte of a
    // two-byte unit, which might still have been completed until then. It is skipped after a
    // failure.
    ok = ok && decoder.finish();
    if (whole.error) {
        ASSERT_FALSE(ok);
        EXPECT_EQ(decoder.error()->line, whole.error->line);
        EXPECT_EQ(decoder.error()->message, whole.error->message);
        return;
    }
    ASSERT_TRUE(ok) << decoder.error()->message;
    EXPECT_EQ(out, whole.utf8);
    EXPECT_EQ(decoder.encoding(), whole.encoding);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Decode,
    testing::Values(
        DecodeCase{"Ascii", "nome;posto\r\n", "nome;posto\r\n", store::csv::Encoding::Utf8, 0, ""},
        DecodeCase{"Utf8ByteOrderMarkDropped", "\xEF\xBB\xBFS\xC3\xA3o", "S\xC3\xA3o", store::csv::Encoding::Utf8, 0, ""},
        DecodeCase{"Latin1Letters", "S\xE3o Jos\xE9;\xC1GUA;km\xB2;\xA0", "S\xC3\xA3o Jos\xC3\xA9;\xC3\x81GUA;km\xC2\xB2;\xC2\xA0",
                   store::csv::Encoding::Windows1252, 0, ""},
        DecodeCase{"Windows1252Punctuation", "\x80 \x93x\x94 \x96 \x9F",
                   "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D \xE2\x80\x93 \xC5\xB8", store::csv::Encoding::Windows1252, 0, ""},
        DecodeCase{"Utf16LittleEndian", std::string("\xFF\xFEn\0\t\0\xE3\0\r\0\n\0\x3D\xD8\x0A\xDE", 16),
                   "n\t\xC3\xA3\r\n\xF0\x9F\x98\x8A", store::csv::Encoding::Utf16, 0, ""},
        DecodeCase{"Utf16BigEndian", std::string("\xFE\xFF\0S\0\xE3\x20\xAC", 8), "S\xC3\xA3\xE2\x82\xAC",
                   store::csv::Encoding::Utf16, 0, ""},
        DecodeCase{"Utf16LoneSurrogateOnLine2", std::string("\xFF\xFE" "a\0\n\0\x3D\xD8" "b\0", 10), "", store::csv::Encoding::Utf16, 2,
                   "o texto em UTF-16 está corrompido"},
        DecodeCase{"Utf16OddLength", std::string("\xFF\xFE" "a\0b", 5), "", store::csv::Encoding::Utf16, 1,
                   "o texto em UTF-16 está corrompido"},
        DecodeCase{"ByteUndefinedInWindows1252", "ok\nok\n\xE3\x81\n", "", store::csv::Encoding::Utf8, 3,
                   "o texto não está em UTF-8 nem em Windows-1252"},
        DecodeCase{"Utf8WithOneWindows1252ByteOnLine3", "nome\n\xC3\x81gua Clara\nS\xE3o Jos\xC3\xA9\n\xE9\n", "",
                   store::csv::Encoding::Utf8, 3,
                   "o arquivo está em UTF-8, mas tem bytes que não são UTF-8, o primeiro nesta linha; corrija-os ou "
                   "salve o arquivo de novo em UTF-8"},
        DecodeCase{"Utf8LettersOnlyAfterTheBadByte", "S\xE3o\n\xC3\xA1gua\n", "", store::csv::Encoding::Utf8, 1,
                   "o arquivo está em UTF-8, mas tem bytes que não são UTF-8, o primeiro nesta linha; corrija-os ou "
                   "salve o arquivo de novo em UTF-8"},
        DecodeCase{"Utf8MarkButNotUtf8", "\xEF\xBB\xBFnome\nS\xE3o\n", "", store::csv::Encoding::Utf8, 2,
                   "o arquivo começa com a marca de UTF-8, mas não está em UTF-8"}),
    [](const testing::TestParamInfo<DecodeCase>& row) { return std::string(row.param.name); });

struct DetectCase {
    const char* name;
    std::string text;
    char delimiter;
};

void PrintTo(const DetectCase& c, std::ostream* out) { *out << c.name; }

class DetectDelimiter : public testing::TestWithParam<DetectCase> {};

TEST_P(DetectDelimiter, PrefersTheOneThatGivesTheExpectedFieldsOnTheFirstLine)
{
    const DetectCase& c = GetParam();
    // The 5 is the number of fields expected in a record, as in the header nome, posto, rio, area,
    // vazao.
    EXPECT_EQ(store::csv::detectDelimiter(c.text, 5), c.delimiter) << testing::PrintToString(c.text);
}

// In SemicolonWithCommaDecimals the first line splits into five at ';' and stays one field at ',',
// whatever commas the next line holds. CommasInsideQuotedCaptions also gives five at ';', as its
// commas stand inside quotes. A line with fewer fields than expected still gets the delimiter it
// contains, and a comma is the answer when there is none.
INSTANTIATE_TEST_SUITE_P(
    Cases, DetectDelimiter,
    testing::Values(
        DetectCase{"Comma", "nome,posto,rio,area,vazao\n", ','},
        DetectCase{"SemicolonWithCommaDecimals", "nome;posto;rio;area;vazao\r\na;b,c;d;1,5;2\r\n", ';'},
        DetectCase{"Tab", "nome\tposto\trio\tarea\tvazao\n", '\t'},
        DetectCase{"AfterMarkAndBlankLines", "\xEF\xBB\xBF\n\nnome;posto;rio;area;vazao\n", ';'},
        // Captions with commas inside quotes do not count.
        DetectCase{"CommasInsideQuotedCaptions", "\"Nome, do conjunto\";Posto;Rio;\"Área, km²\";Vazão\n", ';'},
        DetectCase{"TooFewFieldsStillSemicolon", "nome;posto;rio\n", ';'},
        DetectCase{"NoneFoundGivesComma", "nome posto rio\n", ','},
        DetectCase{"EmptyTextGivesComma", "", ','}),
    [](const testing::TestParamInfo<DetectCase>& row) { return std::string(row.param.name); });

struct FieldCase {
    const char* name;
    std::string field;
    char delimiter;
    bool quoted;
    std::string expected;
};

void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }

class AppendCsvField : public testing::TestWithParam<FieldCase> {};

TEST_P(AppendCsvField, QuotesOnlyWhatWouldNotReadBack)
{
    const FieldCase& c = GetParam();
    std::string line;
    store::csv::appendCsvField(line, c.field, c.delimiter, c.quoted);
    EXPECT_EQ(line, c.expected) << testing::PrintToString(c.field);
}

// What needs quotes depends on the delimiter: "52,4" gets them under ',' and stays bare under ';'.
// A line break, a quote or a space at either end needs them under the comma too, and quotes inside
// are doubled. Only EmptyQuoted asks for quotes that its text would not get by itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppendCsvField,
    testing::Values(FieldCase{"PlainText", "Ponte Alta", ',', false, "Ponte Alta"},
                    FieldCase{"CommaUnderComma", "52,4", ',', false, "\"52,4\""},
                    FieldCase{"CommaUnderSemicolon", "52,4", ';', false, "52,4"},
                    FieldCase{"SemicolonUnderSemicolon", "a;b", ';', false, "\"a;b\""},
                    FieldCase{"TabUnderTab", "a\tb", '\t', false, "\"a\tb\""},
                    FieldCase{"Quotes", "o \"Salto\"", ',', false, "\"o \"\"Salto\"\"\""},
                    FieldCase{"LineBreak", "linha\r\noutra", ',', false, "\"linha\r\noutra\""},
                    FieldCase{"SpaceInFront", " frente", ',', false, "\" frente\""},
                    FieldCase{"SpaceAtTheEnd", "atrás ", ',', false, "\"atrás \""},
                    FieldCase{"EmptyQuoted", "", ',', true, "\"\""},
                    FieldCase{"EmptyUnquoted", "", ',', false, ""}),
    [](const testing::TestParamInfo<FieldCase>& row) { return std::string(row.param.name); });

TEST(AppendCsvField, QuotesAByteOrderMarkAtTheStart)
{
    // A byte-order mark at the start of a text would be dropped by the reader.
    std::string text;
    store::csv::appendCsvField(text, "\xEF\xBB\xBFx", ',');
    EXPECT_EQ(text, "\"\xEF\xBB\xBFx\"");
    // Reading it back shows what the quotes do: the text now begins with a quote, so the mark is
    // no longer at the start, where parseCsv() would drop it.
    EXPECT_EQ(store::csv::parseCsv(text).records.at(0).fields, Fields{"\xEF\xBB\xBFx"});
}

/// A row name for a number's text: letters and digits as they are, each other character
/// spelled out ("1.5e3" → "1_dot_5e3", "" → "empty").
std::string spelled(std::string_view text)
{
    std::string name;
    for (const char c : text) {
        // Plain char may be signed, and a byte above 0x7F would then be negative, which isalnum()
        // does not accept and which would index `digits` out of range below.
        const auto u = static_cast<unsigned char>(c);
        // Test names may hold only ASCII letters, digits and underscores, so a byte above 0x7F is
        // spelled out even where the locale counts it as a letter.
        if (std::isalnum(u) && u < 0x80) {
            name += c;
            continue;
        }
        std::string word;
        switch (c) {
        case '.': word = "dot"; break;
        case ',': word = "comma"; break;
        case ' ': word = "space"; break;
        case '\t': word = "tab"; break;
        case '-': word = "minus"; break;
        case '+': word = "plus"; break;
        case '/': word = "slash"; break;
        case '\0': word = "none"; break;
        default: {
            static const char digits[] = "0123456789ABCDEF";
            // The two halves of the byte as hex digits. In "12 m³/s" the ³ is the bytes C2 and B3,
            // and the whole name becomes 12_space_m_xC2_xB3_slash_s.
            word = std::string("x") + digits[u >> 4] + digits[u & 15];
        }
        }
        // Adds the underscore only where the last word did not leave one: "+-1" gives
        // plus_minus_1, without a double underscore.
        if (!name.empty() && name.back() != '_')
            name += '_';
        name += word + '_';
    }
    if (!name.empty() && name.back() == '_')
        name.pop_back();
    return name.empty() ? "empty" : name;
}

struct NumberCase {
    const char* text;
    std::optional<double> value;
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class NumberParse : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberParse, AcceptsDotDecimalsOnly)
{
    const NumberCase& c = GetParam();
    const std::optional<double> got = store::csv::parseNumber(c.text);
    ASSERT_EQ(got.has_value(), c.value.has_value()) << '"' << c.text << '"';
    if (c.value) {
        EXPECT_DOUBLE_EQ(*got, *c.value) << '"' << c.text << '"';
    }
}

// Blanks around a number are skipped, while those inside it make it invalid. Either side of the
// dot may be empty, as in ".25" and "7.", but not both. "1e999" overflows a double and is refused
// instead of becoming infinity, and the words inf and nan are refused too.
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
                    NumberCase{"12 m³/s", std::nullopt}),
    [](const testing::TestParamInfo<NumberCase>& row) { return spelled(row.param.text); });

struct SeparatedNumberCase {
    const char* text;
    // A group of '\0' means that no separator between thousands is accepted.
    char decimal, group;
    std::optional<double> value;
};

void PrintTo(const SeparatedNumberCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class NumberWithSeparators : public testing::TestWithParam<SeparatedNumberCase> {};

TEST_P(NumberWithSeparators, ReadsGroupsOfThreeAndTheDecimalSeparator)
{
    const SeparatedNumberCase& c = GetParam();
    const std::optional<double> got = store::csv::parseNumber(c.text, c.decimal, c.group);
    ASSERT_EQ(got.has_value(), c.value.has_value()) << '"' << c.text << '"';
    if (c.value) {
        // Exact equality, where the test above allows a few units in the last place.
        EXPECT_EQ(*got, *c.value) << '"' << c.text << '"';
    }
}

// Under decimal ',' and group '.', "1.432" is 1432, because three digits follow the dot. "1.43"
// has only two there, and "1234.567" has four before the first dot, so both are refused rather
// than read as some other number. "1,5" with the separators swapped is likewise refused, not read
// as 15.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberWithSeparators,
    testing::Values(
        // Decimal comma, dot between thousands.
        SeparatedNumberCase{"52,4", ',', '.', 52.4}, SeparatedNumberCase{"1.432", ',', '.', 1432},
        SeparatedNumberCase{"1.234,5", ',', '.', 1234.5}, SeparatedNumberCase{"-12.345.678,25", ',', '.', -12345678.25},
        SeparatedNumberCase{",5", ',', '.', 0.5}, SeparatedNumberCase{"1,5e3", ',', '.', 1500},
        SeparatedNumberCase{" 1.432 ", ',', '.', 1432},
        SeparatedNumberCase{"1.43", ',', '.', std::nullopt}, SeparatedNumberCase{"12.34.5", ',', '.', std::nullopt},
        SeparatedNumberCase{"1234.567", ',', '.', std::nullopt}, SeparatedNumberCase{".432", ',', '.', std::nullopt},
        SeparatedNumberCase{"1.", ',', '.', std::nullopt}, SeparatedNumberCase{"1,234.5", ',', '.', std::nullopt},
        SeparatedNumberCase{"52.4", ',', '.', std::nullopt}, SeparatedNumberCase{"1,2,3", ',', '.', std::nullopt},
        SeparatedNumberCase{"1.234,5.6", ',', '.', std::nullopt},
        // Decimal dot, comma between thousands.
        SeparatedNumberCase{"1.5", '.', ',', 1.5}, SeparatedNumberCase{"1,234.5", '.', ',', 1234.5},
        SeparatedNumberCase{"1,5", '.', ',', std::nullopt}, SeparatedNumberCase{"1.234,5", '.', ',', std::nullopt},
        // Without a group separator a dot or comma is only a decimal separator.
        SeparatedNumberCase{"1.432", ',', '\0', std::nullopt}, SeparatedNumberCase{"1,432", ',', '\0', 1.432}),
    [](const testing::TestParamInfo<SeparatedNumberCase>& row) {
        // The views have length 1, so an absent group reaches spelled() as a NUL and becomes
        // "none", not "empty". The separators are part of the name because texts such as "1.432"
        // occur more than once and names in a suite must differ; with decimal ',' and no group
        // that one is decimal_comma_group_none_1_dot_432.
        return "decimal_" + spelled({&row.param.decimal, 1}) + "_group_" + spelled({&row.param.group, 1}) + "_"
               + spelled(row.param.text);
    });

struct FormatCase {
    const char* name;
    double value;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class FormatNumber : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatNumber, ReadsBackToTheSameDoubleUnderEitherSeparator)
{
    const double v = GetParam().value;
    for (const char decimal : {'.', ','}) {
        const std::string text = store::csv::formatNumber(v, decimal);
        // The other separator must not appear, so thousands are written without grouping whichever
        // decimal separator is asked for.
        EXPECT_EQ(text.find(decimal == '.' ? ',' : '.'), std::string::npos) << text;
        const std::optional<double> back = store::csv::parseNumber(text, decimal, decimal == '.' ? ',' : '.');
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(*back, v) << text;
    }
}

// 0.1 + 0.2 is not the double nearest to 0.3 and needs 17 digits, 0.30000000000000004. The limits
// cover both ends of the exponent range, down to the smallest subnormal, where fewer bits of
// precision remain.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatNumber,
    testing::Values(FormatCase{"Zero", 0}, FormatCase{"Short", 52.4}, FormatCase{"TwoDecimals", 8.58},
                    FormatCase{"SumOfTenths", 0.1 + 0.2}, FormatCase{"OneThird", 1.0 / 3},
                    FormatCase{"SeventeenDigits", 12345678.901234567}, FormatCase{"Huge", 1e22},
                    FormatCase{"Tiny", 1e-300}, FormatCase{"Largest", std::numeric_limits<double>::max()},
                    FormatCase{"SmallestNormal", std::numeric_limits<double>::min()},
                    FormatCase{"SmallestSubnormal", std::numeric_limits<double>::denorm_min()},
                    FormatCase{"Negative", -2.5}),
    [](const testing::TestParamInfo<FormatCase>& row) { return std::string(row.param.name); });

// 52.4 has no exact binary form; with 17 digits it would read 52.399999999999999. The shortest
// text is the one with the fewest digits that still reads back to the same double, and a whole
// number such as 1432 gets no decimal separator at all.
TEST(FormatNumber, WritesTheShortestText)
{
    EXPECT_EQ(store::csv::formatNumber(52.4), "52.4");
    EXPECT_EQ(store::csv::formatNumber(52.4, ','), "52,4");
    EXPECT_EQ(store::csv::formatNumber(1432), "1432");
}

} // namespace
