// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVariant>

#include <stdexcept>

namespace store {

/// A database failure, with a Portuguese message fit to show the user.
class DataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit DataError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    /// The message as text.
    QString message() const { return QString::fromUtf8(what()); }
};

/// The current-record view of a selected station set, as the chart export walks it.
/// An empty selection has bof() and eof() both true; a non-empty one starts on its
/// first record with bof() false.
class Recordset {
public:
    virtual ~Recordset() = default;

    /// Number of records in the selection.
    virtual int recordCount() const = 0;
    /// True when positioned before the first record (always true for an empty selection).
    virtual bool bof() const = 0;
    /// True when positioned past the last record.
    virtual bool eof() const = 0;
    virtual void moveFirst() = 0;
    virtual void moveNext() = 0;
    /// Value of a column of the current record as the database holds it (a null
    /// QVariant for NULL). Throws DataError when there is no current record or no
    /// such column.
    virtual QVariant field(const QString& name) const = 0;
};

} // namespace store
