// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/xlsx.h"

#include "chart/exporterror.h"
#include "chart/xlsxparts.h"
#include "chart/zipwriter.h"

#include "store/wholefile.h"

#include <cstring>

using namespace Qt::StringLiterals;

namespace chart {

QByteArray xlsxBytes(const Workbook& book)
{
    return zipArchive(xlsxParts(book));
}

QString writeXlsx(const Workbook& book, const QString& path)
{
    QByteArray bytes;
    try {
        bytes = xlsxBytes(book);
    } catch (const ExportError& e) {
        return u"Não foi possível gravar \"%1\": %2"_s.arg(path, e.message());
    }
    // Whole or not at all: a failure (a full disk) leaves a file already there as it was.
    if (const int error = store::writeWholeFile(path.toStdString(),
                                                std::string_view(bytes.constData(), std::size_t(bytes.size())),
                                                store::Placing::Replace);
        error != 0)
        return u"Não foi possível criar o arquivo \"%1\": %2."_s.arg(path, QString::fromLocal8Bit(std::strerror(error)));
    return {};
}

} // namespace chart
