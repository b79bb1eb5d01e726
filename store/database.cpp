// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/database.h"

#include "store/stationfile.h"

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
    // The encoded text is pure ASCII, so Latin-1 loses nothing: "/dados/a b.mdb" becomes
    // "file:/dados/a%20b.mdb?mode=rw".
    return QStringLiteral("file:") + QString::fromLatin1(encoded) + QStringLiteral("?mode=rw");
}

QString reasonFor(int extended, const QString& engineText)
{
    // The connection's code says what the program needs; the system's error is not kept.
    return QString::fromStdString(stationfile::engineReason(extended, 0, engineText.toStdString()));
}

} // namespace store
