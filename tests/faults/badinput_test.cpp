// SPDX-License-Identifier: GPL-3.0-or-later
// What users type that a program gets wrong easily: odd set names through the main
// window's lookup, and odd numbers in the grid's numeric cells. Every case says its
// outcome: stored exactly, or refused with a message naming the column while the typed
// text stays in the cell for correction.
#include "app/frmquelvar.h"
#include "store/datasource.h"
#include "ui/grid.h"
#include "store/number.h"
#include "ui/stationmodel.h"
#include "support/qtprint.h"
#include "support/fakemessages.h"
#include "support/mainwindow.h"
#include "support/stationfile.h"
#include "support/waits.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>

using app::frmQuelvar;
using testsupport::StationRow;

namespace {

/// The set name of every row, as the bytes the file holds, in rowid order.
std::vector<QByteArray> storedNames(const QString& path)
{
    std::vector<QByteArray> out;
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT CAST(nome AS BLOB), typeof(nome) FROM quelvar ORDER BY rowid", -1, &st, nullptr)
        == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "text");
            out.emplace_back(static_cast<const char*>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
        }
    } else {
        ADD_FAILURE() << sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

class BadInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        path = dir.filePath(QStringLiteral("quelvar.mdb"));
    }
    void TearDown() override
    {
        delete window.data();
        QLocale::setDefault(QLocale::c());
    }

    void open(const std::vector<StationRow>& rows)
    {
        testsupport::makeStationFile(path, rows);
        window = new frmQuelvar;
        fake.answer = true;
        window->setMessages(fake);
        window->loadDatabase(path);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.data())) << "the main window shown and active";
    }
    /// A name typed into the name box and Enter. With every question answered Yes,
    /// a lookup ends in the grid, on the set's rows or on its new row.
    void lookup(const QString& name)
    {
        txtNome()->setFocus();
        txtNome()->setText(name);
        QTest::keyClick(txtNome(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([this] { return grdQuelvar()->isAncestorOf(QApplication::focusWidget()); }))
            << "the lookup ended in the grid";
    }
    QLineEdit* txtNome() const { return testsupport::nameBox(window); }
    ui::Grid* grdQuelvar() const { return testsupport::grid(window); }
    store::DataSource* Data1() const { return testsupport::dataSource(window); }
    ui::StationModel* model() const { return grdQuelvar()->model(); }
    QString cell(int row, int column) const { return model()->data(model()->index(row, column)).toString(); }

    QTemporaryDir dir;
    QString path;
    QPointer<frmQuelvar> window;
    testsupport::FakeMessages fake;
    QStringList& messages = fake.told;
};

struct SetNameCase {
    const char* what;
    QString typed; // into the name box
    QString decoy; // an existing set that a careless lookup or store would mix up with it
    QString stored = {}; // the set's name, when it is not the typed text lower-cased
};

std::vector<SetNameCase> setNameCases()
{
    const QString longName = QStringLiteral("Rio ") + QString(9996, QChar(u'á'));
    return {
        {"quotes", QStringLiteral("O'Brien \"Rio\""), QStringLiteral("o''brien \"rio\"")},
        {"percent", QStringLiteral("50% Sul"), QStringLiteral("50x sul")},
        {"underscore", QStringLiteral("a_b"), QStringLiteral("axb")},
        {"backslashes", QStringLiteral("C:\\Rios\\Novo"), QStringLiteral("c:\\\\rios\\\\novo")},
        {"NUL character", QStringLiteral("rio") + QChar(u'\0') + QStringLiteral("doce"), QStringLiteral("rio")},
        {"10,000 characters", longName, longName.left(255).toLower()},
        {"100,000 characters", QString(100000, QChar(u'x')), QString(32767, QChar(u'x'))},
        {"right-to-left text", QStringLiteral("نهر \u200Fالنيل"), QStringLiteral("نهر النيل")},
        {"emoji", QStringLiteral("Rio 🌊 Azul 👩‍🔬"), QStringLiteral("rio ? azul ?")},
        // "Água Clara" with the acute apart from its letter, as pasted from some systems
        {"accent apart from its letter", QStringLiteral("A\u0301gua Clara"), QStringLiteral("agua clara"),
         QStringLiteral("\u00E1gua clara")},
    };
}

/// A case's description as a test name: letters, digits and underscores.
std::string rowName(const char* what)
{
    std::string out(what);
    for (char& c : out) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return out;
}

class SetName : public BadInputTest, public ::testing::WithParamInterface<SetNameCase> {};

