#pragma once

#include <QIcon>
#include <QImage>

namespace ui {

/// The program icon: 48 × 48 pixels, Format_Indexed8 with the 16-colour VGA
/// colour table, in which bright magenta is the transparent colour key.
/// The same pixels on every call.
QImage programIcon();

/// The program icon as a window icon.
QIcon programIconSet();

/// The logo bitmap: 125 × 135 pixels, Format_RGB888. The same pixels on every call.
QImage logoBitmap();

} // namespace ui
