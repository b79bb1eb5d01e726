// SPDX-License-Identifier: GPL-3.0-or-later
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

/// Reads a number as a user types it, the way the locale writes numbers: an optional
/// sign, digits with the locale's group separator between thousands, at most one
/// decimal separator (the locale's), an optional exponent; surrounding spaces are
/// ignored and an empty text means "no value"; "-0" is 0. Under pt_BR "1.432" is 1432
/// and "1.234,5" is 1234.5; under a locale with a decimal point "1,234.5" is 1234.5.
/// A group separator out of place ("1.43" under pt_BR, "1,5" under a decimal-point
/// locale) is refused with a reason that says how to type decimals; so are several
/// decimal separators, words, infinities, NaN and numbers beyond a double's range.
NumberInput parseNumber(const QString& text, const QLocale& locale = QLocale());

/// A stored value as the grid shows it: numbers with the locale's decimal
/// separator and no group separators, anything else as its text.
QString formatValue(const QVariant& value, const QLocale& locale = QLocale());
/// The same, given the locale's decimal point (the grid asks for every cell it paints).
QString formatValue(const QVariant& value, QChar decimalPoint);

} // namespace store
