// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "series/calendar.h"

#include <QLocale>
#include <QString>

namespace serieswindow {

/// A number as the grid writes it in the user's locale: plain digits, the locale's
/// decimal separator, no group separators, rounded to `significant` digits (0: the
/// shortest text that reads back as the same value).
QString localNumber(double value, int significant = 5, const QLocale& locale = QLocale());

/// "dd/mm/aaaa".
QString dateText(series::Day day);

/// The month's name in Portuguese, 1 "janeiro" to 12 "dezembro".
QString monthName(int month);

} // namespace serieswindow
