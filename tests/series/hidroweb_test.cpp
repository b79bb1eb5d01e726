// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/hidroweb.h"
#include "series/zipreader.h"

#include "zipwriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// The macro is a string literal supplied by the build, so it joins with the file name at compile
// time. The real-file tests skip themselves when nothing can be read from this path.
const std::string fixture = QUELVAR_HIDROWEB_FIXTURES "/vazoes_C_58110002.csv";

// Sixteen fixed columns come first, then 31 flows in columns 17 to 47 and 31 statuses in columns
// 48 to 78. Counting from 1, day d has its flow in column 16 + d and its status in column 47 + d;
// the refusal table below relies on these positions, so a title added or removed here shifts the
// columns expected there.
std::string titles()
{
    std::string t = "EstacaoCodigo;NivelConsistencia;Data;Hora;MediaDiaria;MetodoObtencaoVazoes;Maxima;Minima;Media;"
                    "DiaMaxima;DiaMinima;MaximaStatus;MinimaStatus;MediaStatus;MediaAnual;MediaAnualStatus";
    for (int d = 1; d <= 31; ++d)
        t += ";Vazao" + std::string(d < 10 ? "0" : "") + std::to_string(d);
    for (int d = 1; d <= 31; ++d)
        t += ";Vazao" + std::string(d < 10 ? "0" : "") + std::to_string(d) + "Status";
    return t;
}

/// A month line as the portal writes it: day d's flow is "d,5" unless given in `flows`
/// (day → text), status 1, and the trailing separator.
std::string month(const std::string& level, const std::string& date, const std::map<int, std::string>& flows = {},
                  const std::string& code = "12345678", const std::map<int, std::string>& statuses = {})
{
    // The fixed part has to fill sixteen fields to match titles(): code, level and date, an empty
    // fourth, two ones, five empty fields and five zeros. Day 1 then falls in column 17.
    std::string line = code + ";" + level + ";" + date + ";;1;1;;;;;;0;0;0;0;0";
    // A day mapped to an empty text gives an empty field, while a day missing from the map gets
    // the default, 3,5 for day 3. All 31 days are written whatever the month, so a short month
    // carries surplus fields.
    for (int d = 1; d <= 31; ++d)
        line += ";" + (flows.count(d) ? flows.at(d) : std::to_string(d) + ",5");
    for (int d = 1; d <= 31; ++d)
        line += ";" + (statuses.count(d) ? statuses.at(d) : std::string("1"));
    // The closing separator leaves an empty 79th field after the 78 titled ones.
    return line + ";";
}

/// A portal file: the free header (with the accents of Windows-1252), titles, lines, CRLF.
std::string file(const std::vector<std::string>& lines, const std::string& header = titles())
{
    std::string text = "Sistema de Informa\xe7\xf5" "es Hidrol\xf3gicas\r\nVers\xe3o Web 3.0\r\n\r\n" + header + "\r\n";
    for (const std::string& l : lines)
        text += l + "\r\n";
    return text;
}

