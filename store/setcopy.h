// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rows of a set in hand copied to a private station file and back: the CSV commands of
// a database that is no file work through such a file, so that a server's set is exported
// and imported with the very words and bytes of a file.

#include <QVariantMap>
#include <QVector>

#include <string>

namespace store {

class DataSource;

/// Writes every row of the set `source` has selected, read now from its database in their
/// order by id, into a new station file at `path` (never replacing one). An error message
/// in Portuguese, empty on success. Throws DataError when the rows cannot be read.
std::string copySetToFile(DataSource& source, const std::string& path);

/// The rows of the station file at `path` in the order they were stored, each as
/// DataSource::writeBatch() takes a new row (NULL an invalid value). An error message in
/// Portuguese, empty on success.
std::string readFileRows(const std::string& path, QVector<QVariantMap>& rows);

} // namespace store
