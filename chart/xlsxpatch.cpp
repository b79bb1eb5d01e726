// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/xlsxpatch.h"

#include "chart/automation/constants.h"
#include "chart/exporterror.h"
#include "chart/palette.h"
#include "chart/automation/series.h"

#include <QFile>
#include <QRegularExpression>

#include <zip.h>

#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

namespace chart {

namespace {

constexpr double EmuPerPoint = 12700.0;

QByteArray number(double value)
{
    return QByteArray::number(value, 'g', 10); // C formatting whatever the locale
}

QByteArray colourElement(int colorIndex, const char* automatic, const char* automaticRgb)
{
    if (const auto rgb = paletteColour(colorIndex))
        return "<a:srgbClr val=\"" + QByteArray::number(*rgb, 16).toUpper().rightJustified(6, '0') + "\"/>";
    return QByteArray("<a:sysClr val=\"") + automatic + "\" lastClr=\"" + automaticRgb + "\"/>";
}

QByteArray escaped(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

QByteArray run(const QString& text, const char* properties)
{
    return QByteArray("<a:r><a:rPr lang=\"pt-BR\"") + properties + "/><a:t>" + escaped(text) + "</a:t></a:r>";
}

} // namespace

namespace {

/// True for a whole number in General format: "-0,4568", "2", "3E-05".
bool isGeneralNumber(QStringView text)
{
    qsizetype i = 0;
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i > from;
    };
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    if (!digits())
        return false;
    if (i < text.size() && text[i] == u',' && (++i, !digits()))
        return false;
    if (i < text.size() && text[i] == u'E') {
        if (++i >= text.size() || (text[i] != u'-' && text[i] != u'+'))
            return false;
        ++i;
        if (!digits())
            return false;
    }
    return i == text.size();
}

} // namespace

QByteArray labelRuns(const QString& line)
{
    // A power equation: anything up to its last "x", then the exponent in General format,
    // which a spreadsheet raises as it does on its own label.
    const qsizetype x = line.lastIndexOf(u'x');
    if (x < 0 || !isGeneralNumber(QStringView(line).mid(x + 1)))
        return run(line, "");
    return run(line.left(x + 1), "") + run(line.mid(x + 1), " baseline=\"30000\"");
}

ChartSize chartSizeOf(const QByteArray& drawingXml)
{
    static const QRegularExpression ext(u"<xdr:ext\\s+cx=\"([0-9]+)\"\\s+cy=\"([0-9]+)\""_s);
    const auto m = ext.match(QString::fromUtf8(drawingXml));
    if (!m.hasMatch())
        throw ExportError(u"O desenho do gráfico não informa o tamanho do gráfico."_s);
    return {m.captured(1).toDouble() / EmuPerPoint, m.captured(2).toDouble() / EmuPerPoint};
}

QByteArray lineElement(const Border& border)
{
    if (border.LineStyle() == xlNone)
        return "<a:ln><a:noFill/></a:ln>";
    int width = 9525;
    switch (border.Weight()) {
    case xlHairline: width = 3175; break;
    case xlMedium: width = 19050; break;
    case xlThick: width = 28575; break;
    default: break;
    }
    const char* dash = "solid";
    switch (border.LineStyle()) {
    case xlDash: dash = "dash"; break;
    case xlDot: dash = "sysDot"; break;
    case xlDashDot: dash = "dashDot"; break;
    case xlDashDotDot: dash = "lgDashDotDot"; break;
    default: break;
    }
    return "<a:ln w=\"" + QByteArray::number(width) + "\"><a:solidFill>"
           + colourElement(border.ColorIndex(), "windowText", "000000") + "</a:solidFill><a:prstDash val=\""
           + dash + "\"/></a:ln>";
}

QByteArray fillElement(int colorIndex)
{
    if (colorIndex == xlNone)
        return "<a:noFill/>";
    return "<a:solidFill>" + colourElement(colorIndex, "window", "FFFFFF") + "</a:solidFill>";
}

QByteArray trendlineLabelElement(const DataLabel& label, ChartSize size)
{
    QByteArray xml = "<c:trendlineLbl>";
    if (label.Left() || label.Top()) {
        xml += "<c:layout><c:manualLayout><c:xMode val=\"edge\"/><c:yMode val=\"edge\"/>";
        if (label.Left())
            xml += "<c:x val=\"" + number(*label.Left() / size.width) + "\"/>";
        if (label.Top())
            xml += "<c:y val=\"" + number(*label.Top() / size.height) + "\"/>";
        xml += "</c:manualLayout></c:layout>";
    } else {
        xml += "<c:layout/>";
    }
    // DrawingML has no font scaling of its own for chart text; the nearest is the body's
    // autofit, which shrinks the text with its box.
    xml += label.AutoScaleFont() ? "<c:tx><c:rich><a:bodyPr><a:normAutofit/></a:bodyPr><a:lstStyle/>"
                                 : "<c:tx><c:rich><a:bodyPr><a:noAutofit/></a:bodyPr><a:lstStyle/>";
    for (const QString& line : label.text().split(QChar(10))) {
        if (line.isEmpty())
            xml += "<a:p><a:endParaRPr lang=\"pt-BR\"/></a:p>";
        else
            xml += "<a:p>" + labelRuns(line) + "</a:p>";
    }
    xml += "</c:rich></c:tx>";
    xml += TrendlineLabelNumberFormat;
    xml += "<c:spPr>" + fillElement(label.interior()->ColorIndex()) + lineElement(*label.border());
    xml += label.Shadow() ? "<a:effectLst><a:outerShdw dist=\"38100\" dir=\"2700000\" algn=\"tl\" rotWithShape=\"0\">"
                            "<a:srgbClr val=\"000000\"/></a:outerShdw></a:effectLst>"
                          : "<a:effectLst/>";
    xml += "</c:spPr></c:trendlineLbl>";
    return xml;
}

QByteArray withTrendlineNumberFormat(const QByteArray& chartXml)
{
    static const QByteArray general = "<c:numFmt formatCode=\"General\" sourceLinked=\"0\"/></c:trendlineLbl>";
    const QByteArray formatted = QByteArray(TrendlineLabelNumberFormat) + QByteArray("</c:trendlineLbl>");
    QByteArray xml = chartXml;
    return xml.replace(general, formatted);
}

QByteArray replaceTrendlineLabel(const QByteArray& chartXml, int index, const QByteArray& element)
{
    qsizetype from = -1;
    for (int i = 0; i <= index; ++i) {
        from = chartXml.indexOf("<c:trendlineLbl", from + 1);
        if (from < 0)
            throw ExportError(u"A parte do gráfico não tem o rótulo da linha de tendência %1."_s.arg(index + 1));
    }
    const QByteArray closing = "</c:trendlineLbl>";
    const qsizetype open = chartXml.indexOf('>', from);
    qsizetype to = -1;
    if (open > 0 && chartXml.at(open - 1) == '/') {
        to = open + 1;
    } else if (open > 0) {
        to = chartXml.indexOf(closing, open);
        if (to >= 0)
            to += closing.size();
    }
    if (to < 0)
        throw ExportError(u"O rótulo da linha de tendência está malformado na parte do gráfico."_s);
    QByteArray patched = chartXml;
    patched.replace(from, to - from, element);
    return patched;
}

QByteArray replaceSelection(const QByteArray& sheetXml, const QString& sqref)
{
    const qsizetype selection = sheetXml.indexOf("<selection ");
    const qsizetype end = selection < 0 ? -1 : sheetXml.indexOf('>', selection);
    if (end < 0)
        throw ExportError(u"A parte da planilha não tem seleção."_s);
    QByteArray element = sheetXml.mid(selection, end - selection + 1);
    const qsizetype attribute = element.indexOf(" sqref=\"");
    const QByteArray value = sqref.toUtf8();
    if (attribute < 0) {
        element.insert(element.endsWith("/>") ? element.size() - 2 : element.size() - 1, " sqref=\"" + value + "\"");
    } else {
        const qsizetype start = attribute + 8;
        element.replace(start, element.indexOf('"', start) - start, value);
    }
    QByteArray patched = sheetXml;
    patched.replace(selection, end - selection + 1, element);
    return patched;
}

QString patchZipParts(const QString& path, const std::map<QString, PartPatch>& patches)
{
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), 0, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString message = u"Não foi possível reabrir \"%1\": %2."_s.arg(path, QString::fromLocal8Bit(zip_error_strerror(&error)));
        zip_error_fini(&error);
        return message;
    }
    const auto fail = [&](const QString& message) {
        zip_discard(archive);
        return message;
    };
    const auto read = [&](const QString& name) {
        const zip_int64_t index = zip_name_locate(archive, name.toUtf8().constData(), 0);
        zip_stat_t stat;
        zip_file_t* entry = index < 0 || zip_stat_index(archive, zip_uint64_t(index), ZIP_FL_UNCHANGED, &stat) != 0
                                ? nullptr
                                : zip_fopen_index(archive, zip_uint64_t(index), ZIP_FL_UNCHANGED);
        if (!entry)
            throw ExportError(u"A pasta de trabalho gravada não tem a parte %1."_s.arg(name));
        QByteArray content(qsizetype(stat.size), Qt::Uninitialized);
        const zip_int64_t got = zip_fread(entry, content.data(), stat.size);
        zip_fclose(entry);
        if (got != zip_int64_t(stat.size))
            throw ExportError(u"Não foi possível ler a parte %1 da pasta de trabalho."_s.arg(name));
        return content;
    };
    try {
        for (const auto& [name, patch] : patches) {
            const QByteArray patched = patch(read(name), read);
            const zip_int64_t index = zip_name_locate(archive, name.toUtf8().constData(), 0);
            void* buffer = std::malloc(std::max<size_t>(1, size_t(patched.size())));
            if (!buffer)
                return fail(u"Sem memória para regravar a parte %1."_s.arg(name));
            std::memcpy(buffer, patched.constData(), size_t(patched.size()));
            zip_source_t* source = zip_source_buffer(archive, buffer, zip_uint64_t(patched.size()), 1);
            if (!source) {
                std::free(buffer);
                return fail(u"Sem memória para regravar a parte %1."_s.arg(name));
            }
            if (zip_file_replace(archive, zip_uint64_t(index), source, ZIP_FL_ENC_UTF_8) < 0) {
                zip_source_free(source);
                return fail(u"Não foi possível regravar a parte %1: %2."_s.arg(name, QString::fromLocal8Bit(zip_strerror(archive))));
            }
            // 1980-01-01 00:00 in MS-DOS form, the stamp of every other part.
            zip_file_set_dostime(archive, zip_uint64_t(index), 0, (1 << 5) | 1, 0);
        }
    } catch (const ExportError& e) {
        return fail(e.message());
    }
    if (zip_close(archive) != 0)
        return fail(u"Não foi possível gravar \"%1\": %2."_s.arg(path, QString::fromLocal8Bit(zip_strerror(archive))));
    return {};
}

} // namespace chart
