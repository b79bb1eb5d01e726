// SPDX-License-Identifier: GPL-3.0-or-later
// Writes an Access file holding a "quelvar" station table, for tests that start the
// program on a file of the old program:
//
//     jetfixture jet3|jet4 OUT.mdb < rows.tsv
//
// Each input line is one row, five fields separated by tabs: nome, posto, rio (texts,
// UTF-8), area (stored as Single) and vazao (stored as Double); \N is NULL.

#include "jetwriter.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

namespace {

std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> out;
    std::string::size_type start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return out;
        start = tab + 1;
    }
}

jet::Cell cell(const std::string& field, bool number)
{
    if (field == "\\N")
        return {};
    if (number)
        return std::stod(field);
    return field;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string version = argc == 3 ? argv[1] : "";
    if (version != "jet3" && version != "jet4") {
        std::fputs("uso: jetfixture jet3|jet4 SAIDA.mdb < linhas.tsv\n", stderr);
        return 2;
    }
    try {
        jet::TableSpec table{"quelvar",
                             {{"nome", jet::Text, 50}, {"posto", jet::Text, 50}, {"rio", jet::Text, 50},
                              {"area", jet::Single}, {"vazao", jet::Double}},
                             {}};
        std::string line;
        int number = 0;
        while (std::getline(std::cin, line)) {
            ++number;
            const std::vector<std::string> f = fields(line);
            if (f.size() != 5) {
                std::fprintf(stderr, "jetfixture: linha %d: %zu campos, e não 5\n", number, f.size());
                return 1;
            }
            table.rows.push_back({cell(f[0], false), cell(f[1], false), cell(f[2], false), cell(f[3], true),
                                  cell(f[4], true)});
        }
        jet::writeFile(argv[2], version == "jet3" ? jet::Version::Jet3 : jet::Version::Jet4, {table});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "jetfixture: %s\n", e.what());
        return 1;
    }
    return 0;
}
