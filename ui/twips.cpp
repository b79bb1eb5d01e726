// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace ui {

namespace {
// Converts lengths in twips to whole pixels at the primary screen's logical DPI, or at 96 without
// a screen, for rectangles and widget geometry.
double logicalDpi()
{
    if (auto* screen = QGuiApplication::primaryScreen())
        return screen->logicalDotsPerInchX();
    return 96.0;
}
} // namespace

int twips(int t)
{
    // Rounds to the nearest pixel: 100 twips at 96 DPI is 6.67, giving 7.
    return static_cast<int>(std::lround(t * logicalDpi() / 1440.0));
}

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

void placeTwips(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(twipsRect(left, top, width, height));
}

} // namespace ui
