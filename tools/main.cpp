// SPDX-License-Identifier: GPL-3.0-or-later
// quelvar-db: creates station databases for Quelvar, fills them from CSV files and writes them back out.

#include "store/accessfile.h"
#include "tools/estimate.h"
#ifndef _WIN32
#include "tools/pgcommands.h"
#endif
#include "tools/seriescommand.h"
#include "store/stationcsv.h"
#include "tools/transfer.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The CSV dialects and the station rows as CSV are the store's, shared with the program.
using namespace store::csv;

namespace {

// Given to fputs and not to printf, so the "5 %" in the text is not read as a format. It goes to
// standard output with code 0 when asked for, and to standard error with code 2 after a wrong use.
// The copiar lines are left out on Windows under the same condition as the command's branch in
// main.
constexpr const char* usage =
    "uso: quelvar-db create BANCO\n"
    "     quelvar-db import BANCO ARQUIVO.csv [--delimitador SEP] [--decimal SEP]\n"
    "     quelvar-db export BANCO [CONJUNTO] ARQUIVO.csv [--delimitador SEP]\n"
    "                       [--decimal SEP] [--sobrescrever]\n"
    "     quelvar-db estimar BANCO CONJUNTO AREA [--confianca 0.90]\n"
    "     quelvar-db diagnostico BANCO CONJUNTO\n"
    "     quelvar-db serie ARQUIVO [--inicio-ano MES] [--inicio-minimas MES]\n"
    "                      [--falhas PERCENTUAL] [--somente-consistidos]\n"
    "                      [--importar BANCO [--substituir]]\n"
    "     quelvar-db convert ORIGEM.mdb DESTINO.mdb\n"
#ifndef _WIN32
    "     quelvar-db copiar ORIGEM DESTINO\n"
#endif
    "     quelvar-db -h | --help\n"
    "     quelvar-db -v | --version\n"
    "\n"
    "  create  cria um banco de postos novo e vazio em BANCO (tabela \"quelvar\");\n"
    "          recusa-se a sobrescrever um arquivo que já existe.\n"
    "  import  importa os postos de um arquivo CSV (UTF-8, UTF-16 ou Windows-1252)\n"
    "          para um banco que já existe, todos ou nenhum. A primeira linha nomeia\n"
    "          as colunas nome, posto, rio, area, vazao, nesta ordem (maiúsculas e\n"
    "          acentos à vontade, ou os títulos das colunas da tabela). O separador\n"
    "          de campos (, ; ou tabulação) e o decimal (ponto ou vírgula, com o\n"
    "          outro como separador de milhares) são descobertos no arquivo, ou\n"
    "          dados por --delimitador e --decimal. Área vazia ou vazão vazia grava\n"
    "          nulo. Os nomes de conjunto são gravados em minúsculas e com os\n"
    "          acentos junto das letras.\n"
    "  export  grava os postos de um CONJUNTO, ou de todos, num arquivo CSV novo\n"
    "          (UTF-8) que a importação lê de volta sem mudar nada; por padrão com\n"
    "          vírgula entre os campos e ponto decimal. --sobrescrever substitui um\n"
    "          arquivo que já existe.\n"
    "  estimar  a vazão específica q (l/s.km²) e a vazão Q (m³/s) da curva\n"
    "          regional do CONJUNTO num local sem posto de AREA km² (ponto\n"
    "          decimal), com o intervalo de previsão a 0.90 ou à --confianca dada:\n"
    "          uma linha nome: valor por resultado, números com ponto decimal.\n"
    "  diagnostico  os postos da curva em CSV, do maior resíduo padronizado ao\n"
    "          menor, com alavancagem, distância de Cook e marca (discrepante,\n"
    "          influente).\n"
    "  serie   a análise da série diária de vazões de um posto no arquivo de\n"
    "          vazões do HidroWeb (o .zip baixado ou o vazoes_C_<código>.csv dentro\n"
    "          dele): máximos anuais do ano hidrológico (por padrão de outubro a\n"
    "          setembro, --inicio-ano), anos com mais de 5 % de dias sem dados\n"
    "          deixados de fora (--falhas), média, desvio e assimetria, as vazões de\n"
    "          2 a 10000 anos de Gumbel, exponencial, log-normal, Pearson III,\n"
    "          log-Pearson III e GEV com a distância de Kolmogorov-Smirnov, a\n"
    "          escolhida (Gumbel se a assimetria for menor que 1,5, senão a\n"
    "          exponencial), a Q7,10 (anos das mínimas de janeiro a dezembro,\n"
    "          --inicio-minimas), Q90, Q95 e a vazão média de longo termo: uma linha\n"
    "          nome: valor por resultado, números com ponto decimal. Um mês nos dois\n"
    "          níveis é lido no consistido; --somente-consistidos deixa de fora os\n"
    "          meses brutos. --importar grava também a série no BANCO; um posto que\n"
    "          já tem série só é substituído com --substituir.\n"
    "  convert converte o banco do Access do Quelvar antigo (ORIGEM) num banco\n"
    "          novo em DESTINO, com todas as linhas da tabela \"quelvar\"; ORIGEM\n"
    "          não é alterado e DESTINO não pode existir.\n"
#ifndef _WIN32
    "  copiar  copia todos os postos e todas as séries de ORIGEM para DESTINO, de\n"
    "          um arquivo para um servidor ou de um servidor para um arquivo, numa\n"
    "          só transação; DESTINO precisa estar vazio (um arquivo que não existe\n"
    "          é criado).\n"
    "\n"
    "  BANCO, ORIGEM e DESTINO são um arquivo ou um servidor PostgreSQL dado por\n"
    "  um endereço postgresql://usuário@servidor:porta/banco, em todos os\n"
    "  comandos. A senha vem de ~/.pgpass ou de PGPASSWORD e nunca é mostrada;\n"
    "  a conexão usa TLS quando o servidor o oferece (sslmode=require ou\n"
    "  verify-full no endereço o exigem).\n"
#endif
    "  -h, --help     mostra este uso e termina.\n"
    "  -v, --version  mostra a versão e termina.\n"
    "\n"
    "  SEP de --delimitador: , ; ou tab   SEP de --decimal: . ou ,\n"
    "\n"
    "Códigos de saída: 0 sucesso, 1 erro, 2 uso incorreto.\n";

// Returns the exit code so that a branch of main can end with return fail(…) in one statement.
int fail(const std::string& message)
{
    std::fprintf(stderr, "quelvar-db: %s\n", message.c_str());
    return 1;
}

} // namespace

