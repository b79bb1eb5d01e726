// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/importreport.h"

#include <algorithm>
#include <cstdio>

namespace tools {

using store::csv::Encoding;
using store::csv::ImportResult;
using store::csv::NameChange;

int fail(const std::string& message)
{
    // The message goes in as an argument, not as the format, so a % in a file's name prints as it
    // stands.
    std::fprintf(stderr, "quelvar-db: %s\n", message.c_str());
    return 1;
}

void warn(const std::string& message)
{
    std::fprintf(stderr, "quelvar-db: aviso: %s\n", message.c_str());
}

void warnReading(const ImportResult& result)
{
    // UTF-8 matches neither test, so a file read as UTF-8 gets no message.
    if (result.encoding == Encoding::Windows1252)
        warn("o arquivo não está em UTF-8; foi lido como Windows-1252");
    else if (result.encoding == Encoding::Utf16)
        warn("o arquivo está em UTF-16; foi lido como tal");
}

void reportImport(const ImportResult& result)
{
    // Warnings go to standard error, the counts and names below to standard output.
    for (const std::string& warning : result.warnings)
        warn(warning);
    // One row takes the singular; zero takes the plural, as in "0 linhas importadas".
    std::printf(result.imported == 1 ? "%zu linha importada.\n" : "%zu linhas importadas.\n", result.imported);
    if (result.loweredNames.empty())
        return;
    const std::size_t names = result.loweredNames.size();
    // One composed name is enough for the heading to mention accents; the lines below mark which
    // names they were.
    const bool composed = std::any_of(result.loweredNames.begin(), result.loweredNames.end(),
                                      [](const NameChange& change) { return change.composed; });
    // Names and rows are counted apart, so one set with 12 rows gives "1 nome" and, in brackets,
    // "12 linhas".
    std::printf("%zu %s em minúsculas%s, como o programa os procura (%zu %s):\n", names,
                names == 1 ? "nome de conjunto gravado" : "nomes de conjunto gravados",
                composed ? " e com os acentos junto das letras" : "", result.loweredRows,
                result.loweredRows == 1 ? "linha" : "linhas");
    constexpr std::size_t shown = 20;
    for (std::size_t i = 0; i < names && i < shown; ++i) {
        const NameChange& change = result.loweredNames[i];
        // Accents joined to their letters look the same on the screen: said in words.
        std::printf("  \"%s\" -> \"%s\"%s\n", change.found.c_str(), change.written.c_str(),
                    change.composed ? " (acentos que vinham separados das letras)" : "");
    }
    // With 23 names, 20 are listed and this line says 3 more.
    if (names > shown)
        std::printf("  e mais %zu\n", names - shown);
}

} // namespace tools
