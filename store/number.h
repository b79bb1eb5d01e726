#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

#include <optional>

namespace store {

/// The outcome of reading a number typed into a numeric cell.
struct NumberInput {
    bool ok = false;
    QVariant value;  ///< a double, or a null QVariant for an empty cell
    QString problem; ///< why the text was refused, in Portuguese
};

/// Reads a number as a user types it: an optional sign, digits, one decimal
/// separator (the locale's, or a dot), an optional exponent; surrounding spaces are
/// ignored and an empty text means "no value"; "-0" is 0. Group separators, several
/// separators, words, infinities, NaN and numbers beyond a double's range are refused.
NumberInput parseNumber(const QString& text, const QLocale& locale = QLocale());

/// A stored value as the grid shows it: numbers with the locale's decimal
/// separator and no group separators, anything else as its text.
QString formatValue(const QVariant& value, const QLocale& locale = QLocale());

} // namespace store
