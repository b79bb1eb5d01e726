// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/window/chartfiles.h"

#include "chart/window/chartsheetview.h"
#include "chart/window/exportfile.h"

#include "chart/automation/workbook.h"
#include "chart/exporterror.h"
#include "chart/xlsx.h"

#include "store/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
#include <cstring>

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

/// Why the file could not be written at `path`, in the user's words: what the folders show,
/// else the system's error number `error`, and only for an error without a Portuguese text
/// the system's own.
QString reasonFor(const QString& path, int error)
{
    const QFileInfo target(path);
    if (target.isDir())
        return u"é uma pasta"_s;
    QString folder = target.absolutePath();
    while (!QFileInfo::exists(folder) && QFileInfo(folder).absolutePath() != folder)
        folder = QFileInfo(folder).absolutePath();
    if (!QFileInfo(folder).isDir())
        return u"o caminho passa por algo que não é uma pasta"_s;
    if (folder != target.absolutePath())
        return u"a pasta não existe"_s;
    if (!QFileInfo(folder).isWritable())
        return u"sem permissão para gravar na pasta"_s;
    if (target.exists() && !target.isWritable())
        return u"o arquivo está protegido contra gravação"_s;
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return u"o disco está cheio"_s;
    case EROFS: return u"o disco só permite leitura"_s;
    case EACCES:
    case EPERM: return u"sem permissão"_s;
    case ENAMETOOLONG: return u"o nome é longo demais"_s;
    case EIO: return u"erro de leitura ou gravação no disco"_s;
    case ENOENT: return u"a pasta não aceita arquivos novos"_s;
    default: return u"o sistema recusou a gravação (%1)"_s.arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

/// The file a save at `path` writes: a link is followed to the file it names, as the
/// desktop's programs do, so the link itself stays.
QString followed(const QString& path)
{
    QFileInfo file(path);
    for (int depth = 0; depth < 40 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    return file.isSymLink() ? path : file.filePath();
}

/// Puts `bytes` at `path` whole, or leaves what was there as it was; empty or a message.
QString writeWhole(const QString& path, const QByteArray& bytes, store::Placing placing)
{
    const QString target = placing == store::Placing::Replace ? followed(path) : path;
    const int error = store::writeWholeFile(target.toStdString(),
                                            std::string_view(bytes.constData(), std::size_t(bytes.size())), placing);
    return error == 0 ? QString() : cannotWrite(path, reasonFor(target, error));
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
    return writeWhole(path, bytes, store::Placing::Replace);
}

QString saveWorkbookCopy(const chart::Workbook& book, const QString& folder, const QString& setName,
                         const QDateTime& when, QString* path)
{
    QByteArray bytes;
    try {
        bytes = chart::xlsxBytes(book);
    } catch (const chart::ExportError& e) {
        return u"Não foi possível gravar a cópia da pasta de trabalho: %1"_s.arg(e.message());
    }
    const QDir dir(folder);
    const QString name = exportFileName(setName, when);
    for (int n = 1; n <= 100; ++n) {
        *path = dir.filePath(n == 1 ? name : name.chopped(5) + u"-%1.xlsx"_s.arg(n));
        const int error = store::writeWholeFile(path->toStdString(),
                                                std::string_view(bytes.constData(), std::size_t(bytes.size())),
                                                store::Placing::Private);
        if (error == 0)
            return {};
        if (error != EEXIST) // a link planted under the name is EEXIST too, and never followed
            return cannotWrite(*path, reasonFor(*path, error));
    }
    return cannotWrite(*path, u"já existem cópias demais com este nome"_s);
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
        return cannotWrite(path, u"o gráfico não pôde ser desenhado"_s);
    return writeWhole(path, bytes, store::Placing::Replace);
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
