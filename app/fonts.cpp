// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/fonts.h"

namespace app {

QFont dialogFont()
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSizeF(8.25);
    return f;
}

QFont splashFont(double points)
{
    // League Spartan is a free geometric sans cut after the same 1920s model as the
    // splash's original face; its ExtraBold comes closest to that face's heavy weight.
    QFont f(QStringLiteral("League Spartan"));
    f.setPointSizeF(points);
    f.setWeight(QFont::ExtraBold);
    return f;
}

QFont arialFont(double points, bool bold)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

} // namespace app
