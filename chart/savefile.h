// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/wholefile.h"

#include <QByteArray>
#include <QString>

namespace chart {

/// Puts `bytes` at `path` whole through store::writeWholeFile, or leaves what was there as
/// it was. With Placing::Replace a link at `path` is followed to the file it names, as the
/// desktop's programs do, so the link itself stays. Returns an empty string or a message
/// for the user that names `path` and says why in Portuguese.
QString saveWhole(const QString& path, const QByteArray& bytes, store::Placing placing);

/// "Não foi possível gravar "<path>": <reason>." with the path in the system's own form.
QString cannotWrite(const QString& path, const QString& reason);

/// Why a file could not be written at `path`, in the user's words: what the folders show,
/// else the system's error number `error`, and only for an error without a Portuguese text
/// the system's own.
QString reasonFor(const QString& path, int error);

} // namespace chart
