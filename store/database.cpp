// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/database.h"

#include <QDir>
#include <QUrl>

namespace store {

QString databasePath(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("quelvar.mdb"));
}

QString readWriteUri(const QString& path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    // Keep '/' as the separator; encode everything else SQLite's URI parser treats specially.
    const QByteArray encoded = absolute.toUtf8().toPercentEncoding("/-._~");
    return QStringLiteral("file:") + QString::fromLatin1(encoded) + QStringLiteral("?mode=rw");
}

namespace {
/// What follows "...: " in the engine's text of a constraint failure: the rule or the columns.
QString detailOf(const QString& engineText)
{
    const qsizetype colon = engineText.indexOf(QLatin1String(": "));
    return colon < 0 ? QString() : engineText.mid(colon + 2);
}
} // namespace

QString reasonFor(int extended, const QString& engineText)
{
    const int code = extended & 0xff;
    if (code == 19) { // SQLITE_CONSTRAINT: a rule the file itself sets on its rows
        const QString detail = detailOf(engineText);
        switch (extended) {
        case 275: // SQLITE_CONSTRAINT_CHECK
            return QStringLiteral("o arquivo tem uma regra (CHECK) que recusa estes valores: %1").arg(detail);
        case 1555: // SQLITE_CONSTRAINT_PRIMARYKEY
        case 2067: // SQLITE_CONSTRAINT_UNIQUE
            return QStringLiteral("o arquivo não aceita valores repetidos em %1, e outra linha já tem estes").arg(detail);
        case 1299: // SQLITE_CONSTRAINT_NOTNULL
            return QStringLiteral("o arquivo não aceita %1 vazio").arg(detail);
        case 1811: // SQLITE_CONSTRAINT_TRIGGER
            return QStringLiteral("um gatilho (trigger) do arquivo recusou a gravação: %1").arg(engineText);
        default:
            return QStringLiteral("uma regra do arquivo recusou estes valores");
        }
    }
    if (extended == 1032) // SQLITE_READONLY_DBMOVED
        return QStringLiteral("o arquivo foi movido ou substituído depois de aberto; feche o Quelvar e abra-o de novo");
    {
        switch (code) {
        case 5: // SQLITE_BUSY
        case 6: // SQLITE_LOCKED
            return QStringLiteral("o arquivo está bloqueado por outro programa; tente de novo em instantes");
        case 8: // SQLITE_READONLY
            return QStringLiteral("o arquivo ou a sua pasta está protegido contra gravação");
        case 10: // SQLITE_IOERR
            return QStringLiteral("erro de leitura ou gravação no disco");
        case 11: // SQLITE_CORRUPT
            return QStringLiteral("o arquivo está danificado");
        case 13: // SQLITE_FULL
            return QStringLiteral("o disco está cheio");
        case 14: // SQLITE_CANTOPEN
            return QStringLiteral("o arquivo não existe ou não pode ser aberto");
        case 18: // SQLITE_TOOBIG: a value past the connection's length limit
            return QStringLiteral("um dos valores é longo demais para o banco de dados");
        case 26: // SQLITE_NOTADB
            return QStringLiteral("o arquivo não é um banco de dados SQLite");
        case 1: // SQLITE_ERROR, which names a statement past the limit of values only by its text
            if (engineText == QLatin1String("too many SQL variables"))
                return QStringLiteral("a operação tem valores demais para o banco de dados de uma só vez");
            break;
        default:
            break;
        }
    }
    return engineText;
}

} // namespace store
