// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>

class QWidget;

namespace ui {

/// Pixels for a length in twips (1440 per inch) at the primary screen's logical DPI.
int twips(int t);

/// A rectangle given in twips (left, top, width, height), in pixels.
QRect twipsRect(int left, int top, int width, int height);

/// Places a widget at a rectangle given in twips and fixes it there.
void placeTwips(QWidget* w, int left, int top, int width, int height);

} // namespace ui