// Every case's name is looked up among the decoys of all the cases.
TEST_P(SetName, IsLookedUpCreatedAndStoredExactly)
{
    const SetNameCase& c = GetParam();
    const std::vector<SetNameCase> cases = setNameCases();
    std::vector<StationRow> decoys;
    for (const SetNameCase& other : cases)
        decoys.push_back({other.decoy, QStringLiteral("decoy"), {}, 1.0, 1.0});
    open(decoys);
    std::vector<QByteArray> expected = storedNames(path);
    ASSERT_EQ(expected.size(), cases.size());

    ASSERT_GE(txtNome()->maxLength(), c.typed.size()); // the box would cut a longer name
    // Pasted into the box, the name is taken whole.
    QGuiApplication::clipboard()->setText(c.typed);
    txtNome()->clear();
    txtNome()->setFocus();
    QTest::keyClick(txtNome(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(txtNome()->text(), c.typed) << "pasted whole";
    const QString name = c.stored.isEmpty() ? c.typed.toLower() : c.stored;
    // Not found (the decoy is another set): asked, and Yes starts the set's row.
    fake.asked.clear();
    lookup(c.typed);
    EXPECT_EQ(window->VarNome(), name);
    EXPECT_EQ(fake.asked, QStringList{QStringLiteral("Quelvar não encontrada. Incluir?")});
    EXPECT_EQ(fake.titles, QStringList{QStringLiteral("Alerta")});
    EXPECT_EQ(Data1()->recordCount(), 0);
    ASSERT_TRUE(model()->pendingIsNew());
    EXPECT_EQ(cell(0, 0), name);
    model()->setData(model()->index(0, 1), QStringLiteral("posto"));
    ASSERT_TRUE(grdQuelvar()->commitPending()) << messages.join('\n').toStdString();

    // The file holds the lower-cased name byte for byte, and the decoys as they were.
    expected.push_back(name.toUtf8());
    EXPECT_EQ(storedNames(path), expected);

    // Looked up again, it finds exactly its own row.
    fake.asked.clear();
    lookup(c.typed);
    EXPECT_TRUE(fake.asked.isEmpty());
    ASSERT_EQ(Data1()->recordCount(), 1);
    EXPECT_EQ(Data1()->field(QStringLiteral("nome")).toString(), name);
    EXPECT_EQ(Data1()->field(QStringLiteral("posto")).toString(), QStringLiteral("posto"));
    ASSERT_TRUE(testsupport::runQueuedWork()); // for the check that nothing was told
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(testsupport::integrity(path), QStringLiteral("ok"));
}

INSTANTIATE_TEST_SUITE_P(BadInput, SetName, ::testing::ValuesIn(setNameCases()),
                         [](const ::testing::TestParamInfo<SetNameCase>& row) { return rowName(row.param.what); });

struct StoredFormCase {
    const char* what;
    std::vector<QString> stored; // the sets in the file, one row each, posto "1", "2"...
    QString typed;
    int found;                   // the row the lookup shows (its posto), 0 for none
};

// Another program may have stored a name with its accents apart from the letters
// (decomposed): the lookup finds that set when no set has the composed name, and rows
// added to it keep its name as the file has it, so that it stays one set.
std::vector<StoredFormCase> storedFormCases()
{
    const QString composed = QStringLiteral("\u00E1gua"), decomposed = QStringLiteral("a\u0301gua");
    return {
        {"decomposed found by the composed name", {QStringLiteral("agua"), decomposed}, QStringLiteral("\u00C1gua"), 2},
        {"decomposed found by the decomposed name", {decomposed}, QStringLiteral("A\u0301gua"), 1},
        {"composed found by the decomposed name", {composed}, QStringLiteral("A\u0301gua"), 1},
        {"composed before decomposed", {decomposed, composed}, composed, 2},
        {"a capital is another name", {QStringLiteral("A\u0301gua")}, composed, 0},
    };
}

void PrintTo(const StoredFormCase& c, std::ostream* out) { *out << c.what; }

class StoredForm : public BadInputTest, public ::testing::WithParamInterface<StoredFormCase> {};

TEST_P(StoredForm, IsFoundAndKeptAsTheFileHasIt)
{
    const StoredFormCase& c = GetParam();
    std::vector<StationRow> rows;
    for (std::size_t i = 0; i < c.stored.size(); ++i)
        rows.push_back({c.stored[i], QString::number(i + 1), {}, 1.0, 1.0});
    open(rows);
    const std::vector<QByteArray> before = storedNames(path);

    fake.asked.clear();
    lookup(c.typed);
    if (c.found == 0) {
        EXPECT_EQ(fake.asked, QStringList{QStringLiteral("Quelvar não encontrada. Incluir?")});
        EXPECT_EQ(window->VarNome(), QStringLiteral("\u00E1gua"));
        EXPECT_EQ(storedNames(path), before);
        return;
    }
    EXPECT_TRUE(fake.asked.isEmpty()) << fake.asked.join('\n').toStdString();
    ASSERT_EQ(Data1()->recordCount(), 1);
    EXPECT_EQ(Data1()->field(QStringLiteral("posto")).toString(), QString::number(c.found));
    const QString name = c.stored[std::size_t(c.found - 1)];
    EXPECT_EQ(window->VarNome(), name);

    // A row added to the set, a row pasted into it and a row whose Nome is typed again
    // stay in it.
    ui::Grid* grid = grdQuelvar();
    grid->view()->setCurrentIndex(model()->index(model()->newRowLine(), 1));
    grid->setText(QStringLiteral("novo")); // as the program fills a cell in
    model()->setData(model()->index(model()->pendingRow(), 2), QStringLiteral("Rio")); // as the user types
    ASSERT_TRUE(grid->commitPending()) << messages.join('\n').toStdString();
    grid->view()->setCurrentIndex(model()->index(model()->newRowLine(), 1));
    ASSERT_TRUE(grid->paste(QStringLiteral("colado\tRio\n"))) << messages.join('\n').toStdString();
    model()->setData(model()->index(0, 0), c.typed);
    ASSERT_TRUE(grid->commitPending()) << messages.join('\n').toStdString();
    std::vector<QByteArray> expected = before; // nothing already in the file was rewritten
    expected.push_back(name.toUtf8());
    expected.push_back(name.toUtf8());
    EXPECT_EQ(storedNames(path), expected);
    lookup(c.typed);
    EXPECT_EQ(Data1()->recordCount(), 3);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(BadInput, StoredForm, ::testing::ValuesIn(storedFormCases()),
                         [](const ::testing::TestParamInfo<StoredFormCase>& row) { return rowName(row.param.what); });

struct NumberCase {
    const char* name;
    const char* typed;
    std::optional<double> stored; // NaN for "stored as no value"; nullopt when refused
    const char* reason;           // part of the refusal's message
};

const double none = std::nan("");

const NumberCase numberCases[] = {
    {"Letters", "abc", {}, "não é um número"},
    {"TwoDecimalCommas", "1,2,3", {}, "não é um número"},
    {"DotAsDecimalPoint", "1.43", {}, "use vírgula para os decimais"},   // a group separator out of place
    {"DotsOutOfPlace", "12.34.5", {}, "use vírgula para os decimais"},
    {"DotGroupsThousands", "1.432", 1432.0, nullptr},                    // thousands written with a dot
    {"GroupedThousandsAndDecimals", "1.234,5", 1234.5, nullptr},
    {"TooLarge", "1e309", {}, "grande demais"},
    {"TooSmall", "1e-400", {}, "pequeno demais"},
    {"TooSmallCountingTheDigits", "0,000001e-320", {}, "pequeno demais"},                  // the digits before the exponent count
    {"TooLargeCountingTheDigits", "123456789012345678901234567890e280", {}, "grande demais"}, // as they do here
    {"NaN", "NaN", {}, "não é um número"},
    {"Infinity", "inf", {}, "não é um número"},
    {"Negative", "-5", {}, "negativo"},
    {"SlightlyNegative", "-0,001", {}, "negativo"},
    {"SurroundingSpaces", " 12,5 ", 12.5, nullptr},
    {"MinusZero", "-0", 0.0, nullptr},
    {"Zero", "0", 0.0, nullptr},
    {"OnlySpaces", "   ", none, nullptr},
    {"Empty", "", none, nullptr},
};

/// A numeric column (3 area, 4 vazao) and what is typed into it.
class NumericCell : public BadInputTest, public ::testing::WithParamInterface<std::tuple<int, NumberCase>> {};

TEST_P(NumericCell, StoresANumberOrKeepsTheTextWithTheReason)
{
    const auto& [column, c] = GetParam();
    open({{QStringLiteral("s"), QStringLiteral("Ponte"), {}, 10.0, 1.0}});
    lookup(QStringLiteral("s"));
    ASSERT_EQ(Data1()->recordCount(), 1);

    const QString caption = ui::StationModel::caption(column).simplified();
    SCOPED_TRACE(caption.toStdString() + " ← \"" + c.typed + "\"");
    const QString typed = QString::fromUtf8(c.typed);
    const QVariant before = testsupport::readAll(path)[0][column + 1];
    messages.clear();
    model()->setData(model()->index(0, column), typed);
    if (!c.stored) {
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(QStringLiteral("\"%1\"").arg(caption))) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(QStringLiteral("\"%1\"").arg(typed))) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.reason))) << messages[0].toStdString();
        EXPECT_EQ(cell(0, column), typed);
        EXPECT_FALSE(grdQuelvar()->commitPending());
        EXPECT_EQ(testsupport::readAll(path)[0][column + 1], before);
        model()->discardPending();
    } else {
        EXPECT_TRUE(grdQuelvar()->commitPending());
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        const QVariant stored = testsupport::readAll(path)[0][column + 1];
        if (std::isnan(*c.stored)) {
            EXPECT_TRUE(stored.isNull());
            EXPECT_EQ(cell(0, column), QString());
        } else {
            EXPECT_EQ(stored.toDouble(), *c.stored);
            EXPECT_FALSE(std::signbit(stored.toDouble()));
            // What the cell shows reads back as the stored value.
            const store::NumberInput shown = store::parseNumber(cell(0, column));
            EXPECT_TRUE(shown.ok && shown.value.toDouble() == *c.stored) << cell(0, column).toStdString();
        }
    }
    EXPECT_EQ(testsupport::integrity(path), QStringLiteral("ok"));
}

INSTANTIATE_TEST_SUITE_P(BadInput, NumericCell, ::testing::Combine(::testing::Values(3, 4), ::testing::ValuesIn(numberCases)),
                         [](const ::testing::TestParamInfo<std::tuple<int, NumberCase>>& row) {
                             return std::string(std::get<0>(row.param) == 3 ? "Area_" : "Vazao_") + std::get<1>(row.param).name;
                         });

} // namespace
