// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/window/saveformat.h"

#include <QFileInfo>

#include <array>

using namespace Qt::StringLiterals;

namespace chartwindow {

namespace {

// Keeps one table that ties each save format to its dialog filter and its suffix. The dialog's
// filter list and the format of a chosen name are both read from it, through the same test of what
// is offered, so a type hidden from the dialog can't be picked by typing its suffix either.
struct FileType {
    SaveFormat format;
    QString filter;
    QString suffix;
};

const std::array<FileType, 4>& fileTypes()
{
    static const std::array<FileType, 4> types{{
        {SaveFormat::Workbook, u"Pasta de trabalho (*.xlsx)"_s, u"xlsx"_s},
        {SaveFormat::Png, u"Imagem PNG (*.png)"_s, u"png"_s},
        {SaveFormat::Svg, u"Imagem SVG (*.svg)"_s, u"svg"_s},
        {SaveFormat::Pdf, u"Documento PDF (*.pdf)"_s, u"pdf"_s},
    }};
    return types;
}

bool offered(const FileType& type, bool withChart)
{
    return withChart || type.format == SaveFormat::Workbook;
}

} // namespace

QStringList saveFilters(bool withChart)
{
    QStringList filters;
    for (const FileType& type : fileTypes())
        if (offered(type, withChart))
            filters << type.filter;
    return filters;
}

SaveFormat saveFormatFor(QString& fileName, const QString& chosenFilter, bool withChart)
{
    const QString suffix = QFileInfo(fileName).suffix();
    for (const FileType& type : fileTypes())
        if (offered(type, withChart) && suffix.compare(type.suffix, Qt::CaseInsensitive) == 0)
            return type.format;
    // The first row is the workbook, offered with or without a chart, so an empty or unknown
    // filter falls back to it.
    const FileType* chosen = &fileTypes().front();
    for (const FileType& type : fileTypes())
        if (offered(type, withChart) && type.filter == chosenFilter)
            chosen = &type;
    // Without a chart "a.png" matches no offered suffix and becomes "a.png.xlsx".
    fileName += u'.' + chosen->suffix;
    return chosen->format;
}

} // namespace chartwindow
