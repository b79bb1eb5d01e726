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

QString reasonFor(int extended, const QString& engineText)
{
    const int code = extended & 0xff;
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
