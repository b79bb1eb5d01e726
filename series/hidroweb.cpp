// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/hidroweb.h"

#include "series/zipreader.h"
#include "store/numbertext.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <utility>

#include <sys/stat.h>

namespace series {

namespace {

// Turns the portal's monthly flow file into one station's daily series, or into a refusal that
// says where the input broke the expected layout. A path is checked and read into memory, the
// bytes are unpacked if they are a zip archive, and the text then goes through the line parser.
// The parser first demands the exact title row, then files each month under its date and
// consistency level, and joins the months into days once the whole text has been accepted. Column
// positions are 0-based in the code and 1-based in messages.
constexpr std::size_t headerColumns = 78;
// The layout is 16 fixed columns, 31 flows and 31 statuses: the statuses start at 16 + 31 = 47 and
// the row ends at 47 + 31 = 78. The three constants must change together.
constexpr std::size_t firstFlow = 16;   // Vazao01, 0-based
constexpr std::size_t firstStatus = 47; // Vazao01Status, 0-based

// The array is built once, on the first call. The initializer fills the 16 fixed titles and the
// loop the other 62: d = 1 sets index 16 (Vazao01) and index 47 (Vazao01Status), d = 31 sets 46
// and 77.
const std::array<std::string, headerColumns>& expectedHeader()
{
    static const std::array<std::string, headerColumns> names = [] {
        std::array<std::string, headerColumns> n{"EstacaoCodigo", "NivelConsistencia", "Data", "Hora", "MediaDiaria",
                                                 "MetodoObtencaoVazoes", "Maxima", "Minima", "Media", "DiaMaxima",
                                                 "DiaMinima", "MaximaStatus", "MinimaStatus", "MediaStatus",
                                                 "MediaAnual", "MediaAnualStatus"};
        for (int d = 1; d <= 31; ++d) {
            const std::string dd = (d < 10 ? "0" : "") + std::to_string(d);
            n[firstFlow + std::size_t(d - 1)] = "Vazao" + dd;
            n[firstStatus + std::size_t(d - 1)] = "Vazao" + dd + "Status";
        }
        return n;
    }();
    return names;
}

// An empty line gives one empty field and "a;;b" gives three, so the count is the number of
// separators plus one. The fields are views into the caller's text and must not outlive it.
std::vector<std::string_view> splitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t end = line.find(';', start);
        fields.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    // The portal ends each month line with a separator: one empty field past the titles.
    if (fields.size() == headerColumns + 1 && fields.back().empty())
        fields.pop_back();
    return fields;
}

std::string where(std::size_t line, std::size_t column)
{
    std::string text = "linha " + std::to_string(line);
    if (column > 0)
        text += ", coluna " + std::to_string(column) + " (" + expectedHeader()[column - 1] + ")";
    return text + ": ";
}

bool allDigits(std::string_view s)
{
    // Empty text is refused here, so an empty station code fails this test too.
    if (s.empty())
        return false;
    for (const char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Does no checking: the caller must have made sure that both positions exist and hold digits.
int twoDigits(std::string_view s, std::size_t at)
{
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

/// "dd/mm/aaaa", with or without " 00:00:00" after it.
bool readDate(std::string_view s, int& day, int& month, int& year)
{
    // 19 characters are the 10 of the date and the 9 of the midnight suffix; another time of day
    // keeps its length and fails the next test.
    if (s.size() == 19 && s.substr(10) == " 00:00:00")
        s = s.substr(0, 10);
    if (s.size() != 10 || s[2] != '/' || s[5] != '/' || !allDigits(s.substr(0, 2)) || !allDigits(s.substr(3, 2))
        || !allDigits(s.substr(6, 4)))
        return false;
    day = twoDigits(s, 0);
    month = twoDigits(s, 3);
    year = twoDigits(s, 6) * 100 + twoDigits(s, 8);
    // The month is tested before daysInMonth is called with it. The outputs are already written
    // when this returns false, so callers use them only on true.
    return month >= 1 && month <= 12 && year >= 1 && day >= 1 && day <= daysInMonth(year, month);
}

// One accepted month row. The line number is kept so that a repeated month can be reported with
// the place where it first appeared.
struct MonthLine {
    std::size_t line = 0;
    std::vector<DailyFlow> days;
};

} // namespace

// Each byte becomes one code point, written as one to three UTF-8 bytes. For example 0xe9 (é)
// becomes c3 a9, and 0x80 is looked up as 0x20ac (€) and becomes e2 82 ac.
std::string windows1252ToUtf8(std::string_view text)
{
    // 0x80..0x9f of Windows-1252; 0 where the code page leaves the byte undefined.
    static constexpr char16_t high[32] = {0x20ac, 0,      0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
                                          0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017d, 0,
                                          0,      0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
                                          0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,      0x017e, 0x0178};
    std::string out;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        char16_t c = byte;
        // Outside 0x80..0x9f the byte value already is the code point. An undefined byte such as
        // 0x81 becomes the replacement character, so the output stays valid UTF-8.
        if (byte >= 0x80 && byte < 0xa0)
            c = high[byte - 0x80] ? high[byte - 0x80] : u'\ufffd';
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xc0 | (c >> 6));
            out += char(0x80 | (c & 0x3f));
        } else {
            out += char(0xe0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        }
    }
    return out;
}

// Works in two passes: the loop checks every row and files it by month, then the months are joined
// in date order. Nothing is added to the day list before the whole text has passed.
HidrowebResult readHidrowebText(std::string_view bytes, const HidrowebOptions& options)
{
    HidrowebResult result;
    // Each refusal inside the loop leaves through here, which clears the code and month counts
    // gathered so far, so that an error never comes with a partial series.
    const auto refuse = [&](std::size_t line, std::size_t column, const std::string& why) {
        result.error = where(line, column) + why;
        result.series = {};
        return result;
    };
    const auto quoted = [](std::string_view field) { return "\"" + windows1252ToUtf8(field) + "\""; };

    bool headerSeen = false;
    // Month key (year·12 + month − 1) → the month's line at level 1 and at level 2.
    std::map<long, std::array<std::unique_ptr<MonthLine>, 2>> months;
    std::size_t lineNumber = 0;
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find('\n', start);
        // A last line without a line feed still counts; start then moves past the end and the loop
        // stops.
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        // Counted before any line is skipped, so that messages give the position in the file, free
        // header and blank lines included.
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!headerSeen) {
            // substr shortens itself on lines under 14 characters, so short header lines simply
            // fail to match and are passed over.
            if (line.substr(0, 14) != "EstacaoCodigo;")
                continue;
            const std::vector<std::string_view> titles = splitFields(line);
            for (std::size_t c = 0; c < headerColumns; ++c)
                if (c >= titles.size() || titles[c] != expectedHeader()[c])
                    return refuse(lineNumber, c + 1,
                                  "a linha de títulos não é a do arquivo de vazões do HidroWeb (esperado \""
                                      + expectedHeader()[c] + "\", encontrado "
                                      + (c < titles.size() ? quoted(titles[c]) : std::string("o fim da linha"))
                                      + ")");
            if (titles.size() > headerColumns)
                return refuse(lineNumber, 0, "a linha de títulos tem colunas a mais depois de Vazao31Status");
            headerSeen = true;
            continue;
        }
        if (line.empty())
            continue;
        const std::vector<std::string_view> f = splitFields(line);
        if (f.size() != headerColumns)
            return refuse(lineNumber, 0,
                          "a linha tem " + std::to_string(f.size()) + " campos; são esperados "
                              + std::to_string(headerColumns));
        if (!allDigits(f[0]))
            return refuse(lineNumber, 1, quoted(f[0]) + " não é um código de estação");
        // The first data row sets the station code, and every later row must repeat it exactly.
        if (result.series.code.empty())
            result.series.code = std::string(f[0]);
        else if (f[0] != result.series.code)
            return refuse(lineNumber, 1,
                          "o código " + quoted(f[0]) + " difere do código " + result.series.code
                              + " das linhas anteriores; o arquivo deve ser de uma só estação");
        if (f[1] != "1" && f[1] != "2")
            return refuse(lineNumber, 2, quoted(f[1]) + " não é um nível de consistência (1 bruto, 2 consistido)");
        const int level = f[1][0] - '0';
        int day = 0, month = 0, year = 0;
        if (!readDate(f[2], day, month, year))
            return refuse(lineNumber, 3, quoted(f[2]) + " não é uma data dd/mm/aaaa");
        if (day != 1)
            return refuse(lineNumber, 3, quoted(f[2]) + " não é o primeiro dia de um mês");
        // Consecutive months get consecutive keys: December 1999 is 23999 and January 2000 is
        // 24000. The map therefore runs in date order, whatever the order of the rows.
        const long key = long(year) * 12 + (month - 1);
        // The lookup creates the month with two null slots, index 0 for level 1 and index 1 for
        // level 2. A slot that is already set means the same month and level came twice.
        std::unique_ptr<MonthLine>& slot = months[key][std::size_t(level - 1)];
        if (slot)
            return refuse(lineNumber, 3,
                          "o mês " + quoted(f[2]) + " no nível " + std::to_string(level) + " já apareceu na linha "
                              + std::to_string(slot->line));
        slot = std::make_unique<MonthLine>();
        slot->line = lineNumber;
        const int length = daysInMonth(year, month);
        // Columns past the month's length are not even parsed: in a 28-day February the contents
        // of Vazao29 to Vazao31 cannot cause a refusal.
        for (int d = 1; d <= length; ++d) {
            DailyFlow daily;
            daily.day = dayNumber(year, month, d);
            daily.level = level;
            // Day 5 is at index 16 + 4 = 20, and is reported as column 21.
            const std::size_t flowColumn = firstFlow + std::size_t(d - 1);
            const std::string_view flow = f[flowColumn];
            // An empty field leaves the flow unset, which keeps a day without a value apart from a
            // day with zero flow.
            if (!flow.empty()) {
                const store::NumberText n = store::readNumber(flow, ',', '\0');
                if (n.reading != store::NumberReading::Ok)
                    return refuse(lineNumber, flowColumn + 1, quoted(flow) + " não é um número (vírgula decimal)");
                if (n.value < 0)
                    return refuse(lineNumber, flowColumn + 1, quoted(flow) + " é uma vazão negativa");
                daily.flow = n.value == 0 ? 0.0 : n.value; // no "-0"
            }
            const std::size_t statusColumn = firstStatus + std::size_t(d - 1);
            const std::string_view status = f[statusColumn];
            if (!status.empty()) {
                // At most three digits, so std::stoi gets a value from 0 to 999 and cannot throw.
                if (!allDigits(status) || status.size() > 3)
                    return refuse(lineNumber, statusColumn + 1, quoted(status) + " não é um código de situação");
                daily.status = std::stoi(std::string(status));
            }
            slot->days.push_back(daily);
        }
        (level == 1 ? result.series.monthsRaw : result.series.monthsChecked) += 1;
    }
    if (!headerSeen) {
        result.error = "o arquivo não tem a linha de títulos que começa com \"EstacaoCodigo;\": não é um arquivo "
                       "de vazões do HidroWeb";
        return result;
    }
    // Each data row that reaches the map adds a month, so an empty map means that only blank
    // lines, or none, followed the titles.
    if (months.empty()) {
        result.error = "o arquivo não tem nenhum mês de vazões depois da linha de títulos";
        result.series = {};
        return result;
    }
    for (auto& [key, levels] : months) {
        // Level 2 wins when both are present, and the whole month comes from one level: days
        // missing at level 2 are not filled in from level 1.
        const std::unique_ptr<MonthLine>& chosen = levels[1] ? levels[1] : levels[0];
        if (levels[0] && levels[1])
            ++result.series.monthsReplaced;
        // With this option a file holding only level-1 months ends with a code, no days and no
        // error; monthsLeftOut tells why.
        if (options.checkedOnly && !levels[1]) {
            ++result.series.monthsLeftOut;
            continue;
        }
        result.series.days.insert(result.series.days.end(), chosen->days.begin(), chosen->days.end());
    }
    return result;
}

