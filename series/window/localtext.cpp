// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/window/localtext.h"

#include "store/numbertext.h"

#include <QStringList>

namespace serieswindow {

// Turns numbers, days and months into the text the window shows, keeping number and date
// formatting to the shared helpers of the store and the calendar and adding only the locale's
// decimal separator and the Portuguese month names.
QString localNumber(double value, int significant, const QLocale& locale)
{
    QString text = QString::fromStdString(store::writeNumber(value, '.', significant));
    const QString decimal = locale.decimalPoint();
    // The number is written with a point first, so 3.5 becomes "3,5" where the locale uses a
    // comma.
    if (decimal != QLatin1String("."))
        text.replace(QLatin1Char('.'), decimal);
    return text;
}

QString dateText(series::Day day)
{
    return QString::fromStdString(series::brazilianDate(day));
}

QString monthName(int month)
{
    static const QStringList names{QStringLiteral("janeiro"),  QStringLiteral("fevereiro"), QStringLiteral("março"),
                                   QStringLiteral("abril"),    QStringLiteral("maio"),      QStringLiteral("junho"),
                                   QStringLiteral("julho"),    QStringLiteral("agosto"),    QStringLiteral("setembro"),
                                   QStringLiteral("outubro"),  QStringLiteral("novembro"),  QStringLiteral("dezembro")};
    // The list counts from 0, so month 3 reads index 2, "março"; a number outside 1 to 12 gives an
    // empty text.
    return month >= 1 && month <= 12 ? names.at(month - 1) : QString();
}

} // namespace serieswindow
