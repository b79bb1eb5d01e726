// SPDX-License-Identifier: GPL-3.0-or-later
// The file writer against libxlsxwriter: for each workbook the export can leave, and one
// made by hand for the branches the export never takes, both files must hold the same
// parts with the same bytes.

#include "chart/automation/application.h"
#include "chart/automation/chartobject.h"
#include "chart/automation/constants.h"
#include "chart/automation/series.h"
#include "chart/export.h"
#include "chart/automation/workbook.h"
#include "chart/xlsx.h"
#include "chart/xlsxlibrary.h"
#include "chart/zipwriter.h"
#include "fakerecordset.h"
#include "xlsxtesting.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <locale.h>
#include <string>

using namespace chart;
using namespace Qt::StringLiterals;

namespace {

std::shared_ptr<Workbook> exported(const std::vector<QVariantMap>& records)
{
    FakeRecordset Data1(records);
    auto book = exportChart(Data1).workbook;
    book->setCreated(QDateTime(QDate(2025, 3, 9), QTime(7, 5, 3), Qt::UTC));
    return book;
}

/// A workbook the export never makes: texts to escape (XML, control characters, spaces at
/// an end), a boolean, widths below one character and at the standard width, one selected
/// area, a sheet name to quote (without an apostrophe: behind such a name libxlsxwriter
/// finds no cells to cache), the worksheet active behind the chart sheet, a chart without
/// title and with its legend.
std::shared_ptr<Workbook> handMade()
{
    auto book = Workbook::create(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::UTC));
    auto sheet = std::static_pointer_cast<Worksheet>(book->sheets().front());
    sheet->setValue(1, 1, u"a & <b> \"c\""_s);
    sheet->setValue(1, 2, u" espaço à frente"_s);
    sheet->setValue(1, 3, u"a & <b> \"c\""_s);
    sheet->setValue(1, 5, true);
    for (int row = 2; row <= 40; ++row) {
        sheet->setValue(row, 1, row * 1.5);
        if (row % 3)
            sheet->setValue(row, 2, 1.0 / row);
    }
    sheet->setValue(40, 9, u"última"_s);
    sheet->setValue(41, 1, u"\u00a0com espaço rígido"_s);
    sheet->setValue(41, 2, u"tab\tfim\n"_s);
    sheet->setValue(41, 3, u"controle \u0001 \u001f\u000b"_s);
    sheet->setColumnWidth(1, 0.5);
    sheet->setColumnWidth(2, Worksheet::StandardWidth);
    sheet->setColumnWidth(4, 40.3);
    sheet->setSelection({Area{2, 2, 3, 3}});
    auto made = Chart::create(sheet, {Area{2, 1, 40, 2}});
    made->setType(xlXYScatter);
    book->addChartSheet(made, sheet);
    sheet->setName(u"Dados & Série, nome longo"_s);
    book->activate(sheet);
    return book;
}

/// A trendline whose label is shown but never reached through DataLabel, so neither writer
/// gives it a text or a position: its number format alone is the program's.
std::shared_ptr<Workbook> unlabelledTrendline()
{
    auto book = Workbook::create(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    auto sheet = std::static_pointer_cast<Worksheet>(book->sheets().front());
    for (int row = 2; row <= 6; ++row) {
        sheet->setValue(row, 1, row * 100.0);
        sheet->setValue(row, 2, 50.0 / row);
    }
    auto made = Chart::create(sheet, {Area{2, 1, 6, 2}});
    made->setType(xlXYScatter);
    made->setPlotBy(xlColumns);
    made->SeriesCollection(1)->Trendlines()->Add(
        {.Type = xlPower, .Forward = 0, .Backward = 0, .DisplayEquation = true, .DisplayRSquared = true});
    book->addChartSheet(made, sheet);
    return book;
}

struct Case {
    const char* name;
    std::function<std::shared_ptr<Workbook>()> make;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

/// Where two parts first differ, with some bytes of each around it.
std::string difference(const QByteArray& ours, const QByteArray& theirs)
{
    qsizetype at = 0;
    while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at])
        ++at;
    const qsizetype from = std::max<qsizetype>(0, at - 60);
    return "at byte " + std::to_string(at) + "\n ours:   " + ours.mid(from, 160).toStdString()
           + "\n theirs: " + theirs.mid(from, 160).toStdString();
}

/// Our file of `book` against libxlsxwriter's, part by part; ours through `kept` when given.
void expectSameParts(const Workbook& book, DeflatedParts* kept = nullptr)
{
    QTemporaryDir dir;
    const QString ours = dir.filePath(u"ours.xlsx"_s);
    const QString theirs = dir.filePath(u"theirs.xlsx"_s);
    ASSERT_EQ(kept ? writeXlsx(book, ours, *kept) : writeXlsx(book, ours), QString());
    ASSERT_EQ(writeXlsxWithLibrary(book, theirs), QString());
    const QStringList names = zipParts(ours);
    ASSERT_EQ(names, zipParts(theirs));
    for (const QString& name : names) {
        const QByteArray a = zipPart(ours, name);
        const QByteArray b = zipPart(theirs, name);
        EXPECT_FALSE(a.isEmpty()) << name.toStdString();
        EXPECT_TRUE(a == b) << name.toStdString() << " " << difference(a, b);
    }
}

