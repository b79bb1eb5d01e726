// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace store {

/// The station database's full path: the program's folder followed by "quelvar.mdb".
QString databasePath(const QString& programFolder);

/// A SQLite URI that opens an existing file read-write and never creates it.
/// Every byte that could change the meaning of the URI (spaces, '#', '?', '%') is
/// percent-encoded.
QString readWriteUri(const QString& path);

/// The reason of a database failure in words a user understands, from the engine's
/// extended result code; falls back to the engine's own text.
QString reasonFor(int extendedCode, const QString& engineText);

} // namespace store
