// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/calendar.h"

#include <cstdio>

namespace series {

// Days from civil and back by whole 400-year eras of 146097 days, March-based years
// so that the leap day ends the year.
Day dayNumber(int year, int month, int day)
{
    const long y = long(year) - (month <= 2 ? 1 : 0);
    // C++ division truncates towards zero, so negative years are shifted to round down: y = −1
    // gives era −1, not 0, and yoe stays within 0..399.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long mp = (month + 9) % 12;
    const long doy = (153 * mp + 2) / 5 + day - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the count from 1 March of year 0 to 1 January 1970, which makes the latter day 0.
    return era * 146097 + doe - 719468;
}

CivilDate civilDate(Day day)
{
    const long z = day + 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // The leap days are taken out before dividing by 365; otherwise the era's last day, 146096,
    // would give year 400 instead of 399.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long d = doy - (153 * mp + 2) / 5 + 1;
    const long m = mp < 10 ? mp + 3 : mp - 9;
    const long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return {int(y), int(m), int(d)};
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month must be 1..12, as it indexes the table unchecked.
    return month == 2 && leap ? 29 : days[month - 1];
}

std::string isoDate(Day day)
{
    const CivilDate c = civilDate(day);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", c.year, c.month, c.day);
    return buffer;
}

std::string brazilianDate(Day day)
{
    const CivilDate c = civilDate(day);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d", c.day, c.month, c.year);
    return buffer;
}

} // namespace series
