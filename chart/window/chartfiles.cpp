#include "chart/window/chartfiles.h"

#include "chart/window/chartsheetview.h"

#include "chart/automation/workbook.h"
#include "chart/exporterror.h"
#include "chart/xlsx.h"

#include <QDir>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QSvgGenerator>

#include <cmath>

using namespace Qt::StringLiterals;

namespace chartwindow {

namespace {

constexpr double ImageDpi = 150;

QSizeF chartArea()
{
    return {ChartSheetView::ChartAreaWidth, ChartSheetView::ChartAreaHeight};
}

/// The largest rectangle of the chart area's proportions inside `page`, centred in it.
QRectF fitted(const QRectF& page)
{
    const QSizeF size = chartArea().scaled(page.size(), Qt::KeepAspectRatio);
    return {page.center().x() - size.width() / 2, page.center().y() - size.height() / 2, size.width(), size.height()};
}

QString cannotWrite(const QString& path, const QString& reason)
{
    return u"Não foi possível gravar \"%1\": %2."_s.arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

QString saveWorkbook(const chart::Workbook& book, const QString& path)
{
    // The old file is replaced only by a complete new one, and a failure leaves nothing
    // behind; every message names the user's file, not the one written beside it.
    QByteArray bytes;
    try {
        bytes = chart::xlsxBytes(book);
    } catch (const chart::ExportError& e) {
        return u"Não foi possível gravar \"%1\": %2"_s.arg(QDir::toNativeSeparators(path), e.message());
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return cannotWrite(path, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return cannotWrite(path, reason);
    }
    if (!file.commit())
        return cannotWrite(path, file.errorString());
    return {};
}

QString saveChart(const ChartSheetView& view, const QString& path, SaveFormat format, const QString& title)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return cannotWrite(path, file.errorString());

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
        written = image.save(&file, "PNG");
        break;
    }
    case SaveFormat::Svg: {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setResolution(72); // user units are points
        svg.setSize(chartArea().toSize());
        svg.setViewBox(QRectF(QPointF(0, 0), chartArea()));
        svg.setTitle(title);
        QPainter painter;
        written = painter.begin(&svg);
        if (written)
            view.paintChart(&painter, svg.viewBoxF());
        break;
    }
    case SaveFormat::Pdf: {
        QPdfWriter pdf(&file);
        pdf.setTitle(title);
        pdf.setCreator(u"Quelvar"_s);
        pdf.setPageSize(QPageSize(chartArea(), QPageSize::Point, title, QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        written = painter.begin(&pdf);
        if (written)
            view.paintChart(&painter, fitted(QRectF(0, 0, pdf.width(), pdf.height())));
        break;
    }
    case SaveFormat::Workbook:
        return u"A pasta de trabalho não é uma imagem do gráfico."_s;
    }
    if (!written) {
        file.cancelWriting();
        return cannotWrite(path, u"o gráfico não pôde ser desenhado"_s);
    }
    if (!file.commit())
        return cannotWrite(path, file.errorString());
    return {};
}

QString printChart(const ChartSheetView& view, QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return u"A impressora não aceitou o trabalho de impressão."_s;
    const QRectF page(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
    view.paintChart(&painter, fitted(page));
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        return u"A impressão do gráfico falhou."_s;
    return {};
}

} // namespace chartwindow
