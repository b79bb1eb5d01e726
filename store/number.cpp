#include "store/number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace store {

namespace {
/// For a number out of a double's range: whether it is out towards zero rather than
/// towards infinity, from the power of ten of its first significant digit. `ascii` is
/// an optional sign, digits with an optional '.', and an optional exponent after 'e'.
bool tooSmall(const std::string& ascii)
{
    const std::size_t e = ascii.find('e');
    const std::string mantissa = ascii.substr(0, e);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t lead = mantissa.find_first_of("123456789");
    if (lead == std::string::npos)
        return true; // all zeros, which from_chars never calls out of range
    const auto distance = [](std::size_t a, std::size_t b) { return static_cast<long long>(a) - static_cast<long long>(b); };
    const long long power = lead < point ? distance(point, lead) - 1 : -distance(lead, point);
    long long exponent = 0;
    if (e != std::string::npos) {
        std::size_t i = e + 1;
        const bool negative = i < ascii.size() && ascii[i] == '-';
        if (i < ascii.size() && (ascii[i] == '-' || ascii[i] == '+'))
            ++i;
        for (; i < ascii.size(); ++i)
            exponent = std::min(exponent * 10 + (ascii[i] - '0'), 1'000'000'000'000LL);
        if (negative)
            exponent = -exponent;
    }
    return power + exponent < 0;
}
} // namespace

NumberInput parseNumber(const QString& text, const QLocale& locale)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {true, QVariant(), {}};

    const QString decimal = locale.decimalPoint();
    QString group = locale.groupSeparator();
    if (group == decimal)
        group.clear();
    const auto misplaced = [&] {
        const QString how = decimal == QLatin1String(",") ? QStringLiteral("vírgula")
            : decimal == QLatin1String(".")               ? QStringLiteral("ponto")
                                                          : QStringLiteral("\"%1\"").arg(decimal);
        return NumberInput{false, {}, QStringLiteral("\"%1\" tem um separador de milhar fora do lugar; use %2 para os decimais")
                                          .arg(text, how)};
    };
    std::string ascii;
    ascii.reserve(t.size());
    bool digits = false, separator = false, exponent = false, exponentDigits = false;
    // Digits of the integer part since its last group separator, and whether it had one:
    // the first group has one to three digits, every later group exactly three.
    int run = 0;
    bool grouped = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        const bool inInteger = !separator && !exponent;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            (exponent ? exponentDigits : digits) = true;
            if (inInteger)
                ++run;
            ascii.push_back(char(c.unicode()));
        } else if ((c == QLatin1Char('+') || c == QLatin1Char('-'))
                   && (i == 0 || (exponent && (t.at(i - 1) == QLatin1Char('e') || t.at(i - 1) == QLatin1Char('E'))))) {
            ascii.push_back(char(c.unicode()));
        } else if (!group.isEmpty() && QString(c) == group) {
            if (!inInteger || run == 0 || run > 3 || (grouped && run != 3))
                return misplaced();
            grouped = true;
            run = 0;
        } else if (QString(c) == decimal && !separator && !exponent) {
            if (grouped && run != 3)
                return misplaced();
            separator = true;
            ascii.push_back('.');
        } else if ((c == QLatin1Char('e') || c == QLatin1Char('E')) && digits && !exponent) {
            if (inInteger && grouped && run != 3)
                return misplaced();
            exponent = true;
            ascii.push_back('e');
        } else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && !separator && !exponent) {
            // The other convention's decimal separator, where this locale has none of it.
            return misplaced();
        } else {
            return {false, {}, QStringLiteral("\"%1\" não é um número").arg(text)};
        }
    }
    if (!separator && !exponent && grouped && run != 3)
        return misplaced();
    if (!digits || (exponent && !exponentDigits))
        return {false, {}, QStringLiteral("\"%1\" não é um número").arg(text)};
    // from_chars ignores the C library's locale, which a pt_BR user's setlocale changes.
    double v = 0;
    const char* first = ascii.data() + (ascii.front() == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(first, ascii.data() + ascii.size(), v);
    if (ec == std::errc::result_out_of_range) {
        return {false, {}, tooSmall(ascii) ? QStringLiteral("\"%1\" é pequeno demais").arg(text)
                                           : QStringLiteral("\"%1\" é grande demais").arg(text)};
    }
    if (ec != std::errc() || end != ascii.data() + ascii.size())
        return {false, {}, QStringLiteral("\"%1\" não é um número").arg(text)};
    if (!std::isfinite(v))
        return {false, {}, QStringLiteral("\"%1\" é grande demais").arg(text)};
    if (v == 0)
        v = 0; // "-0" is zero; the file would not keep the sign either
    return {true, QVariant(v), {}};
}

QString formatValue(const QVariant& value, const QLocale& locale)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        // ASCII digits and '-', as parseNumber reads them back; only the decimal
        // separator is the locale's.
        QString text = QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        const QString decimal = locale.decimalPoint();
        if (decimal != QLatin1String("."))
            text.replace(QLatin1Char('.'), decimal);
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