std::string readAll(const std::string& path)
{
    // Binary mode keeps the CRLF pairs and the Windows-1252 bytes as they are on every platform.
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string, which the callers take as the sign to
    // skip.
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Hidroweb, RealFileIsReadWholeAsItStands)
{
    const std::string bytes = readAll(fixture);
    if (bytes.empty())
        GTEST_SKIP() << "sem o arquivo " << fixture;
    const series::HidrowebResult r = series::readHidroweb(bytes);
    // A fatal check, since front(), back() and the fixed indexes further down need a series that
    // was really read.
    ASSERT_EQ(r.error, "");
    const series::StationSeries& s = r.series;
    EXPECT_EQ(s.code, "58110002");
    // 263 month lines: level 2 from January 2000 to December 2014, level 1 after it.
    EXPECT_EQ(s.monthsChecked, 180u);
    EXPECT_EQ(s.monthsRaw, 83u);
    EXPECT_EQ(s.monthsReplaced, 0u);
    ASSERT_EQ(s.days.size(), 8003u);
    EXPECT_EQ(series::isoDate(s.days.front().day), "2000-01-01");
    EXPECT_EQ(series::isoDate(s.days.back().day), "2023-03-31");
    std::size_t empty = 0, raw = 0;
    // Keyed by months counted from year 0, year * 12 + month - 1, so December 2017 is 2017 * 12 +
    // 11 and January 2018 is the next key. The value counts the days found in that month.
    std::map<long, int> monthsSeen;
    for (std::size_t i = 0; i < s.days.size(); ++i) {
        empty += s.days[i].flow ? 0 : 1;
        raw += s.days[i].level == 1 ? 1 : 0;
        const series::CivilDate c = series::civilDate(s.days[i].day);
        ++monthsSeen[c.year * 12L + c.month - 1];
        if (i > 0) {
            // Strictly ascending days rule out duplicates as well as disorder. Gaps are allowed,
            // because absent months leave no days behind.
            ASSERT_LT(s.days[i - 1].day, s.days[i].day);
        }
    }
    // 19 months without any value (March 2020 to July 2021, March 2023) and 17 days of October 2021.
    EXPECT_EQ(empty, 566u);
    EXPECT_EQ(monthsSeen.size(), 263u);
    // Sixteen months are absent from the file, December 2017 among them.
    EXPECT_EQ(monthsSeen.count(2017 * 12L + 11), 0u);
    EXPECT_EQ(monthsSeen.count(2018 * 12L + 0), 1u);
    // 1 January 2000: 139,971 at level 2, status 1; February 2000 has 29 days.
    EXPECT_EQ(*s.days.front().flow, 139.971);
    EXPECT_EQ(s.days.front().level, 2);
    EXPECT_EQ(s.days.front().status, 1);
    EXPECT_EQ(monthsSeen[2000 * 12L + 1], 29);
    // Index 59 counts from zero: January takes 0 to 30, so 1 February is 31 and 29 February is 31
    // + 28 = 59.
    EXPECT_EQ(series::isoDate(s.days[59].day), "2000-02-29");
    EXPECT_EQ(*s.days[59].flow, 55.996);
    // The last month, March 2023, is raw and has no values (status 0).
    EXPECT_EQ(s.days.back().level, 1);
    EXPECT_FALSE(s.days.back().flow);
    EXPECT_EQ(s.days.back().status, 0);
    EXPECT_EQ(raw, 2524u); // the days of the 83 raw months
}

TEST(Hidroweb, RealFileInsideAZipGivesTheSameSeries)
{
    const std::string bytes = readAll(fixture);
    if (bytes.empty())
        GTEST_SKIP() << "sem o arquivo " << fixture;
    const series::HidrowebResult text = series::readHidroweb(bytes);
    // The same text goes in once deflated and once stored, so both ways of holding an entry have
    // to give the same series. The readme placed first in the archive makes the reader pick the
    // flow file by something other than its position.
    for (const bool deflate : {true, false}) {
        const std::string zip
            = testzip::write({{"leiame.txt", "x", true}, {"vazoes_C_58110002.csv", bytes, deflate}});
        const series::HidrowebResult r = series::readHidroweb(zip);
        ASSERT_EQ(r.error, "") << deflate;
        ASSERT_EQ(r.series.days.size(), text.series.days.size());
        for (std::size_t i = 0; i < r.series.days.size(); ++i) {
            ASSERT_EQ(r.series.days[i].day, text.series.days[i].day);
            // Both sides are optional values, so this also holds days without a flow to being
            // empty in both series. The comparison is exact because the same decimal text is
            // parsed each time.
            ASSERT_EQ(r.series.days[i].flow, text.series.days[i].flow);
        }
    }
}

