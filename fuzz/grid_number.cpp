// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes store::parseNumber, the grid's reading of a numeric cell, with the input as
// UTF-8 text, under a Brazilian and the C locale.
#include "check.h"
#include "store/number.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QLocale locales[] = {QLocale(QLocale::Portuguese, QLocale::Brazil), QLocale::c()};
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QLocale& locale : locales) {
        const store::NumberInput n = store::parseNumber(text, locale);
        if (!n.ok) {
            FUZZ_CHECK(!n.problem.isEmpty());
            continue;
        }
        FUZZ_CHECK(n.problem.isEmpty());
        if (n.value.isNull()) {
            FUZZ_CHECK(text.trimmed().isEmpty());
            continue;
        }
        const double v = n.value.toDouble();
        FUZZ_CHECK(std::isfinite(v));
        FUZZ_CHECK(v != 0 || !std::signbit(v)); // "-0" is plain zero
        // Group separators only mark thousands: each is followed by exactly three digits,
        // and without them the text reads as the same value.
        const QString group = locale.groupSeparator();
        const QString t = text.trimmed();
        for (qsizetype at = t.indexOf(group); at >= 0; at = t.indexOf(group, at + 1)) {
            qsizetype digits = 0;
            while (at + 1 + digits < t.size() && t.at(at + 1 + digits).isDigit() && t.at(at + 1 + digits).unicode() < 128)
                ++digits;
            FUZZ_CHECK(digits == 3);
        }
        const store::NumberInput ungrouped = store::parseNumber(QString(t).remove(group), locale);
        FUZZ_CHECK(ungrouped.ok && !ungrouped.value.isNull() && ungrouped.value.toDouble() == v);
        // What the grid shows for the value reads back as the very same value.
        const store::NumberInput again = store::parseNumber(store::formatValue(n.value, locale), locale);
        FUZZ_CHECK(again.ok && !again.value.isNull() && again.value.toDouble() == v);
    }
    return 0;
}
