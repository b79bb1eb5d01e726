// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace app {

namespace {

// Qt's own options, read by the application object; they take a value unless flagged.
struct QtOption {
    const char* name;
    bool takesValue;
};
// The parser must know these names, or "-style" would be refused as unknown. The flag matters as
// much: were "style" marked as taking no value, the "fusion" of "-style fusion" would count as a
// positional argument and be opened as the database.
constexpr QtOption qtOptions[] = {
    {"platform", true}, {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"style", true},    {"stylesheet", true},         {"display", true},       {"geometry", true},
    {"qwindowgeometry", true}, {"qwindowtitle", true}, {"qwindowicon", true}, {"session", true},
    {"reverse", false}, {"widgetcount", false},       {"nograb", false},       {"dograb", false},
    {"sync", false},
};

} // namespace

// Uses parse(), which neither prints nor exits, so the caller acts on the result. The checks run
// in a fixed order: parse errors, help, version, then the number of files. So "--help --bogus" is
// an Error, "-v -h" gives Help, and "--help a.mdb b.mdb" gives Help although two files alone would
// be refused.
CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Qt's window options are single-dash words ("-style fusion").
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
                                  QStringLiteral("Mostra esta ajuda e termina."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Mostra a versão do programa e termina."));
    parser.addOption(help);
    parser.addOption(version);
    for (const QtOption& qt : qtOptions) {
        QCommandLineOption option(QString::fromLatin1(qt.name));
        // A non-empty value name is what makes QCommandLineOption expect a value; without it the
        // option is a plain switch.
        if (qt.takesValue)
            option.setValueName(QStringLiteral("valor"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    CommandLine result;
    if (!parser.parse(arguments)) {
        result.action = CommandLine::Error;
        const QStringList unknown = parser.unknownOptionNames();
        // A known option that lacks its value, such as a final "-style", fails the parse but
        // leaves this list empty.
        if (!unknown.isEmpty()) {
            const QString name = unknown.first();
            // The parser gives names without their dashes, so these are put back by length: "x" is
            // shown as "-x" and "bogus" as "--bogus", even when typed with one dash. Both texts go
            // in through one arg() call, so a "%1" inside the name is not replaced in turn.
            result.message = QStringLiteral("opção desconhecida: %1%2").arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name);
        } else {
            result.message = QStringLiteral("falta o valor de uma opção.");
        }
        return result;
    }
    if (parser.isSet(help)) {
        result.action = CommandLine::Help;
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Version;
        return result;
    }
    // Neither the program's own name nor the values of options are in this list. Whatever follows
    // "--" is, so a file whose name begins with a dash can still be given.
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        result.action = CommandLine::Error;
        result.message = QStringLiteral("indique um só arquivo de banco de dados.");
        return result;
    }
    // The name is passed on as typed, without checking that it exists. An empty database means
    // none was named, and the action stays Run.
    if (!files.isEmpty())
        result.database = files.first();
    return result;
}

// Written by hand rather than built from the parser: an option added to parseCommandLine appears
// here only when its line is added too.
QString helpText()
{
    return QStringLiteral(
        "uso: quelvar [ARQUIVO]\n"
        "\n"
        "Quelvar das Vazões Extremas: conjuntos de postos fluviométricos e o gráfico\n"
        "de vazão por área de drenagem.\n"
        "\n"
        "  ARQUIVO        o banco de dados a usar. Sem ele, o programa usa o\n"
        "                 quelvar.mdb da pasta do programa, quando ele não está\n"
        "                 instalado em /usr, /usr/local ou /opt e a pasta tem um ou\n"
        "                 pode ser gravada, ou senão o da pasta de dados do usuário\n"
        "                 (~/.local/share/Quelvar). Onde não houver banco, o programa\n"
        "                 pergunta antes de criar um vazio.\n"
        "  -h, --help     Mostra esta ajuda e termina.\n"
        "  -v, --version  Mostra a versão do programa e termina.\n"
        "\n"
        "Um banco do Access do Quelvar antigo é convertido para o formato novo\n"
        "quando o usuário aceita; o original fica guardado ao lado dele.\n"
        "Para criar, preencher ou converter bancos sem abrir o programa: quelvar-db --help.\n"
        "\n"
        "Códigos de saída: 0 sucesso, 1 erro, 2 uso incorreto.\n"
        "\n"
        "O guia do programa (F1 na janela): " QUELVAR_GUIDE "\n");
}

QString versionText()
{
    // QUELVAR_VERSION must be defined as a quoted string, because the compiler joins it to the
    // literals beside it.
    return QStringLiteral("Quelvar " QUELVAR_VERSION "\n");
}

} // namespace app
