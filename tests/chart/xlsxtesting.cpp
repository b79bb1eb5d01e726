// SPDX-License-Identifier: GPL-3.0-or-later
#include "xlsxtesting.h"

#include "chart/automation/application.h"
#include "chart/automation/chartobject.h"
#include "chart/export.h"
#include "fakerecordset.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <zip.h>

// Makes workbooks by running the chart export over fake records, and reads back zip files and
// Python output for tests to check. The count form goes through the record form, so both take the
// same export path. The zip readers open the file anew on each call and share no state.
std::shared_ptr<chart::Workbook> exportedWorkbook(int count)
{
    return exportedWorkbook(powerStations(count));
}

std::shared_ptr<chart::Workbook> exportedWorkbook(const std::vector<QVariantMap>& records)
{
    FakeRecordset Data1(records);
    const chart::ExportResult result = chart::exportChart(Data1);
    return result.workbook;
}

QByteArray zipPart(const QString& path, const QString& name)
{
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr);
    if (!archive)
        return {};
    QByteArray content;
    zip_stat_t stat;
    if (zip_stat(archive, name.toUtf8().constData(), 0, &stat) == 0) {
        if (zip_file_t* entry = zip_fopen(archive, name.toUtf8().constData(), 0)) {
            content.resize(qsizetype(stat.size));
            // A short read or an error (-1) differs from the size, so a partly filled buffer
            // becomes an empty array, the same result as for a missing part.
            if (zip_fread(entry, content.data(), stat.size) != zip_int64_t(stat.size))
                content.clear();
            zip_fclose(entry);
        }
    }
    zip_discard(archive);
    return content;
}

QStringList zipParts(const QString& path)
{
    QStringList names;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr);
    if (!archive)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names << QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0));
    zip_discard(archive);
    return names;
}

QByteArray runPython(const QString& script, const QStringList& arguments, QString* error)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QDir(QStringLiteral(CHART_TEST_DIR)).filePath(script)} + arguments);
    // Not starting, running past 120000 ms (two minutes), crashing and a nonzero exit code all
    // count as failure. `error` is written only then, so clear it before the call.
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        *error = QString::fromUtf8(python.readAllStandardError()) + python.errorString();
        return {};
    }
    return python.readAllStandardOutput();
}