HidrowebResult readHidroweb(std::string_view bytes, const HidrowebOptions& options)
{
    // The choice rests on the content and not on a file name, so the same call takes either form
    // of the download.
    if (!ZipArchive::looksLikeZip(bytes))
        return readHidrowebText(bytes, options);
    HidrowebResult result;
    const ZipArchive zip(bytes);
    if (!zip.error().empty()) {
        result.error = zip.error();
        return result;
    }
    const ZipEntry* found = nullptr;
    for (const ZipEntry& e : zip.entries()) {
        // Folders inside the archive are ignored: the name is judged from its last slash on.
        const std::size_t slash = e.name.find_last_of('/');
        const std::string base = slash == std::string::npos ? e.name : e.name.substr(slash + 1);
        // The length test keeps base.size() - 4 from wrapping around. The comparison is
        // case-sensitive.
        const bool suffix = base.size() > 4
            && (base.compare(base.size() - 4, 4, ".csv") == 0 || base.compare(base.size() - 4, 4, ".txt") == 0);
        if (base.rfind("vazoes_C_", 0) != 0 || !suffix)
            continue;
        // A second match is refused, since choosing one would drop the other station unnoticed.
        if (found) {
            result.error = "o arquivo zip tem mais de um arquivo de vazões (\"" + windows1252ToUtf8(found->name)
                           + "\" e \"" + windows1252ToUtf8(e.name) + "\"); abra um posto por vez";
            return result;
        }
        found = &e;
    }
    if (!found) {
        result.error = "o arquivo zip não tem um arquivo de vazões vazoes_C_<código>.csv";
        return result;
    }
    std::string text;
    if (!zip.extract(*found, text, result.error))
        return result;
    result = readHidrowebText(text, options);
    // The entry's name goes in front of the parser's message, as in "vazoes_C_1.csv, linha 5,
    // coluna 3 (Data): …".
    if (!result.error.empty())
        result.error = windows1252ToUtf8(found->name) + ", " + result.error;
    return result;
}

HidrowebResult readHidrowebFile(const std::string& path, const HidrowebOptions& options)
{
    HidrowebResult result;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        result.error = errno == ENOENT ? "o arquivo \"" + path + "\" não existe"
                                       : "não foi possível abrir \"" + path + "\": " + std::strerror(errno);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.error = "\"" + path + "\" não é um arquivo";
        return result;
    }
    // Checked before the buffer is allocated, because the buffer takes the size that stat
    // reported.
    if (std::size_t(st.st_size) > maxFileSize) {
        result.error = "\"" + path + "\" tem mais de " + std::to_string(maxFileSize >> 20)
                       + " MiB; não é um arquivo de vazões do HidroWeb";
        return result;
    }
    // Binary mode keeps the bytes as they are, which zip data needs.
    std::ifstream in(path, std::ios::binary);
    std::string bytes(std::size_t(st.st_size), '\0');
    // A file that became shorter since stat gives a short read, which sets the stream's fail state
    // and is refused here.
    if (!in || !in.read(bytes.data(), std::streamsize(bytes.size()))) {
        result.error = "não foi possível ler \"" + path + "\"";
        return result;
    }
    return readHidroweb(bytes, options);
}

} // namespace series
