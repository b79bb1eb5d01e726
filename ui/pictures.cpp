// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pictures.h"

#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <array>
#include <climits>
#include <cmath>

namespace ui {

namespace {

// The 16 colours of the VGA text palette, in their usual order.
enum Vga : uchar {
    Black, Maroon, Green, Olive, Navy, Purple, Teal, Silver,
    Gray, Red, Lime, Yellow, Blue, Magenta, Aqua, White
};

constexpr std::array<QRgb, 16> vgaColours = {
    0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080, 0xff800080, 0xff008080, 0xffc0c0c0,
    0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00, 0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff,
};

QColor vga(Vga c)
{
    return QColor::fromRgb(vgaColours[c]);
}

// Index of the palette colour nearest to an RGB value; exact for pixels drawn
// without antialiasing, which is how the icon is drawn.
uchar nearestVga(QRgb p)
{
    int best = 0;
    int bestDistance = INT_MAX;
    for (int i = 0; i < 16; ++i) {
        const QRgb c = vgaColours[i];
        const int dr = qRed(p) - qRed(c), dg = qGreen(p) - qGreen(c), db = qBlue(p) - qBlue(c);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return static_cast<uchar>(best);
}

// A water drop with its tip at the top, standing in the rectangle r.
QPainterPath dropPath(const QRectF& r)
{
    const double radius = r.width() / 2;
    const QPointF tip(r.center().x(), r.top());
    const QPointF centre(r.center().x(), r.bottom() - radius);
    QPainterPath path(tip);
    path.cubicTo(QPointF(tip.x() + radius * 0.25, tip.y() + (centre.y() - tip.y()) * 0.45),
                 QPointF(centre.x() + radius, centre.y() - radius * 0.9),
                 QPointF(centre.x() + radius, centre.y()));
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 0, -180);
    path.cubicTo(QPointF(centre.x() - radius, centre.y() - radius * 0.9),
                 QPointF(tip.x() - radius * 0.25, tip.y() + (centre.y() - tip.y()) * 0.45),
                 tip);
    path.closeSubpath();
    return path;
}

// Specific discharge falls off as a power of the drainage area: the icon's
// chart shows that curve, scaled into box.
QPolygonF powerCurve(const QRectF& box, double exponent, int steps)
{
    QPolygonF curve;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const double a = 1.0 + 9.0 * t;                      // area, 1 to 10
        const double q = (std::pow(a, -exponent) - std::pow(10.0, -exponent))
            / (1.0 - std::pow(10.0, -exponent));             // 1 down to 0
        curve << QPointF(box.left() + t * box.width(), box.bottom() - q * box.height());
    }
    return curve;
}

// The icon's picture on a 48 × 48 square, over whatever background the device
// already holds. Every size of the icon is drawn by this one function.
void paintIconPicture(QPainter& p)
{
    // Chart sheet with a drop shadow.
    p.setPen(Qt::NoPen);
    p.setBrush(vga(Gray));
    p.drawRoundedRect(QRect(4, 4, 42, 42), 4, 4);
    p.setPen(vga(Black));
    p.setBrush(vga(White));
    p.drawRoundedRect(QRect(1, 1, 42, 42), 4, 4);

    // Grid and axes.
    p.setPen(vga(Silver));
    for (int x = 15; x <= 39; x += 8)
        p.drawLine(x, 8, x, 36);
    for (int y = 12; y <= 36; y += 8)
        p.drawLine(8, y, 39, y);
    p.setPen(vga(Black));
    p.drawLine(7, 6, 7, 37);
    p.drawLine(7, 37, 40, 37);
    p.drawLine(6, 7, 7, 6);
    p.drawLine(8, 7, 7, 6);
    p.drawLine(39, 36, 40, 37);
    p.drawLine(39, 38, 40, 37);

    // Stations scattered about the fitted power curve.
    p.setPen(QPen(vga(Red), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(powerCurve(QRectF(9, 9, 29, 25), 1.3, 24));
    p.setPen(vga(Navy));
    p.setBrush(vga(Blue));
    const QPoint stations[] = {{10, 12}, {14, 21}, {19, 23}, {24, 30}, {31, 29}, {36, 33}};
    for (const QPoint& s : stations)
        p.drawRect(s.x() - 1, s.y() - 1, 3, 3);

    // The water drop in the upper right corner.
    const QPainterPath drop = dropPath(QRectF(27, 2, 17, 23));
    p.setPen(vga(Navy));
    p.setBrush(vga(Blue));
    p.drawPath(drop);
    p.setPen(vga(Aqua));
    p.drawLine(31, 14, 31, 19);
    p.drawLine(32, 11, 32, 13);
    p.drawLine(32, 20, 33, 21);
    p.setPen(vga(White));
    p.drawLine(32, 15, 32, 17);
}

QImage drawIcon()
{
    QImage canvas(48, 48, QImage::Format_RGB32);
    canvas.fill(vga(Magenta));
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, false);
    paintIconPicture(p);
    p.end();

    QImage icon(48, 48, QImage::Format_Indexed8);
    QList<QRgb> table(vgaColours.begin(), vgaColours.end());
    table[Magenta] = qRgba(255, 0, 255, 0);
    icon.setColorTable(table);
    for (int y = 0; y < 48; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        uchar* to = icon.scanLine(y);
        for (int x = 0; x < 48; ++x)
            to[x] = nearestVga(from[x]);
    }
    return icon;
}

QImage drawLogo()
{
    constexpr int w = 125, h = 135;
    QImage canvas(w, h, QImage::Format_RGB32);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);

    QLinearGradient sky(0, 0, 0, 70);
    sky.setColorAt(0, QColor(0x6f, 0xb6, 0xe3));
    sky.setColorAt(1, QColor(0xe4, 0xf4, 0xfb));
    p.fillRect(QRect(0, 0, w, h), sky);

    // Two clouds, then the far ridge.
    QPainterPath clouds;
    for (const QRectF& puff : {QRectF(14, 14, 18, 9), QRectF(24, 10, 16, 11), QRectF(34, 15, 14, 8),
                               QRectF(78, 22, 14, 7), QRectF(86, 18, 13, 9), QRectF(95, 22, 12, 6)}) {
        QPainterPath ellipse;
        ellipse.addEllipse(puff);
        clouds = clouds.united(ellipse);
    }
    p.setBrush(QColor(0xf8, 0xfc, 0xfe));
    p.drawPath(clouds);
    p.setBrush(QColor(0x8d, 0xb5, 0xa4));
    p.drawPolygon(QPolygonF({{0, 44}, {18, 30}, {34, 38}, {56, 24}, {78, 36}, {96, 27}, {125, 40},
                             {125, 70}, {0, 70}}));
    // Reservoir level showing above the crest.
    p.setBrush(QColor(0x2c, 0x6f, 0xb3));
    p.drawPolygon(QPolygonF({{33, 52}, {92, 52}, {90, 56}, {35, 56}}));

    // The dam face: a concrete wall closing the valley.
    QLinearGradient concrete(0, 54, 0, 86);
    concrete.setColorAt(0, QColor(0xec, 0xe9, 0xe2));
    concrete.setColorAt(1, QColor(0xb4, 0xae, 0xa2));
    p.setBrush(concrete);
    const QPolygonF face({{34, 55}, {91, 55}, {82, 86}, {44, 86}});
    p.drawPolygon(face);
    p.setPen(QPen(QColor(0x7c, 0x77, 0x6c), 1.2));
    p.drawLine(QPointF(34, 55.5), QPointF(91, 55.5));
    p.setPen(QPen(QColor(0xa3, 0x9d, 0x91), 0.6));
    for (double y : {63.0, 71.0, 79.0}) {
        const double t = (y - 55) / 31;
        p.drawLine(QPointF(34 + 10 * t, y), QPointF(91 - 9 * t, y));
    }

    // Spillway: water falling down the middle of the face.
    p.setPen(Qt::NoPen);
    QLinearGradient fall(0, 55, 0, 88);
    fall.setColorAt(0, QColor(0x3d, 0x8c, 0xd0));
    fall.setColorAt(1, QColor(0xb9, 0xe2, 0xf7));
    p.setBrush(fall);
    p.drawPolygon(QPolygonF({{54, 55}, {71, 55}, {72, 88}, {53, 88}}));
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.0));
    for (double x : {57.5, 62.5, 67.5})
        p.drawLine(QPointF(x, 58), QPointF(x + (x - 62.5) * 0.06, 85));

    // The slopes of the valley hold the dam's ends.
    p.setPen(Qt::NoPen);
    QLinearGradient hills(0, 40, 0, 135);
    hills.setColorAt(0, QColor(0x4f, 0x9a, 0x55));
    hills.setColorAt(1, QColor(0x24, 0x5f, 0x30));
    p.setBrush(hills);
    QPainterPath land;
    land.moveTo(0, 46);
    land.cubicTo(20, 46, 36, 58, 46, 84);
    land.lineTo(80, 84);
    land.cubicTo(88, 58, 104, 44, 125, 42);
    land.lineTo(125, 135);
    land.lineTo(0, 135);
    land.closeSubpath();
    p.drawPath(land);

    // The river leaving the dam and winding towards the viewer.
    p.setPen(Qt::NoPen);
    QLinearGradient water(0, 84, 0, 135);
    water.setColorAt(0, QColor(0x4a, 0x9c, 0xdb));
    water.setColorAt(1, QColor(0x16, 0x54, 0x96));
    p.setBrush(water);
    QPainterPath river;
    river.moveTo(50, 85);
    river.lineTo(75, 85);
    river.cubicTo(80, 96, 96, 100, 96, 112);
    river.cubicTo(96, 122, 84, 128, 90, 135);
    river.lineTo(22, 135);
    river.cubicTo(30, 124, 58, 120, 58, 110);
    river.cubicTo(58, 100, 46, 96, 50, 85);
    river.closeSubpath();
    p.drawPath(river);

    // Foam at the foot of the spillway and light on the water.
    p.setBrush(QColor(0xf4, 0xfb, 0xff));
    p.drawEllipse(QRectF(50, 83, 25, 6));
    p.setPen(QPen(QColor(255, 255, 255, 170), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(66, 96), QPointF(74, 96));
    p.drawLine(QPointF(80, 108), QPointF(88, 108));
    p.drawLine(QPointF(48, 124), QPointF(60, 124));
    p.drawLine(QPointF(70, 130), QPointF(80, 130));

    // Frame.
    p.setPen(QPen(QColor(0x1b, 0x3a, 0x5c), 1));
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawRect(0, 0, w - 1, h - 1);
    p.end();

    return canvas.convertToFormat(QImage::Format_RGB888);
}

} // namespace

void paintProgramIcon(QPainter& painter)
{
    painter.save();
    // The 48-pixel icon is drawn without antialiasing, where a one-unit pen at a
    // whole coordinate fills the pixel to its right and below. Half a unit across
    // puts the smooth strokes on those same pixels at any scale.
    painter.translate(0.5, 0.5);
    paintIconPicture(painter);
    painter.restore();
}

QImage programIconAt(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(size / 48.0, size / 48.0);
    paintProgramIcon(p);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage programIcon()
{
    static const QImage icon = drawIcon();
    return icon;
}

QIcon programIconSet()
{
    return QIcon(QPixmap::fromImage(programIcon()));
}

QImage logoBitmap()
{
    static const QImage logo = drawLogo();
    return logo;
}

} // namespace ui
