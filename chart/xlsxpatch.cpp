// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/xlsxpatch.h"

#include "chart/exporterror.h"

#include <QFile>
#include <QRegularExpression>

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

namespace chart {

namespace {

// Changes parts of an .xlsx file that is already on disk. The text functions each take the XML of
// one part and return a changed copy or a value read from it, and patchZipParts reopens the
// archive, passes the named parts through their patches and saves it. The XML is searched as text,
// not parsed, so the functions depend on the exact spelling of elements and attributes. A failed
// search throws ExportError, which patchZipParts turns into the message it returns.
constexpr double EmuPerPoint = 12700.0;

} // namespace

ChartSize chartSizeOf(const QByteArray& drawingXml)
{
    // Takes the first match and needs cx before cy. The prefix keeps the frame's own <a:ext>, of
    // size zero, from matching. A cx of 9308969 gives about 733 points.
    static const QRegularExpression ext(u"<xdr:ext\\s+cx=\"([0-9]+)\"\\s+cy=\"([0-9]+)\""_s);
    const auto m = ext.match(QString::fromUtf8(drawingXml));
    if (!m.hasMatch())
        throw ExportError(u"O desenho do gráfico não informa o tamanho do gráfico."_s);
    return {m.captured(1).toDouble() / EmuPerPoint, m.captured(2).toDouble() / EmuPerPoint};
}

QByteArray withTrendlineNumberFormat(const QByteArray& chartXml)
{
    // The closing tag is part of the pattern, so only a format at the very end of a trendline
    // label is replaced. Without a match the text comes back unchanged.
    static const QByteArray general = "<c:numFmt formatCode=\"General\" sourceLinked=\"0\"/></c:trendlineLbl>";
    const QByteArray formatted = QByteArray(TrendlineLabelNumberFormat) + QByteArray("</c:trendlineLbl>");
    QByteArray xml = chartXml;
    return xml.replace(general, formatted);
}

QByteArray replaceTrendlineLabel(const QByteArray& chartXml, int index, const QByteArray& element)
{
    // Starting at -1 makes the first search begin at 0; each later one begins just past the
    // previous find. `index` counts from 0, the message from 1.
    qsizetype from = -1;
    for (int i = 0; i <= index; ++i) {
        from = chartXml.indexOf("<c:trendlineLbl", from + 1);
        if (from < 0)
            throw ExportError(u"A parte do gráfico não tem o rótulo da linha de tendência %1."_s.arg(index + 1));
    }
    const QByteArray closing = "</c:trendlineLbl>";
    const qsizetype open = chartXml.indexOf('>', from);
    qsizetype to = -1;
    // A self-closed label ends with its own tag; any other runs through its closing tag.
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
        // Goes in just ahead of the element's end, which is two characters when it closes itself
        // and one otherwise.
        element.insert(element.endsWith("/>") ? element.size() - 2 : element.size() - 1, " sqref=\"" + value + "\"");
    } else {
        // Eight characters: the blank, the name, the equals sign and the opening quote.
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
    // Drops all pending changes and frees the archive, so callers must return at once. The message
    // is composed before the call, while the archive can still be asked for its error.
    const auto fail = [&](const QString& message) {
        zip_discard(archive);
        return message;
    };
    // Reads the part as it is on disk, even after an earlier patch has replaced it, so the order
    // of the patches does not matter to them.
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
            // Allocated with malloc because libzip releases it with free, and only after the
            // archive is closed, when `patched` is long gone. At least one byte is asked for,
            // since malloc(0) may return null and pass for a lack of memory.
            void* buffer = std::malloc(std::max<size_t>(1, size_t(patched.size())));
            if (!buffer)
                return fail(u"Sem memória para regravar a parte %1."_s.arg(name));
            std::memcpy(buffer, patched.constData(), size_t(patched.size()));
            zip_source_t* source = zip_source_buffer(archive, buffer, zip_uint64_t(patched.size()), 1);
            if (!source) {
                std::free(buffer);
                return fail(u"Sem memória para regravar a parte %1."_s.arg(name));
            }
            // The archive takes the source only on success. On failure the source is still ours,
            // and freeing it frees the buffer too.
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
    // The file is rewritten only here. If that fails the archive stays open, so its error can be
    // read and it must be discarded.
    if (zip_close(archive) != 0)
        return fail(u"Não foi possível gravar \"%1\": %2."_s.arg(path, QString::fromLocal8Bit(zip_strerror(archive))));
    return {};
}

} // namespace chart
