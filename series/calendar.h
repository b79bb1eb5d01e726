// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace series {

/// A day of the proleptic Gregorian calendar, counted from 1 January 1970.
using Day = long;

/// The day number of year-month-day (month 1..12, day 1..31; no range check).
Day dayNumber(int year, int month, int day);

struct CivilDate {
    int year = 1970;
    int month = 1;
    int day = 1;
};

/// The calendar date of a day number.
CivilDate civilDate(Day day);

/// 28 to 31.
int daysInMonth(int year, int month);

/// "aaaa-mm-dd", as the database keeps dates.
std::string isoDate(Day day);

/// "dd/mm/aaaa", as the portal and the messages write dates.
std::string brazilianDate(Day day);

} // namespace series
