// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QImage>

class QPainter;

namespace ui {

/// The program icon: 48 × 48 pixels, Format_Indexed8 with the 16-colour VGA
/// colour table, in which bright magenta is the transparent colour key.
/// The same pixels on every call.
QImage programIcon();

/// Draws the program icon's picture, smoothly, on the square from (0, 0) to
/// (48, 48) in the painter's coordinates, leaving the background as it is.
/// The painter's transform sets the size; its render hints are the caller's.
void paintProgramIcon(QPainter& painter);

/// The program icon drawn smoothly at size × size pixels on a transparent
/// background, Format_ARGB32: the desktop's icon theme sizes.
QImage programIconAt(int size);

/// The program icon as a window icon.
QIcon programIconSet();

/// The logo bitmap: 125 × 135 pixels, Format_RGB888. The same pixels on every call.
QImage logoBitmap();

} // namespace ui
