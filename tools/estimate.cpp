// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/estimate.h"
#include "tools/localcopy.h"

#include "store/csv.h"
#include "store/csvnumber.h"
#include "store/stationcsv.h"

#include "chart/exporterror.h"
#include "chart/numberformat.h"
#include "chart/regional.h"
#include "chart/stations.h"
#include "store/setname.h"
#include "store/stationfile.h"

#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include <cerrno>
#include <sys/stat.h>

namespace tools {

// The CSV dialects and the station rows as CSV are the store's, shared with the program.
using namespace store::csv;

namespace {

namespace stationfile = store::stationfile;
using stationfile::systemReason;

// SQLite keeps its last error on the connection, so this has to run before another call on db
// replaces it.
std::string sqliteReason(sqlite3* db)
{
    return stationfile::engineReason(stationfile::failureOf(db));
}

struct Station {
    std::string posto, rio;
    chart::Point point; ///< area, specific discharge; NaN where missing
};

/// The set's stations, in the order the program reads them.
struct SetStations {
    std::vector<Station> stations;
    std::string error;
};

std::string text(sqlite3_stmt* st, int column)
{
    // The text call comes before the byte count: it may convert the value, and the count then
    // measures the converted UTF-8. A NULL column gives an empty string.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return p ? std::string(p, std::size_t(sqlite3_column_bytes(st, column))) : std::string();
}

// Keeps the type of the stored value, since SQLite may hold text where a number is expected and
// specificDischarge is the one to judge it. Blobs fall to the default and are read as text.
QVariant value(sqlite3_stmt* st, int column)
{
    switch (sqlite3_column_type(st, column)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(st, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, column));
    case SQLITE_NULL: return QVariant();
    default: return QVariant(QString::fromStdString(text(st, column)));
    }
}

std::string stationName(const Station& s, std::size_t k)
{
    return s.posto.empty() ? "posto " + std::to_string(k) : "posto " + std::to_string(k) + " (" + s.posto + ")";
}

// Appends the rows of one set name to result. No matching row still returns true with nothing
// added, which lets readSetFile try a second spelling; false means result.error is filled and the
// rows, if any, are incomplete.
bool readRows(sqlite3* db, const std::string& path, const std::string& set, SetStations& result)
{
    sqlite3_stmt* raw = nullptr;
    // The set name is bound as a parameter, never spliced into the text.
    if (sqlite3_prepare_v2(db, "SELECT posto, rio, area, vazao FROM quelvar WHERE nome = ? ORDER BY rowid", -1, &raw,
                           nullptr)
        != SQLITE_OK) {
        // A file without the station table, or with another one of that name.
        result.error = (sqlite3_errcode(db) == SQLITE_ERROR)
            ? "o banco \"" + path + "\" não contém a tabela \"quelvar\" com as colunas posto, rio, area e vazao"
            : "não foi possível ler o banco \"" + path + "\": " + sqliteReason(db);
        return false;
    }
    stationfile::Statement st(raw);
    // A name the engine refused would be NULL, and the set would read as empty.
    if (sqlite3_bind_text64(st.get(), 1, set.data(), set.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
        result.error = "não foi possível ler o banco \"" + path + "\": " + sqliteReason(db);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        Station s;
        s.posto = text(st.get(), 0);
        s.rio = text(st.get(), 1);
        const QVariant area = value(st.get(), 2);
        const QVariant flow = value(st.get(), 3);
        // The same specific discharge as the export's, with the same refusals.
        QVariant q;
        try {
            q = chart::specificDischarge(flow, area);
        } catch (const chart::ExportError& e) {
            // The failing row is not in the list yet, so size() + 1 is its own position: with 4
            // stations read, the message names posto 5.
            result.error = stationName(s, result.stations.size() + 1) + ": " + e.message().toStdString();
            return false;
        }
        const double nan = std::nan("");
        // A station with a missing value is kept with NaN instead of being dropped, so that fitSet
        // can count it among those left out of the curve.
        s.point = {area.isNull() ? nan : area.toDouble(), q.isNull() ? nan : q.toDouble()};
        result.stations.push_back(std::move(s));
    }
    // The loop also ends on a read error or a busy database; only SQLITE_DONE proves that all rows
    // came. Without this test a curve could be fitted to part of the set.
    if (rc != SQLITE_DONE) {
        result.error = "erro ao ler os postos: " + sqliteReason(db);
        return false;
    }
    return true;
}

// Checks the path, opens it, then looks for the set under the name given and, if that has no rows,
// under its lower-case form. Each step returns on failure with error filled.
SetStations readSetFile(const std::string& path, const std::string& set)
{
    SetStations result;
    // As the import says it: a missing file is named so, not left to SQLite's words.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        // Copied at once, since building the messages may allocate and change errno.
        const int error = errno;
        result.error = error == ENOENT ? "o banco \"" + path + "\" não existe"
                                       : "não foi possível abrir o banco \"" + path + "\": " + systemReason(error);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.error = "\"" + path + "\" não é um arquivo";
        return result;
    }
    // Read only, and never created: a missing file is an error, not a new empty database.
    stationfile::Failure failure;
    const stationfile::Handle db = stationfile::open(path, SQLITE_OPEN_READONLY, failure);
    if (!db) {
        result.error = "não foi possível abrir o banco \"" + path + "\": " + stationfile::engineReason(failure);
        return result;
    }
    sqlite3* raw = db.get();
    if (!readRows(raw, path, set, result))
        return result;
    // The program looks sets up by their lower-case name.
    const std::string lower = store::setName(QString::fromStdString(set)).toStdString();
    // The second query runs only when it can differ: "Sul" with no rows is tried as "sul", while
    // "sul" is not asked for twice. Rows under the exact spelling win, and the two sets are never
    // mixed.
    if (result.stations.empty() && lower != set && !readRows(raw, path, lower, result))
        return result;
    if (result.stations.empty())
        result.error = "o conjunto \"" + set + "\" não tem postos neste banco.";
    return result;
}

/// The set's stations from a file or a server, the server's rows read as a file holding them.
SetStations readSet(const std::string& name, const std::string& set)
{
    // Both spellings are asked for, because readSetFile may query either. db stays in scope until
    // the rows are read, as the path belongs to it.
    const LocalDatabase db = localDatabase(name, {set, store::setName(QString::fromStdString(set)).toStdString()});
    if (!db.error.empty())
        return {{}, db.error};
    SetStations result = readSetFile(db.path, set);
    result.error = db.told(std::move(result.error));
    return result;
}

/// Reads the set and fits its curve; on failure fills `output` and returns nothing.
std::optional<chart::RegionalCurve> fitSet(const SetStations& set, CommandOutput& output)
{
    // Comes before the fit, because a failed read may have left some stations in the list.
    if (!set.error.empty()) {
        output.exitCode = 1;
        output.err += set.error + "\n";
        return std::nullopt;
    }
    std::vector<chart::Point> points;
    for (const Station& s : set.stations)
        points.push_back(s.point);
    try {
        chart::RegionalCurve curve = chart::fitRegional(points);
        // Stations the curve did not use bring a warning and no failure: 12 read and 10 used
        // report 2 left out, with exitCode untouched.
        if (const std::size_t left = set.stations.size() - curve.used.size(); left > 0)
            output.err += "aviso: " + std::to_string(left)
                          + (left == 1 ? " posto sem área ou vazão acima de zero ficou fora da curva.\n"
                                       : " postos sem área ou vazão acima de zero ficaram fora da curva.\n");
        return curve;
    } catch (const chart::ExportError& e) {
        output.exitCode = 1;
        output.err += "a curva regional do conjunto não pode ser ajustada: " + e.message().toStdString() + "\n";
        return std::nullopt;
    }
}

/// The shortest text that reads back as the same double, with a dot.
std::string exactNumber(double value)
{
    return formatNumber(value, '.');
}

/// A number in a Portuguese message, as the program's windows write it: plain digits and
/// a decimal comma ("100000", "52,4"), unlike the machine-readable values.
std::string textNumber(double value)
{
    return chart::plainNumber(value).toStdString();
}

std::string optionalNumber(const std::optional<double>& v)
{
    return v ? exactNumber(*v) : std::string();
}

// Guards first and quotes second, so the apostrophe ends up inside the quotes: =A1,"x" is written
// as "'=A1,""x""". The separator is fixed to a comma, the one diagnosticCommand writes.
std::string csvField(const std::string& text)
{
    const std::string field = formulaGuarded(text); // read as text, never run as a formula
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Exit code 2 marks a mistake in the command line; failures in the data or the calculation give 1.
CommandOutput wrongUse(const std::string& message)
{
    return {2, {}, message + "\n"};
}

} // namespace

// Checks the arguments before touching the database, then fits the curve and estimates at the
// site. Results go to out, one "name: value" per line, and are written only after the estimate
// succeeded; warnings and errors go to err.
CommandOutput estimateCommand(int argc, const char* const* argv)
{
    std::vector<std::string> positional;
    double confidence = 0.90;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--confianca") {
            // An option with no value after it gives nullopt and is refused as a bad number is.
            // Given twice, the last one counts.
            const std::optional<double> c = i + 1 < argc ? parseNumber(argv[i + 1]) : std::nullopt;
            // Written as a negated range so that NaN, for which both comparisons are false, is
            // refused too; 0 and 1 are out as well.
            if (!c || !(*c > 0 && *c < 1))
                return wrongUse("--confianca pede um número entre 0 e 1 com ponto decimal, como 0.90.");
            confidence = *c;
            ++i;
        } else {
            // Other arguments keep their order, so the option may stand anywhere among them. An
            // unknown option lands here too and adds to the count checked below.
            positional.push_back(arg);
        }
    }
    if (positional.size() != 3)
        return wrongUse("uso: quelvar-db estimar BANCO CONJUNTO AREA [--confianca 0.90]");
    const std::optional<double> area = parseNumber(positional[2]);
    if (!area || !(*area > 0))
        return wrongUse("a área do local deve ser um número acima de zero, em km², com ponto decimal (\"" + positional[2]
                        + "\").");

    CommandOutput output;
    // A read error travels inside SetStations, and fitSet turns it into the exit code and message,
    // so an empty curve means output is ready to return.
    const std::optional<chart::RegionalCurve> curve = fitSet(readSet(positional[0], positional[1]), output);
    if (!curve)
        return output;
    chart::SiteEstimate site;
    try {
        site = chart::estimateAtSite(*curve, *area, confidence);
    } catch (const chart::ExportError& e) {
        output.exitCode = 1;
        output.err += "não há estimativa: " + e.message().toStdString() + "\n";
        return output;
    }
    const auto line = [&](const char* name, const std::string& value) {
        output.out += std::string(name) + ": " + value + "\n";
    };
    line("a", exactNumber(curve->fit.a));
    line("b", exactNumber(curve->fit.b));
    line("r2", exactNumber(curve->fit.rSquared));
    line("n", std::to_string(curve->n));
    line("s", optionalNumber(curve->s));
    line("area", exactNumber(site.area));
    line("confianca", exactNumber(site.confidence));
    line("q", exactNumber(site.q));
    line("q_inf", optionalNumber(site.qLow));
    line("q_sup", optionalNumber(site.qHigh));
    line("Q", exactNumber(site.Q));
    line("Q_inf", optionalNumber(site.QLow));
    line("Q_sup", optionalNumber(site.QHigh));
    line("extrapolacao", site.extrapolation ? "sim" : "nao");
    // The estimate still stands without an interval, so this warns and leaves exitCode alone.
    if (!curve->s)
        output.err += "aviso: com " + std::to_string(curve->n)
                      + " postos não há intervalo de previsão: são precisos ao menos 3.\n";
    if (site.extrapolation)
        output.err += "aviso: a área " + textNumber(site.area) + " km² está fora da faixa das áreas dos postos ("
                      + textNumber(curve->minArea) + " a " + textNumber(curve->maxArea) + " km²): é uma extrapolação.\n";
    return output;
}

