// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/transfer.h"
#include "tools/importreport.h"
#include "tools/localcopy.h"

#include "store/setname.h"
#include "store/stationcsv.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The CSV dialects and the station rows as CSV are the store's, shared with the program.
using namespace store::csv;

namespace {

/// The words of a command line split into positional arguments and the options
/// --delimitador, --decimal (with their value, "--opção valor" or "--opção=valor") and
/// the flags allowed.
struct Arguments {
    std::vector<std::string> positional;
    // Empty when the option was not given: import hands the empty value on, export keeps the
    // CsvDialect default.
    std::optional<char> delimiter, decimal;
    bool replace = false;
};

// Words match exactly, case included, with or without the accent; anything else, an empty value
// too, gives nullopt.
std::optional<char> delimiterValue(std::string_view v)
{
    if (v == "," || v == "virgula" || v == "vírgula")
        return ',';
    if (v == ";" || v == "ponto-e-virgula" || v == "ponto-e-vírgula")
        return ';';
    // "\\t" is a backslash followed by the letter t, for shells that pass it on untranslated.
    if (v == "\t" || v == "\\t" || v == "tab" || v == "tabulacao" || v == "tabulação")
        return '\t';
    return std::nullopt;
}

std::optional<char> decimalValue(std::string_view v)
{
    if (v == "," || v == "virgula" || v == "vírgula")
        return ',';
    if (v == "." || v == "ponto")
        return '.';
    return std::nullopt;
}

// Starts at argv[0] because the caller has already dropped the program and command names. Prints
// its own message before returning nullopt; a repeated option keeps its last value.
std::optional<Arguments> parseArguments(int argc, char** argv, bool replaceAllowed)
{
    Arguments a;
    for (int i = 0; i < argc; ++i) {
        std::string_view word = argv[i];
        if (word == "--sobrescrever" && replaceAllowed) {
            a.replace = true;
            continue;
        }
        // A single dash does not make an option, so "-x.csv" is positional.
        if (!word.starts_with("--")) {
            a.positional.emplace_back(word);
            continue;
        }
        std::string_view name = word, value;
        // Only the first "=" splits: "--decimal=," gives the name "--decimal" and the value ",".
        if (const std::size_t eq = word.find('='); eq != std::string_view::npos) {
            name = word.substr(0, eq);
            value = word.substr(eq + 1);
        } else if (i + 1 < argc) {
            // Takes the next word whatever it looks like and steps past it, so it is not read
            // again as a positional.
            value = argv[++i];
        } else {
            std::fprintf(stderr, "quelvar-db: falta o valor de %s\n", argv[i]);
            return std::nullopt;
        }
        // The assignment is the test: a refused value leaves the optional empty and falls through
        // to the messages below.
        if (name == "--delimitador" && (a.delimiter = delimiterValue(value)))
            continue;
        if (name == "--decimal" && (a.decimal = decimalValue(value)))
            continue;
        if (name == "--delimitador" || name == "--decimal")
            std::fprintf(stderr, "quelvar-db: valor inválido para %.*s: \"%.*s\"\n", static_cast<int>(name.size()),
                         name.data(), static_cast<int>(value.size()), value.data());
        else
            std::fprintf(stderr, "quelvar-db: opção desconhecida: %.*s\n", static_cast<int>(name.size()), name.data());
        return std::nullopt;
    }
    return a;
}

std::string quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

} // namespace

std::optional<int> runImport(int argc, char** argv)
{
    const std::optional<Arguments> args = parseArguments(argc, argv, false);
    if (!args || args->positional.size() != 2)
        return std::nullopt;
    const std::string& database = args->positional[0];
    const std::string& file = args->positional[1];

    // The views parsed from argv are gone by now; positional holds its own copies.
    const ImportResult result = importStationsFromFile(database, file, ImportOptions{args->delimiter, args->decimal, {}});
    // Comes before the error check, so warnings are shown even when the import fails.
    warnReading(result);
    if (!result.error.empty())
        return fail(result.error + result.optionHint);
    reportImport(result);
    return 0;
}

std::optional<int> runExport(int argc, char** argv)
{
    const std::optional<Arguments> args = parseArguments(argc, argv, true);
    if (!args || args->positional.size() < 2 || args->positional.size() > 3)
        return std::nullopt;
    const std::string& database = args->positional.front();
    const std::string& file = args->positional.back();
    // With "a.db Rios s.csv" the set is "Rios"; with "a.db s.csv" it stays empty.
    std::optional<std::string> set;
    if (args->positional.size() == 3)
        set = args->positional[1];

    // Compares the files themselves, not the spelling of the paths. An output that does not exist
    // yet gives false through the error code instead of throwing.
    std::error_code ignored;
    if (std::filesystem::equivalent(database, file, ignored))
        return fail("o arquivo CSV " + quoted(file) + " é o próprio banco; nada foi alterado");

    CsvDialect dialect;
    if (args->delimiter)
        dialect.delimiter = *args->delimiter;
    if (args->decimal)
        dialect.decimal = *args->decimal;
    // A server's rows are read as a file holding the same rows: the same CSV, byte for byte.
    std::vector<std::string> sets;
    if (set)
        sets.push_back(store::setName(QString::fromStdString(*set)).toStdString());
    const LocalDatabase db = localDatabase(database, sets);
    if (!db.error.empty())
        return fail(db.error);
    const ExportResult result = exportStations(db.path, set, dialect);
    if (!result.error.empty())
        return fail(db.told(result.error));
    // Reached only once the whole CSV is in memory, so a failed export leaves an existing output
    // file untouched.
    if (const std::string error = writeFile(file, result.csv, args->replace); !error.empty())
        return fail(error);
    for (const std::string& warning : result.warnings)
        warn(warning);
    // Both formats take the same arguments in the same order; 0 uses the plural.
    std::printf(result.exported == 1 ? "%zu linha exportada para %s.\n" : "%zu linhas exportadas para %s.\n",
                result.exported, file.c_str());
    return 0;
}

} // namespace tools