TEST(Hidroweb, CheckedLevelWinsForAMonthGivenTwice)
{
    // January comes raw first and checked second, February is raw only and March is checked only.
    // The two Januaries differ on day 1, 99,25 against 7,5, so the value kept shows which line
    // won.
    const std::string text = file({month("1", "01/01/2001", {{1, "99,25"}}), month("2", "01/01/2001", {{1, "7,5"}}),
                                   month("1", "01/02/2001"), month("2", "01/03/2001", {{2, ""}})});
    const series::HidrowebResult r = series::readHidroweb(text);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.series.monthsReplaced, 1u);
    // January's two lines give 31 days, not 62. February then starts at index 31 and March at
    // index 31 + 28 = 59.
    ASSERT_EQ(r.series.days.size(), 31u + 28 + 31);
    EXPECT_EQ(*r.series.days[0].flow, 7.5);
    EXPECT_EQ(r.series.days[0].level, 2);
    EXPECT_EQ(*r.series.days[1].flow, 2.5);
    EXPECT_EQ(r.series.days[31].level, 1);
    EXPECT_FALSE(r.series.days[31 + 28 + 1].flow); // 2 March: an empty field is a day without value

    // Only checked data: February, raw only, is left out; January is still read at level 2.
    const series::HidrowebResult checked = series::readHidroweb(text, {.checkedOnly = true});
    ASSERT_EQ(checked.error, "");
    // January's raw line is not counted here, since its month is still present at level 2. The
    // count is of months missing from the result.
    EXPECT_EQ(checked.series.monthsLeftOut, 1u);
    ASSERT_EQ(checked.series.days.size(), 31u + 31);
    EXPECT_EQ(*checked.series.days[0].flow, 7.5);
    EXPECT_EQ(series::isoDate(checked.series.days[31].day), "2001-03-01");
}

TEST(Hidroweb, DaysPastTheMonthsLengthAreIgnored)
{
    // February 2001 has 28 days: fields 29 to 31 are not read, whatever they hold.
    const series::HidrowebResult r
        = series::readHidroweb(file({month("2", "01/02/2001", {{29, "x"}, {30, "-4"}, {31, "1,2,3"}}, "12345678",
                                           {{29, "?"}})}));
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.series.days.size(), 28u);
    EXPECT_EQ(*r.series.days.back().flow, 28.5);
    // A leap February has its 29th day.
    EXPECT_EQ(series::readHidroweb(file({month("2", "01/02/2004")})).series.days.size(), 29u);
}

TEST(Hidroweb, LineEndsAndTheTrailingSeparatorAreOptional)
{
    std::string text = file({month("2", "01/01/2001")});
    std::string lf;
    // Dropping each CR leaves bare LF line ends, so the reader cannot depend on the pair.
    for (const char c : text)
        if (c != '\r')
            lf += c;
    // The order matters: the line feed is the last character and has to go before the separator
    // becomes the last one. What remains ends in the status of day 31, giving exactly 78 fields.
    lf.pop_back();       // no line end after the last line
    lf.erase(lf.size() - 1); // nor the trailing separator
    const series::HidrowebResult r = series::readHidroweb(lf);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.series.days.size(), 31u);
}

struct Refusal {
    std::string name;
    std::string bytes;
    std::string message; ///< the start of the refusal, naming line and column
};

// The parameter carries the whole file as bytes, so text files and zip archives go through the
// same readHidroweb call and the same checks.
class HidrowebRefusals : public testing::TestWithParam<Refusal> {};

TEST_P(HidrowebRefusals, NameTheLineAndColumnAndImportNothing)
{
    const series::HidrowebResult r = series::readHidroweb(GetParam().bytes);
    // Only the start of the message is compared, which leaves its ending free to change. The full
    // text is printed on failure. substr accepts a length beyond the end, so a shorter or empty
    // error fails the comparison without throwing.
    EXPECT_EQ(r.error.substr(0, GetParam().message.size()), GetParam().message) << r.error;
    EXPECT_TRUE(r.series.days.empty());
    EXPECT_TRUE(r.series.code.empty());
}

// Swaps the first occurrence of a text in the title line. The text has to occur there, because
// replace throws std::out_of_range when find gives npos.
std::string headerWith(const std::string& from, const std::string& to)
{
    std::string h = titles();
    h.replace(h.find(from), from.size(), to);
    return h;
}

const std::string good = month("2", "01/01/2001");