CommandOutput diagnosticCommand(int argc, const char* const* argv)
{
    if (argc != 4)
        return wrongUse("uso: quelvar-db diagnostico BANCO CONJUNTO");
    CommandOutput output;
    const SetStations set = readSet(argv[2], argv[3]);
    const std::optional<chart::RegionalCurve> curve = fitSet(set, output);
    if (!curve)
        return output;
    // Stations with NaN are put in as well: d.index is used as an index into set.stations, so
    // dropping one here would put the wrong names on the rows after it.
    std::vector<chart::Point> points;
    for (const Station& s : set.stations)
        points.push_back(s.point);
    output.out = "posto,rio,area,q,residuo,alavancagem,cook,marca\n";
    for (const chart::StationDiagnostic& d : chart::diagnoseStations(*curve, points)) {
        const Station& s = set.stations[std::size_t(d.index)];
        // Numbers use a dot, so they need no quotes beside the comma separator; an absent value
        // leaves two commas together.
        output.out += csvField(s.posto) + ',' + csvField(s.rio) + ',' + exactNumber(d.area) + ',' + exactNumber(d.q)
                      + ',' + optionalNumber(d.studentized) + ',' + exactNumber(d.leverage) + ','
                      + optionalNumber(d.cook) + ',' + chart::diagnosticMark(d) + "\n";
    }
    return output;
}

} // namespace tools
