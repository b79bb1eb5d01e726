// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/number.h"

#include "store/numbertext.h"

#include <algorithm>
#include <string_view>

namespace store {

namespace {
/// A separator the reader compares one character at a time; one that takes several
/// UTF-16 units never matches, as before.
char16_t single(const QString& separator)
{
    return separator.size() == 1 ? separator.at(0).unicode() : char16_t(0);
}
} // namespace

// Trims the text, lets readNumber do the parsing with the locale's two separators, then turns its
// verdict into a value or a reason in Portuguese. The reasons quote the text as typed, spaces
// included.
NumberInput parseNumber(const QString& text, const QLocale& locale)
{
    const QString t = text.trimmed();
    // Clearing a cell is accepted: the result is ok with a null value, not 0.
    if (t.isEmpty())
        return {true, QVariant(), {}};

    const QString decimal = locale.decimalPoint();
    // The view borrows t's buffer without copying, so t must stay alive and unchanged during the
    // call.
    const NumberText read = readNumber(std::u16string_view(reinterpret_cast<const char16_t*>(t.utf16()), std::size_t(t.size())),
                                       single(decimal), single(locale.groupSeparator()));
    switch (read.reading) {
    case NumberReading::Ok:
        // "-0" is zero; the file would not keep the sign either.
        return {true, QVariant(read.value == 0 ? 0.0 : read.value), {}};
    case NumberReading::MisplacedGroup: {
        const QString how = decimal == QLatin1String(",") ? QStringLiteral("vírgula")
            : decimal == QLatin1String(".")               ? QStringLiteral("ponto")
                                                          : QStringLiteral("\"%1\"").arg(decimal);
        // Both arguments go in one call, so a "%2" inside the quoted text is not taken for a
        // placeholder.
        return {false, {}, QStringLiteral("\"%1\" tem um separador de milhar fora do lugar; use %2 para os decimais").arg(text, how)};
    }
    case NumberReading::TooLarge:
        return {false, {}, QStringLiteral("\"%1\" é grande demais").arg(text)};
    case NumberReading::TooSmall:
        return {false, {}, QStringLiteral("\"%1\" é pequeno demais").arg(text)};
    case NumberReading::NotANumber:
        break;
    }
    return {false, {}, QStringLiteral("\"%1\" não é um número").arg(text)};
}

QString formatValue(const QVariant& value, const QLocale& locale)
{
    const QString decimal = locale.decimalPoint();
    if (decimal.size() == 1)
        return formatValue(value, decimal.at(0));
    QString text = formatValue(value, QLatin1Char('.'));
    // Only floating-point text gets the longer separator; a dot inside a string or any other value
    // stays as it is.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        text.replace(QLatin1Char('.'), decimal);
    return text;
}

QString formatValue(const QVariant& value, QChar decimalPoint)
{
    // Tested before the type, since a null double would convert to 0 and show as a number instead
    // of an empty cell.
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        // ASCII digits and '-', as parseNumber reads them back; only the decimal
        // separator is the locale's.
        char digits[NumberTextRoom];
        const std::size_t size = writeNumber(value.toDouble(), '.', digits, sizeof digits);
        // The string starts uninitialized, so the loop has to fill all size characters: 1234.5
        // with a comma gives six, "1234,5".
        QString text(qsizetype(size), Qt::Uninitialized);
        QChar* out = text.data();
        for (std::size_t k = 0; k < size; ++k)
            out[k] = digits[k] == '.' ? decimalPoint : QChar(QLatin1Char(digits[k]));
        return text;
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    default:
        return value.toString();
    }
}

} // namespace store