// Columns follow from titles(): day 28 has its flow in 16 + 28 = 44 and day 3 its status in 47 + 3
// = 50. The shortened line in campos_a_menos is cut where the first run of three ones begins,
// after the flow of day 31, which leaves 47 fields. The status byte \xe9 is expected back as a
// UTF-8 é, so messages are not in the file's encoding. Inside a zip the message is prefixed by the
// entry's name, and the line is still counted within that entry.
INSTANTIATE_TEST_SUITE_P(
    Files, HidrowebRefusals,
    testing::Values(
        Refusal{"sem_titulos", "Sistema de Informa\xe7\xf5" "es\r\nnada\r\n",
                "o arquivo não tem a linha de títulos que começa com \"EstacaoCodigo;\""},
        Refusal{"titulos_de_cotas", file({good}, headerWith("Vazao05;", "Cota05;")),
                "linha 4, coluna 21 (Vazao05): a linha de títulos não é a do arquivo de vazões"},
        Refusal{"titulos_a_menos", file({good}, titles().substr(0, titles().find(";Vazao31Status"))),
                "linha 4, coluna 78 (Vazao31Status): a linha de títulos"},
        Refusal{"campos_a_menos", file({good, good.substr(0, good.find(";1;1;1"))}), "linha 6: a linha tem"},
        Refusal{"data_que_nao_e_data", file({month("2", "2001-01-01")}),
                "linha 5, coluna 3 (Data): \"2001-01-01\" não é uma data"},
        Refusal{"data_impossivel", file({month("2", "01/13/2001")}), "linha 5, coluna 3 (Data)"},
        Refusal{"dia_que_nao_e_o_primeiro", file({good, month("2", "15/02/2001")}),
                "linha 6, coluna 3 (Data): \"15/02/2001\" não é o primeiro dia de um mês"},
        Refusal{"mes_duas_vezes_no_mesmo_nivel", file({good, month("1", "01/01/2001"), month("2", "01/01/2001")}),
                "linha 7, coluna 3 (Data): o mês \"01/01/2001\" no nível 2 já apareceu na linha 5"},
        Refusal{"vazao_que_nao_e_numero", file({good, month("2", "01/02/2001", {{5, "12,3a"}})}),
                "linha 6, coluna 21 (Vazao05): \"12,3a\" não é um número"},
        Refusal{"vazao_com_ponto_decimal", file({month("2", "01/02/2001", {{1, "12.5"}})}),
                "linha 5, coluna 17 (Vazao01)"},
        Refusal{"vazao_negativa", file({month("2", "01/02/2001", {{31 - 3, "-1,5"}})}),
                "linha 5, coluna 44 (Vazao28): \"-1,5\" é uma vazão negativa"},
        Refusal{"nivel_3", file({month("3", "01/02/2001")}), "linha 5, coluna 2 (NivelConsistencia)"},
        Refusal{"dois_postos", file({good, month("2", "01/02/2001", {}, "87654321")}),
                "linha 6, coluna 1 (EstacaoCodigo): o código \"87654321\" difere"},
        Refusal{"situacao_que_nao_e_numero",
                file({month("2", "01/02/2001", {}, "12345678", {{3, "r\xe9"}})}),
                "linha 5, coluna 50 (Vazao03Status): \"ré\" não é um código de situação"},
        Refusal{"sem_meses", file({}), "o arquivo não tem nenhum mês de vazões"},
        Refusal{"zip_sem_vazoes", testzip::write({{"cotas_C_12345678.csv", file({good})}}),
                "o arquivo zip não tem um arquivo de vazões"},
        Refusal{"zip_com_dois_postos",
                testzip::write({{"vazoes_C_1.csv", file({good})}, {"vazoes_C_2.csv", file({good})}}),
                "o arquivo zip tem mais de um arquivo de vazões"},
        Refusal{"zip_com_arquivo_recusado",
                testzip::write({{"vazoes_C_12345678.csv", file({month("2", "01/02/2001", {{5, "x"}})})}}),
                "vazoes_C_12345678.csv, linha 5, coluna 21 (Vazao05)"},
        Refusal{"zip_cortado", testzip::write({{"vazoes_C_1.csv", file({good})}}).substr(0, 200),
                "o arquivo zip está incompleto ou danificado"}),
    [](const testing::TestParamInfo<Refusal>& row) { return row.param.name; });

// The archive's own numbers are untrusted: each is checked before it is used.
struct ZipDamage {
    // Also the suffix of the generated test name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    std::string name;
    std::size_t offset; ///< from the start (central directory fields: see below)
    std::string bytes;
    std::string message;
};