class SameParts : public testing::TestWithParam<Case> {};

TEST_P(SameParts, AsLibxlsxwriterWritesThem)
{
    expectSameParts(*GetParam().make());
}

/// Every workbook the export can leave, and those made by hand.
std::vector<Case> workbooks()
{
    return {
        Case{"threeStations", [] { return exported(powerStations(3)); }},
        Case{"hundredStations", [] { return exported(powerStations(100)); }},
        Case{"scatteredStations", [] { return exported(noisyStations(40)); }},
        Case{"nullsAndExtremes",
             [] {
                 return exported({station(1e-300, 1e-10), station(1.7e308, 1e300), station(4.9e-324, 1e-300),
                                  station(123456789012345.0, 98765.4321), station(QVariant(), 5.0),
                                  station(250.0, QVariant()), station(0.1, 2.0)});
             }},
        // The partial workbooks a failed export leaves for the window to save.
        Case{"emptySet", [] { return exported({}); }},
        Case{"fitRefused", [] { return exported({station(100.0, 2.0), station(400.0, 0.0)}); }},
        Case{"handMade", handMade},
        Case{"unlabelledTrendline", unlabelledTrendline},
        Case{"newWorkbook",
             [] {
                 auto book = Workbook::create(QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC));
                 std::static_pointer_cast<Worksheet>(book->sheets().front())->setValue(3, 2, -0.0);
                 return book;
             }}};
}

INSTANTIATE_TEST_SUITE_P(
    Workbooks, SameParts,
    testing::ValuesIn(workbooks()),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

TEST(SameParts, UnderThePortugueseLocale)
{
#ifdef _WIN32
    const char* portuguese = "Portuguese_Brazil.1252";
    {
        const std::string before = std::setlocale(LC_ALL, nullptr);
        if (!std::setlocale(LC_ALL, portuguese))
            GTEST_SKIP() << portuguese << " is not known here";
        std::setlocale(LC_ALL, before.c_str());
    }
#else
    const char* portuguese = "pt_BR.UTF-8";
    locale_t pt = newlocale(LC_ALL_MASK, "pt_BR.UTF-8", locale_t(nullptr));
    if (!pt && std::system("localedef -i pt_BR -f UTF-8 pt_BR.UTF-8 >/dev/null 2>&1") == 0)
        pt = newlocale(LC_ALL_MASK, "pt_BR.UTF-8", locale_t(nullptr));
    if (!pt)
        GTEST_SKIP() << "pt_BR.UTF-8 cannot be made here";
    freelocale(pt);
#endif
    const auto book = exported(noisyStations(100));
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, portuguese), nullptr);
    expectSameParts(*book);
    std::setlocale(LC_ALL, previous.c_str());
}

// A writer keeps the compressed parts of what it wrote last; the bytes of a workbook are
// the same whatever it wrote before, in any order, as a fresh writer's and libxlsxwriter's.
TEST(SameParts, WhateverTheWriterWroteBefore)
{
    std::vector<std::pair<std::string, std::shared_ptr<Workbook>>> books;
    for (const Case& c : workbooks())
        books.emplace_back(c.name, c.make());
    books.emplace_back("hundredStationsAgain", exported(powerStations(100)));
    books.emplace_back("otherHundredStations", exported(noisyStations(100)));
    std::vector<QByteArray> fresh;
    for (const auto& [name, book] : books)
        fresh.push_back(xlsxBytes(*book));

    DeflatedParts forward;
    for (std::size_t i = 0; i < books.size(); ++i)
        EXPECT_TRUE(xlsxBytes(*books[i].second, forward) == fresh[i]) << books[i].first << " after the ones before it";
    DeflatedParts backward;
    for (std::size_t i = books.size(); i-- > 0;)
        EXPECT_TRUE(xlsxBytes(*books[i].second, backward) == fresh[i]) << books[i].first << " after the ones after it";
    DeflatedParts again;
    for (int round = 0; round < 2; ++round)
        for (std::size_t i : {std::size_t(1), books.size() - 1, std::size_t(1)})
            EXPECT_TRUE(xlsxBytes(*books[i].second, again) == fresh[i]) << books[i].first << " in round " << round;
    for (const std::size_t i : {std::size_t(0), books.size() - 1})
        expectSameParts(*books[i].second, &backward);
}

} // namespace

namespace {

// Past 255 characters (a text cell fitted to a very long text) the width is the widest a
// spreadsheet keeps, instead of a number wrapped around 16 bits.
TEST(XlsxFileWidths, AColumnTooWideIsWrittenAtTheWidest)
{
    auto book = Workbook::create(QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC));
    auto sheet = std::static_pointer_cast<Worksheet>(book->sheets().front());
    sheet->setValue(1, 1, QString(40000, u'W'));
    sheet->setColumnWidth(1, 40000 * 1.9);
    sheet->setColumnWidth(2, 255.0);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"wide.xlsx"_s);
    ASSERT_EQ(writeXlsx(*book, path), QString());
    EXPECT_TRUE(zipPart(path, u"xl/worksheets/sheet1.xml"_s)
                    .contains("<cols><col min=\"1\" max=\"1\" width=\"255.7109375\" customWidth=\"1\"/>"
                              "<col min=\"2\" max=\"2\" width=\"255.7109375\" customWidth=\"1\"/></cols>"));
}

} // namespace