// Tries the commands from top to bottom; a command done returns its exit code, and what matches
// none reaches the usage at the end with code 2. So "create" without BANCO has argc 2, fails both
// create tests and ends there. The branches for servers stand before the one that creates a file,
// because that one does not look at what kind of name it gets. The engine's setting comes first,
// since SQLite refuses sqlite3_config once it is initialized.
int main(int argc, char** argv)
{
    // The tool counts no memory of the engine's: without the count, each allocation of a
    // large import takes no lock.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
#ifdef _WIN32
    // The CSV written to standard output keeps its own line ends (CR LF), not CR CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    // Without arguments this is empty and matches no command, so the usage is printed.
    const std::string_view command = argc > 1 ? argv[1] : "";
#ifndef _WIN32
    // Every command that reads or writes a database takes a server's URI too.
    tools::setServerCopier(tools::serverCopy);
    tools::setServerSeriesStore(tools::storeServerSeries);
#endif

    // The exact count makes "--help create" a wrong use, with the usage on standard error and code
    // 2.
    if (argc == 2 && (command == "-h" || command == "--help")) {
        std::fputs(usage, stdout);
        return 0;
    }

    if (argc == 2 && (command == "-v" || command == "--version")) {
        // The macro must be a string literal: the compiler joins it to the text before it, and
        // puts adds the line end.
        std::puts("quelvar-db " QUELVAR_VERSION);
        return 0;
    }

    if (command == "convert" && argc == 4) {
        std::vector<std::string> composed;
        // An empty error means success, the convention of the calls below too. The names in
        // composed are listed only after a success.
        const std::string error = store::access::convert(argv[2], argv[3], &composed);
        if (!error.empty())
            return fail(error);
        std::printf("Banco convertido: %s\n", argv[3]);
        if (!composed.empty()) {
            std::printf(composed.size() == 1 ? "%zu nome de conjunto gravado com os acentos junto das letras, como o "
                                               "programa o procura:\n"
                                             : "%zu nomes de conjunto gravados com os acentos junto das letras, como o "
                                               "programa os procura:\n",
                        composed.size());
            for (const std::string& name : composed)
                std::printf("  \"%s\"\n", name.c_str());
        }
        return 0;
    }

#ifndef _WIN32
    // Tested before the file's create, which would take the address for the name of a new file.
    if (command == "create" && argc == 3 && tools::isServerArgument(argv[2])) {
        const std::string error = tools::createServerDatabase(argv[2]);
        if (!error.empty())
            return fail(error);
        std::puts("Banco criado no servidor.");
        return 0;
    }

    // isServerArgument builds a string_view from argv[2], which is a null pointer when argc is 2,
    // so the count is tested first.
    if (command == "import" && argc > 2 && tools::isServerArgument(argv[2])) {
        // The two words before BANCO are dropped: for "quelvar-db import URI a.csv" argc 4 becomes
        // 2 and the first word is the URI. No code back means a wrong use, answered here because
        // going on would reach runImport with the address.
        if (const std::optional<int> code = tools::runServerImport(argc - 2, argv + 2))
            return *code;
        std::fputs(usage, stderr);
        return 2;
    }

    if (command == "copiar" && argc == 4) {
        // Both counts are filled by copyDatabase and are 0 again after a failure.
        std::size_t rows = 0, series = 0;
        const std::string error = tools::copyDatabase(argv[2], argv[3], rows, series);
        if (!error.empty())
            return fail(error);
        std::printf("Banco copiado: %zu %s e %zu %s.\n", rows, rows == 1 ? "linha de postos" : "linhas de postos", series,
                    series == 1 ? "série" : "séries");
        return 0;
    }
#endif

    // Outside Windows a server's address has already returned above, so this name is a file's.
    if (command == "create" && argc == 3) {
        const std::string error = store::csv::createDatabase(argv[2]);
        if (!error.empty())
            return fail(error);
        std::printf("Banco criado: %s\n", argv[2]);
        return 0;
    }

    if (command == "import" || command == "export") {
        // Both take the words after the command. No code back means a wrong use: no later branch
        // matches import or export, so control falls to the usage at the end.
        const std::optional<int> code
            = command == "import" ? tools::runImport(argc - 2, argv + 2) : tools::runExport(argc - 2, argv + 2);
        if (code)
            return *code;
    }

    // These commands hand back their text and exit code to be written here, and are given the
    // whole argv, the command included.
    if (command == "estimar" || command == "diagnostico" || command == "serie") {
        const tools::CommandOutput result = command == "estimar" ? tools::estimateCommand(argc, argv)
            : command == "serie"                                 ? tools::seriesCommand(argc, argv)
                                                                 : tools::diagnosticCommand(argc, argv);
        std::fputs(result.out.c_str(), stdout);
        // Sent to a file, the table may meet a full disk only when flushed.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            // errno is saved before the strings are built, since an allocation may change it.
            const int error = errno;
            return fail("não foi possível escrever a saída: " + store::stationfile::systemReason(error));
        }
        // Puts the program's name before each line. For "a\nb" the first turn prints a and moves
        // start to 2; the second finds no line end, prints b and sets start to the size, 3. A line
        // end at the very end adds no empty line.
        for (std::size_t start = 0; start < result.err.size();) {
            const std::size_t end = result.err.find('\n', start);
            // Without a line end, end is npos and the huge count is cut by substr to what is left.
            std::fprintf(stderr, "quelvar-db: %s\n", result.err.substr(start, end - start).c_str());
            start = end == std::string::npos ? result.err.size() : end + 1;
        }
        // The messages above are printed whatever this code is, so a success may carry warnings.
        return result.exitCode;
    }

    std::fputs(usage, stderr);
    return 2;
}
