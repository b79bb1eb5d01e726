// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <stdexcept>

namespace chart {

/// A failure of the chart export or of a call on the spreadsheet objects, with a
/// Portuguese message fit to show the user.
class ExportError : public std::runtime_error {
public:
    explicit ExportError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    /// The message as the user reads it.
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace chart
