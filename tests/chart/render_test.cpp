// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/automation/chartobject.h"
#include "chart/automation/series.h"
#include "chart/automation/workbook.h"
#include "chart/xlsx.h"
#include "fakerecordset.h"
#include "xlsxtesting.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

/// Runs a program to its end; its standard output, or nothing with `error` set.
QByteArray run(const QString& program, const QStringList& arguments, QString* error)
{
    // Blocks until the program ends, so callers can use the files it wrote as soon as this
    // returns.
    QProcess process;
    process.start(program, arguments);
    // The limit is four minutes, in milliseconds. The wait also fails when the program could not
    // start, and the exit code is read last because it means something only after a normal exit.
    if (!process.waitForFinished(240000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = program + u": "_s + QString::fromUtf8(process.readAllStandardError()) + process.errorString();
        // Ends a program that outlived the wait; one that has already finished is unaffected.
        process.kill();
        return {};
    }
    return process.readAllStandardOutput();
}

// Page numbers start at 1, and giving the same page as first and last limits the output to it. The
// final "-" sends the text to standard output, where run() collects it.
QString pageText(const QString& pdf, int page, QString* error)
{
    return QString::fromUtf8(run(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
                                  QStringLiteral("-layout"), pdf, QStringLiteral("-")},
                                 error));
}

// LibreOffice draws the chart sheet and its power trendline from the file alone, with its
// own fit printed as "f(x) = a x^b" and "R² = …": an independent check of titles, data
// references and the fit. LibreOffice 7.4 prints all fifteen digits whatever the label's
// number format says ("0.0000"), as it ignores the label's text and position.
TEST(Render, LibreOfficeDrawsTheChartSheetWithTheSameFit)
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "LibreOffice or pdftotext is not installed";

    const auto book = exportedWorkbook(noisyStations(40));
    const auto sheet = std::dynamic_pointer_cast<chart::ChartSheet>(book->sheet(QStringLiteral("Quelvar")));
    // Taken from the workbook in memory before it is written; the figures read back from the drawn
    // page are compared with it.
    const chart::PowerFit fit = sheet->chart()->series()[0]->trendlines()[0]->fit();

    QTemporaryDir dir;
    // A user profile of its own keeps the conversion apart from a LibreOffice session already
    // open, which would otherwise take over the request.
    QTemporaryDir profile;
    const QString xlsx = dir.filePath(QStringLiteral("quelvar.xlsx"));
    // writeXlsx returns its error text, so an empty result means success.
    ASSERT_TRUE(chart::writeXlsx(*book, xlsx).isEmpty());
    QString error;
    // The output is not needed; success is judged by whether the PDF exists, and the error text is
    // shown if it does not.
    run(QStringLiteral("soffice"),
        {u"-env:UserInstallation=file://"_s + profile.path(), QStringLiteral("--headless"),
         QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), dir.path(), xlsx},
        &error);
    const QString pdf = dir.filePath(QStringLiteral("quelvar.pdf"));
    ASSERT_TRUE(QFile::exists(pdf)) << error.toStdString();

    // The chart sheet comes out as page 1 and the station data as page 2.
    const QString chartPage = pageText(pdf, 1, &error);
    ASSERT_FALSE(chartPage.isEmpty()) << error.toStdString();
    EXPECT_TRUE(chartPage.contains(QStringLiteral("Quelvar das Vazões Extremas"))) << chartPage.toStdString();
    EXPECT_TRUE(chartPage.contains(QStringLiteral("Área (km²)")));
    EXPECT_TRUE(chartPage.contains(QStringLiteral("Vazão Específica(l/s.km²)")));

    // Captures the coefficient, then the exponent; the character class admits signs and scientific
    // notation.
    static const QRegularExpression equation(QStringLiteral("f\\(x\\) = ([0-9.eE+-]+) x\\^([0-9.eE+-]+)"));
    static const QRegularExpression rSquared(QStringLiteral("R² = ([0-9.eE+-]+)"));
    const auto e = equation.match(chartPage);
    const auto r = rSquared.match(chartPage);
    ASSERT_TRUE(e.hasMatch() && r.hasMatch()) << chartPage.toStdString();
    // Relative bounds for a and b, with abs because the exponent may be negative; R² lies between
    // 0 and 1, so an absolute bound does.
    EXPECT_NEAR(e.captured(1).toDouble(), fit.a, 1e-9 * fit.a);
    EXPECT_NEAR(e.captured(2).toDouble(), fit.b, 1e-9 * std::abs(fit.b));
    EXPECT_NEAR(r.captured(1).toDouble(), fit.rSquared, 1e-9);
    // On nearly exact data almost any fitting method would agree, and the comparison would prove
    // little.
    EXPECT_LT(fit.rSquared, 0.95) << "the data set should leave the fit something to do";

    const QString dataPage = pageText(pdf, 2, &error);
    EXPECT_TRUE(dataPage.contains(QStringLiteral("Vazão Específica (l/s.km²)"))) << dataPage.toStdString();
    EXPECT_TRUE(dataPage.contains(QStringLiteral("Vazão (m³/s)")));
}

} // namespace
