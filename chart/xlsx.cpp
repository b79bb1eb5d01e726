// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/xlsx.h"

#include "chart/exporterror.h"
#include "chart/savefile.h"
#include "chart/xlsxparts.h"
#include "chart/zipwriter.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace chart {

// Turns a workbook into .xlsx bytes and saves them, with a store of compressed parts that the
// caller may keep between calls. The overloads without one pass an empty store that lasts for that
// call.
QByteArray xlsxBytes(const Workbook& book, DeflatedParts& kept)
{
    return zipArchive(xlsxParts(book), kept);
}

QByteArray xlsxBytes(const Workbook& book)
{
    DeflatedParts fresh;
    return xlsxBytes(book, fresh);
}

QString writeXlsx(const Workbook& book, const QString& path, DeflatedParts& kept)
{
    QByteArray bytes;
    try {
        // The bytes are complete before saveWhole runs, so an ExportError leaves the path
        // untouched.
        bytes = xlsxBytes(book, kept);
    } catch (const ExportError& e) {
        return u"Não foi possível gravar \"%1\": %2"_s.arg(QDir::toNativeSeparators(path), e.message());
    }
    return saveWhole(path, bytes, store::Placing::Replace);
}

QString writeXlsx(const Workbook& book, const QString& path)
{
    DeflatedParts fresh;
    return writeXlsx(book, path, fresh);
}

} // namespace chart
