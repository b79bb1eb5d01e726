// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How a failed GoogleTest comparison shows the Qt values it compared: as they read,
// not as their bytes.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QPoint& point, std::ostream* out) { *out << "QPoint(" << point.x() << ',' << point.y() << ')'; }
inline void PrintTo(const QSize& size, std::ostream* out) { *out << "QSize(" << size.width() << 'x' << size.height() << ')'; }
inline void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << "QRect(" << rect.x() << ',' << rect.y() << ' ' << rect.width() << 'x' << rect.height() << ')';
}
QT_END_NAMESPACE