// Each case overwrites a few bytes of an otherwise valid archive, so the refusal can be traced to
// that one field.
class ZipDamages : public testing::TestWithParam<ZipDamage> {};

TEST_P(ZipDamages, AreRefusedWithoutReadingPastTheFile)
{
    // One entry with a 21-character name: the positions worked out below hold for this archive
    // only, and a second entry or another name length would move them.
    const std::string text = file({good});
    std::string zip = testzip::write({{"vazoes_C_12345678.csv", text}});
    // Layout: local header (30 + 21 name), data, central directory (46 + 21), end record (22).
    const std::size_t end = zip.size() - 22;
    const std::size_t central = end - 46 - 21;
    const ZipDamage& d = GetParam();
    // The large bases select the structure: 1000000 + 16 is byte 16 of the central directory,
    // 500000 + 8 is byte 8 of the end record, and a small number counts from the start of the
    // file. The larger base is tested first because it also passes the second comparison.
    const std::size_t at = d.offset >= 1000000 ? central + (d.offset - 1000000)
        : d.offset >= 500000                   ? end + (d.offset - 500000)
                                               : d.offset;
    // As many bytes are replaced as are written, so the archive keeps its length and the other
    // offsets stay true.
    zip.replace(at, d.bytes.size(), d.bytes);
    const series::HidrowebResult r = series::readHidroweb(zip);
    EXPECT_NE(r.error.find(d.message), std::string::npos) << r.error;
    EXPECT_TRUE(r.series.days.empty());
}

// Numbers in a zip are little-endian, so \xe8\x03 is 1000. The explicit lengths are needed because
// many values contain zero bytes, where a plain literal would end. The size 0x03400000 is 52 MiB,
// chosen to pass the absolute limit and still be too much for so little compressed data. Data
// starts at 30 + 21 = 51, so offset 60 falls inside it. An offset of 0xffffffff is how the format
// points to a zip64 record.
INSTANTIATE_TEST_SUITE_P(
    Fields, ZipDamages,
    testing::Values(
        // Central directory (offset 1000000 + field): CRC-32 at 16, compressed size at 20,
        // size at 24, method at 10, flags at 8, local header offset at 42.
        ZipDamage{"crc_errado", 1000000 + 16, std::string("\x01\x02\x03\x04", 4), "CRC-32 não confere"},
        ZipDamage{"tamanho_acima_do_limite", 1000000 + 24, std::string("\x00\x00\x00\x7f", 4), "o limite é"},
        ZipDamage{"tamanho_maior_que_a_compressao_permite", 1000000 + 24, std::string("\x00\x00\x40\x03", 4),
                  "o tamanho declarado não cabe"},
        ZipDamage{"tamanho_menor_que_os_dados", 1000000 + 24, std::string("\x10\x00\x00\x00", 4),
                  "os dados compactados não conferem"},
        ZipDamage{"compactado_alem_do_fim", 1000000 + 20, std::string("\xff\xff\xff\x0f", 4), "danificada"},
        ZipDamage{"metodo_desconhecido", 1000000 + 10, std::string("\x0e\x00", 2), "método de compressão"},
        ZipDamage{"cifrado", 1000000 + 8, std::string("\x01\x00", 2), "cifrada"},
        ZipDamage{"cabecalho_local_fora", 1000000 + 42, std::string("\xf0\xff\xff\x00", 4), "danificada"},
        ZipDamage{"dados_corrompidos", 60, std::string("\xff\xff\xff\xff\xff\xff", 6), "danificada"},
        // End record (offset 500000 + field): entry count at 8 and 10, directory offset at 16.
        ZipDamage{"entradas_demais", 500000 + 8, std::string("\xe8\x03\xe8\x03", 4), "1000 entradas; o limite é 64"},
        ZipDamage{"diretorio_fora", 500000 + 16, std::string("\xff\xff\xff\x00", 4), "diretório central"},
        ZipDamage{"zip64", 500000 + 16, std::string("\xff\xff\xff\xff", 4), "zip64"}),
    [](const testing::TestParamInfo<ZipDamage>& row) { return row.param.name; });

} // namespace
