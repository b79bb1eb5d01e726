/*
 * Pins down how a set's name and a time become an export file name, and how that name becomes a
 * fresh path in a folder. A table of awkward names runs through one parameterized test, which
 * compares the exact result where the row gives one and checks the general rules for each row. A
 * separate test asks twice for the same path with a file created in between. All of them share one
 * fixed time, so the stamp in the names is constant.
 */
#include "chart/window/exportfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace {

const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));

struct SafeName {
    const char* row;
    QString name;
    const char* expected; // null: only the general rules are checked
};

class ExportFileNameOf : public ::testing::TestWithParam<SafeName> {};

TEST_P(ExportFileNameOf, KeepsOnlySafeCharacters)
{
    const SafeName& c = GetParam();
    const QString name = chartwindow::exportFileName(c.name, when);
    if (c.expected) {
        EXPECT_EQ(name, QString::fromUtf8(c.expected));
    }
    EXPECT_FALSE(name.contains(QLatin1Char('/')));
    EXPECT_FALSE(name.contains(QStringLiteral("..")));
    // The stamp and suffix, as in "-20260304-050607.xlsx", take 21 characters, which leaves at
    // most 40 for the set's name; the row of 100 letters tests this limit.
    EXPECT_LE(name.size(), 40 + 21);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ExportFileNameOf,
    ::testing::Values(SafeName{"plain", QStringLiteral("exemplo"), "exemplo-20260304-050607.xlsx"},
                      SafeName{"accents", QStringLiteral("Água Clara"), "Agua_Clara-20260304-050607.xlsx"},
                      SafeName{"parentFolders", QStringLiteral("../../etc/passwd"), "______etc_passwd-20260304-050607.xlsx"},
                      SafeName{"forbidden", QStringLiteral("a/b\\c:d*e?f\"g<h>i|j"), "a_b_c_d_e_f_g_h_i_j-20260304-050607.xlsx"},
                      SafeName{"controls", QStringLiteral("tab\tnl\ncr\r\u0001"), "tab_nl_cr__-20260304-050607.xlsx"},
                      SafeName{"empty", QString(), "quelvar-20260304-050607.xlsx"},
                      SafeName{"blank", QStringLiteral("   "), "quelvar-20260304-050607.xlsx"},
                      SafeName{"otherScripts", QStringLiteral("нева 🌊"), "______-20260304-050607.xlsx"},
                      SafeName{"long", QString(100, QLatin1Char('x')), nullptr}),
    [](const ::testing::TestParamInfo<SafeName>& row) { return std::string(row.param.row); });

TEST(ExportFileName, NewPathStaysInTheFolderAndNeverReusesAFile)
{
    QTemporaryDir dir;
    const QString first = chartwindow::newExportPath(dir.path(), QStringLiteral("../fora"), when);
    EXPECT_EQ(QFileInfo(first).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    // The first path must exist on disk before the second call, or nothing would oblige that call
    // to pick another name.
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString second = chartwindow::newExportPath(dir.path(), QStringLiteral("../fora"), when);
    EXPECT_NE(second, first);
    EXPECT_EQ(QFileInfo(second).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
}

} // namespace
