#include "store/number.h"

#include <cmath>
#include <charconv>
#include <string>

namespace store {

NumberInput parseNumber(const QString& text, const QLocale& locale)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {true, QVariant(), {}};

    const QString decimal = locale.decimalPoint();
    std::string ascii;
    ascii.reserve(t.size());
    bool digits = false, separator = false, exponent = false, exponentDigits = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            (exponent ? exponentDigits : digits) = true;
            ascii.push_back(char(c.unicode()));
        } else if ((c == QLatin1Char('+') || c == QLatin1Char('-'))
                   && (i == 0 || (exponent && (t.at(i - 1) == QLatin1Char('e') || t.at(i - 1) == QLatin1Char('E'))))) {
            ascii.push_back(char(c.unicode()));
        } else if ((c == QLatin1Char('.') || QString(c) == decimal) && !separator && !exponent) {
            separator = true;
            ascii.push_back('.');
        } else if ((c == QLatin1Char('e') || c == QLatin1Char('E')) && digits && !exponent) {
            exponent = true;
            ascii.push_back('e');
        } else {
            return {false, {}, QStringLiteral("\"%1\" não é um número").arg(text)};
        }
    }
    if (!digits || (exponent && !exponentDigits))
        return {false, {}, QStringLiteral("\"%1\" não é um número").arg(text)};
    // from_chars ignores the C library's locale, which a pt_BR user's setlocale changes.
    double v = 0;
    const char* first = ascii.data() + (ascii.front() == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(first, ascii.data() + ascii.size(), v);
    if (ec == std::errc::result_out_of_range)
        return {false, {}, QStringLiteral("\"%1\" é grande demais").arg(text)};
    if (ec != std::errc() || end != ascii.data() + ascii.size())
        return {false, {}, QStringLiteral("\"%1\" não é um número").arg(text)};
    if (!std::isfinite(v))
        return {false, {}, QStringLiteral("\"%1\" é grande demais").arg(text)};
    return {true, QVariant(v), {}};
}

QString formatValue(const QVariant& value, const QLocale& locale)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        QLocale l = locale;
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l.toString(value.toDouble(), 'g', QLocale::FloatingPointShortest);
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
