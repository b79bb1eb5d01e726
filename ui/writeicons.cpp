// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the program icon for the desktop's icon theme: a PNG file at each of the
// theme's usual sizes and a scalable SVG, all drawn by the code that draws the
// window icon.
// Usage: quelvar-writeicons FOLDER
//   writes FOLDER/NxN/apps/quelvar.png (N = 16 24 32 48 64 128 256)
//   and FOLDER/scalable/apps/quelvar.svg
#include "ui/pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

namespace {

bool writeSvg(const QString& path)
{
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(48, 48));
    svg.setViewBox(QRect(0, 0, 48, 48));
    svg.setTitle(QStringLiteral("Quelvar"));
    svg.setDescription(QStringLiteral("Ícone do Quelvar"));
    QPainter p;
    if (!p.begin(&svg))
        return false;
    p.setRenderHint(QPainter::Antialiasing, true);
    ui::paintProgramIcon(p);
    return p.end();
}

} // namespace

int main(int argc, char* argv[])
{
    // The SVG records the painter's font; without an application it has no size.
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("uso: quelvar-writeicons PASTA\n", stderr);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString apps = QStringLiteral("%1x%1/apps").arg(size);
        if (!folder.mkpath(apps)
            || !ui::programIconAt(size).save(folder.filePath(apps + QStringLiteral("/quelvar.png")), "PNG")) {
            std::fprintf(stderr, "quelvar-writeicons: não foi possível gravar o ícone de %d pixels\n", size);
            return 1;
        }
    }
    if (!folder.mkpath(QStringLiteral("scalable/apps"))
        || !writeSvg(folder.filePath(QStringLiteral("scalable/apps/quelvar.svg")))) {
        std::fputs("quelvar-writeicons: não foi possível gravar o ícone SVG\n", stderr);
        return 1;
    }
    return 0;
}
