// SPDX-License-Identifier: GPL-3.0-or-later
// What a paste writes, planned from the clipboard's text and the rows it lands on,
// without a grid: which cells change, which rows are added, how many filled cells the
// question counts.

#include "ui/clipboard.h"
#include "ui/pasteplan.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using ui::PastePlan;
using ui::PasteTarget;

namespace {

/// A stored row as the file holds it: nome, posto, rio, area, vazao.
using Stored = std::vector<QVariant>;

const QVariant null;

/// "name=value" for each column of a change, in column-name order; NULL as "NULL".
QString describe(const QVariantMap& values)
{
    QStringList fields;
    for (auto it = values.begin(); it != values.end(); ++it)
        fields << it.key() + QLatin1Char('=') + (it.value().isNull() ? QStringLiteral("NULL") : it.value().toString());
    return fields.join(QLatin1Char(' '));
}

struct PasteCase {
    const char* row;
    std::vector<Stored> stored;
    const char* text;         // as the clipboard holds it
    int targetRow;            // the current cell
    int targetColumn;
    QStringList updates;      // "index: name=value ..."
    QStringList inserts;      // "name=value ..."
    int overwritten;
};

void PrintTo(const PasteCase& c, std::ostream* out) { *out << c.row; }

class PlanOfAPaste : public ::testing::TestWithParam<PasteCase> {};

TEST_P(PlanOfAPaste, ChangesOnlyWhatDiffersAndAddsRowsPastTheEnd)
{
    const PasteCase& c = GetParam();
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    const ui::PasteRows pasted = ui::readPaste(QString::fromUtf8(c.text), c.targetColumn, brazil);
    ASSERT_TRUE(pasted.error.isEmpty()) << pasted.error.toStdString();

    PasteTarget target;
    target.row = c.targetRow;
    target.column = c.targetColumn;
    target.storedRows = int(c.stored.size());
    target.onNewLine = c.targetRow >= target.storedRows;
    target.set = QStringLiteral("rio doce");
    target.stored = [&c](int row, int column) { return c.stored.at(std::size_t(row)).at(std::size_t(column)); };
    const PastePlan plan = ui::planPaste(pasted, target);

    QStringList updates;
    for (const auto& u : plan.updates)
        updates << QStringLiteral("%1: %2").arg(u.index).arg(describe(u.changes));
    QStringList inserts;
    for (const QVariantMap& r : plan.inserts)
        inserts << describe(r);
    EXPECT_EQ(updates, c.updates);
    EXPECT_EQ(inserts, c.inserts);
    EXPECT_EQ(plan.overwritten, c.overwritten);
    EXPECT_EQ(plan.isEmpty(), c.updates.isEmpty() && c.inserts.isEmpty());
    EXPECT_EQ(plan.undo.set, QStringLiteral("rio doce"));
    EXPECT_EQ(plan.undo.action, QStringLiteral("a colagem"));
}

const std::vector<Stored> twoRows{
    {QStringLiteral("rio doce"), QStringLiteral("P1"), null, 10.0, 1.5},
    {QStringLiteral("rio doce"), QStringLiteral("P2"), QStringLiteral(""), qlonglong(20), null},
};

INSTANTIATE_TEST_SUITE_P(
    Paste, PlanOfAPaste,
    ::testing::Values(
        PasteCase{"InsideOverEmptyCells", twoRows, "R1\nR2\n", 0, 2, {"0: rio=R1", "1: rio=R2"}, {}, 0},
        PasteCase{"InsideOverFilledCellsCountsThem", twoRows, "Q1\tS1\nQ2\tS2\n", 0, 1,
                  {"0: posto=Q1 rio=S1", "1: posto=Q2 rio=S2"}, {}, 2},
        PasteCase{"SameValuesChangeNothing", twoRows, "P1\t\t10\t1,5\n", 0, 1, {}, {}, 0},
        // The file holds 20 as an integer; the paste reads it as a number: the same value.
        PasteCase{"AnIntegerStoredEqualsTheSameNumberPasted", twoRows, "20\n", 1, 3, {}, {}, 0},
        PasteCase{"OnlyTheCellsThatDifferChange", twoRows, "P1\tnovo\t10\t2\n", 0, 1, {"0: rio=novo vazao=2"}, {}, 1},
        PasteCase{"AnEmptyFieldClearsAFilledCell", twoRows, "\t\n", 0, 1, {"0: posto=NULL"}, {}, 1},
        // An empty text in the file is no filled cell: replacing it asks nothing.
        PasteCase{"AnEmptyTextIsNoFilledCell", twoRows, "x\n", 1, 2, {"1: rio=x"}, {}, 0},
        PasteCase{"OverTheEndAddsRowsOfTheSet", twoRows, "Q2\nQ3\nQ4\n", 1, 1,
                  {"1: posto=Q2"}, {"nome=rio doce posto=Q3", "nome=rio doce posto=Q4"}, 1},
        PasteCase{"OnTheNewRowLineEveryLineIsANewRow", twoRows, "P1\tR\t1\t2\nP9\t\t3\t\n", 2, 1, {},
                  {"area=1 nome=rio doce posto=P1 rio=R vazao=2", "area=3 nome=rio doce posto=P9"}, 0},
        PasteCase{"OnAnEmptySet", {}, "A\n", 0, 1, {}, {"nome=rio doce posto=A"}, 0},
        PasteCase{"ABlankLineAddsNoRow", twoRows, "A\n\t\nB\n", 2, 1, {}, {"nome=rio doce posto=A", "nome=rio doce posto=B"}, 0},
        // Over stored rows a blank line is a line of empty cells, as a spreadsheet pastes it.
        PasteCase{"ABlankLineOverARowClearsItsCells", twoRows, "\nQ2\n", 0, 1, {"0: posto=NULL", "1: posto=Q2"}, {}, 2},
        // Whole rows carry a set name: it never moves a row to another set.
        PasteCase{"WholeRowsNeverChangeTheSetName", twoRows, "outro\tP1\tR\t10\t1,5\n", 0, 0, {"0: rio=R"}, {}, 0},
        PasteCase{"WholeRowsOnTheNewRowLineGoToTheSetShown", twoRows, "outro\tP5\t\t\t\n", 2, 0, {},
                  {"nome=rio doce posto=P5"}, 0},
        PasteCase{"NumbersWithTheDecimalComma", twoRows, "10,25\t0,5\n", 1, 3, {"1: area=10.25 vazao=0.5"}, {}, 1}),
    [](const ::testing::TestParamInfo<PasteCase>& row) { return std::string(row.param.row); });

} // namespace
