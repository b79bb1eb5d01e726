/*
 * Builds the whole package in memory before the file is opened, so a book that cannot be exported
 * fails without touching what is at the path. After opening, a failed write, flush or close
 * removes the file.
 */
#include "chart/xlsx.h"

#include "chart/exporterror.h"
#include "chart/xlsxparts.h"
#include "chart/zipwriter.h"

#include <QFile>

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
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return u"Não foi possível criar o arquivo \"%1\": %2."_s.arg(path, file.errorString());
    // write() may only fill QFile's buffer; flush() makes a full disk show up here.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // The message is built first because close() resets the error text.
        const QString message = u"Não foi possível gravar \"%1\": %2."_s.arg(path, file.errorString());
        file.close();
        QFile::remove(path);
        return message;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        QFile::remove(path);
        return u"Não foi possível gravar \"%1\": %2."_s.arg(path, file.errorString());
    }
    return {};
}

} // namespace chart
