// quelvar-db: creates station databases for Quelvar and fills them from CSV files.

#include "store/accessfile.h"
#include "tools/stationdb.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr const char* usage =
    "uso: quelvar-db create BANCO\n"
    "     quelvar-db import BANCO ARQUIVO.csv\n"
    "     quelvar-db convert ORIGEM.mdb DESTINO.mdb\n"
    "     quelvar-db --version\n"
    "\n"
    "  create  cria um banco de postos novo e vazio em BANCO (tabela \"quelvar\");\n"
    "          recusa-se a sobrescrever um arquivo que já existe.\n"
    "  import  importa os postos de um arquivo CSV em UTF-8 para um banco que já\n"
    "          existe, todos ou nenhum. A primeira linha deve ser exatamente\n"
    "          nome,posto,rio,area,vazao\n"
    "          area (km²) e vazao (m³/s) usam ponto decimal; vazio grava nulo.\n"
    "  convert converte o banco do Access do Quelvar antigo (ORIGEM) num banco\n"
    "          novo em DESTINO, com todas as linhas da tabela \"quelvar\"; ORIGEM\n"
    "          não é alterado e DESTINO não pode existir.\n"
    "\n"
    "Códigos de saída: 0 sucesso, 1 erro, 2 uso incorreto.\n";

int fail(const std::string& message)
{
    std::fprintf(stderr, "quelvar-db: %s\n", message.c_str());
    return 1;
}

bool readFile(const char* path, std::string& content, std::string& error)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        content.append(buffer, got);
    const bool ok = !std::ferror(file);
    if (!ok)
        error = std::strerror(errno);
    std::fclose(file);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view command = argc > 1 ? argv[1] : "";

    if (argc == 2 && (command == "-h" || command == "--help")) {
        std::fputs(usage, stdout);
        return 0;
    }

    if (argc == 2 && command == "--version") {
        std::puts("quelvar-db " QUELVAR_VERSION);
        return 0;
    }

    if (command == "convert" && argc == 4) {
        const std::string error = store::access::convert(argv[2], argv[3]);
        if (!error.empty())
            return fail(error);
        std::printf("Banco convertido: %s\n", argv[3]);
        return 0;
    }

    if (command == "create" && argc == 3) {
        const std::string error = tools::createDatabase(argv[2]);
        if (!error.empty())
            return fail(error);
        std::printf("Banco criado: %s\n", argv[2]);
        return 0;
    }

    if (command == "import" && argc == 4) {
        std::string csv, error;
        if (!readFile(argv[3], csv, error))
            return fail("não foi possível ler o arquivo CSV \"" + std::string(argv[3]) + "\": " + error);
        const tools::ImportResult result = tools::importStations(argv[2], csv);
        if (!result.error.empty())
            return fail(result.error);
        for (const std::string& warning : result.warnings)
            std::fprintf(stderr, "quelvar-db: aviso: %s\n", warning.c_str());
        std::printf(result.imported == 1 ? "%zu linha importada.\n" : "%zu linhas importadas.\n", result.imported);
        return 0;
    }

    std::fputs(usage, stderr);
    return 2;
}
