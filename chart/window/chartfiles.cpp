// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/window/chartfiles.h"

#include "chart/window/chartsheetview.h"
#include "chart/window/exportfile.h"

#include "chart/automation/workbook.h"
#include "chart/exporterror.h"
#include "chart/savefile.h"
#include "chart/xlsx.h"

#include "store/wholefile.h"

#include <QDir>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QBuffer>
#ifndef QUELVAR_NO_QTSVG
#include <QSvgGenerator>
#endif

#include <cerrno>
#include <cmath>

using namespace Qt::StringLiterals;

namespace chartwindow {

namespace {

// Dots per inch of the PNG. The chart area is measured in points, 72 to the inch, so a length of
// 720 points becomes 720 × 150 / 72 = 1500 pixels.
constexpr double ImageDpi = 150;

QSizeF chartArea()
{
    return {ChartSheetView::ChartAreaWidth, ChartSheetView::ChartAreaHeight};
}

/// The largest rectangle of the chart area's proportions inside `page`, centred in it.
QRectF fitted(const QRectF& page)
{
    // Proportions of 2:1 on a 600 × 600 page give a rectangle of 600 × 300 that starts at y = 300
    // − 150 = 150.
    const QSizeF size = chartArea().scaled(page.size(), Qt::KeepAspectRatio);
    return {page.center().x() - size.width() / 2, page.center().y() - size.height() / 2, size.width(), size.height()};
}

} // namespace

QString saveWorkbook(const chart::Workbook& book, const QString& path, chart::DeflatedParts& kept)
{
    // The old file is replaced only by a complete new one, and a failure leaves nothing
    // behind; every message names the user's file, not the one written beside it.
    return chart::writeXlsx(book, path, kept);
}

QString saveWorkbookCopy(const chart::Workbook& book, const QString& folder, const QString& setName,
                         const QDateTime& when, QString* path, chart::DeflatedParts& kept)
{
    QByteArray bytes;
    try {
        bytes = chart::xlsxBytes(book, kept);
    } catch (const chart::ExportError& e) {
        return u"Não foi possível gravar a cópia da pasta de trabalho: %1"_s.arg(e.message());
    }
    const QDir dir(folder);
    const QString name = exportFileName(setName, when);
    for (int n = 1; n <= 100; ++n) {
        *path = dir.filePath(n == 1 ? name : name.chopped(5) + u"-%1.xlsx"_s.arg(n));
        // Not flushed to the disk: the copy is made again from the workbook at any time,
        // and the spreadsheet that opens it reads it from the system's cache.
        const int error = store::writeWholeFile(path->toStdString(),
                                                std::string_view(bytes.constData(), std::size_t(bytes.size())),
                                                store::Placing::PrivateUnsynced);
        if (error == 0)
            return {};
        if (error != EEXIST) // a link planted under the name is EEXIST too, and never followed
            return chart::cannotWrite(*path, chart::reasonFor(*path, error));
    }
    return chart::cannotWrite(*path, u"já existem cópias demais com este nome"_s);
}

QString saveChart(const ChartSheetView& view, const QString& path, SaveFormat format, const QString& title)
{
    // Drawn in memory first: the file is then written as the workbook is, whole or not at all.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bool written = true;
    switch (format) {
    case SaveFormat::Png: {
        const QSize pixels(int(std::lround(chartArea().width() * ImageDpi / 72)),
                           int(std::lround(chartArea().height() * ImageDpi / 72)));
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(int(std::lround(ImageDpi / 0.0254)));
        image.setDotsPerMeterY(int(std::lround(ImageDpi / 0.0254)));
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            view.paintChart(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        }
        written = image.save(&buffer, "PNG");
        break;
    }
    case SaveFormat::Svg: {
#ifdef QUELVAR_NO_QTSVG
        Q_UNUSED(title);
        return QStringLiteral("Esta versão do Quelvar não grava imagens SVG; escolha PNG ou PDF.");
#else
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setResolution(72); // user units are points
        svg.setSize(chartArea().toSize());
        svg.setViewBox(QRectF(QPointF(0, 0), chartArea()));
        svg.setTitle(title);
        QPainter painter;
        written = painter.begin(&svg);
        if (written) {
            view.paintChart(&painter, svg.viewBoxF());
            written = painter.end(); // the generator writes the document as the painting ends
        }
        break;
#endif
    }
    case SaveFormat::Pdf: {
        QPdfWriter pdf(&buffer);
        pdf.setTitle(title);
        pdf.setCreator(u"Quelvar"_s);
        pdf.setPageSize(QPageSize(chartArea(), QPageSize::Point, title, QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        written = painter.begin(&pdf);
        if (written) {
            view.paintChart(&painter, fitted(QRectF(0, 0, pdf.width(), pdf.height())));
            written = painter.end();
        }
        break;
    }
    case SaveFormat::Workbook:
        return u"A pasta de trabalho não é uma imagem do gráfico."_s;
    }
    buffer.close();
    if (!written || bytes.isEmpty())
        return chart::cannotWrite(path, u"o gráfico não pôde ser desenhado"_s);
    return chart::saveWhole(path, bytes, store::Placing::Replace);
}

QString printChart(const ChartSheetView& view, QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return u"A impressora não aceitou o trabalho de impressão."_s;
    // The paint rectangle's offset is dropped because, outside full-page mode, the painter's
    // origin already lies at the corner of the printable area.
    const QRectF page(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
    view.paintChart(&painter, fitted(page));
    // Ended explicitly rather than by the destructor, so that a failure at the close of the job
    // can still be returned.
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        return u"A impressão do gráfico falhou."_s;
    return {};
}

} // namespace chartwindow
