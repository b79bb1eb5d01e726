// SPDX-License-Identifier: GPL-3.0-or-later

// The whole-file writer on each system: what it does with a name that is free or taken,
// under each placing, that the bytes land as they are (no line ends changed), that a
// UTF-8 name with accents is the file's name, and that nothing is left beside the file.

#include "store/wholefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

using store::Placing;

namespace {

// Line ends of both kinds and a NUL byte: a writer in text mode would change them.
const std::string written = [] {
    const char bytes[] = "novo\r\nconteúdo\n\0fim";
    return std::string(bytes, sizeof bytes - 1);
}();

struct PlacingCase {
    const char* name;
    Placing placing;
    std::optional<std::string> before; // the file already at the name
    int error;                         // what the writer returns
    std::string after;                 // the file's bytes afterwards
};

void PrintTo(const PlacingCase& c, std::ostream* out) { *out << c.name; }

class WholeFile : public ::testing::TestWithParam<PlacingCase> {};

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(ausente)");
}

TEST_P(WholeFile, PlacesTheBytesOrLeavesTheOldFile)
{
    const PlacingCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = QDir(dir.path()).filePath(QStringLiteral("água açu.xlsx"));
    if (c.before) {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        ASSERT_EQ(old.write(c.before->data(), qint64(c.before->size())), qint64(c.before->size()));
    }
    EXPECT_EQ(store::writeWholeFile(path.toStdString(), written, c.placing), c.error);
    EXPECT_EQ(bytesOf(path), QByteArray::fromStdString(c.after));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("água açu.xlsx")})
        << "nothing is left beside the file";
}

INSTANTIATE_TEST_SUITE_P(
    Placings, WholeFile,
    ::testing::Values(PlacingCase{"replaceFree", Placing::Replace, std::nullopt, 0, written},
                      PlacingCase{"replaceTaken", Placing::Replace, "velho", 0, written},
                      PlacingCase{"keepFree", Placing::KeepExisting, std::nullopt, 0, written},
                      PlacingCase{"keepTaken", Placing::KeepExisting, "velho", EEXIST, "velho"},
                      PlacingCase{"privateFree", Placing::Private, std::nullopt, 0, written},
                      PlacingCase{"privateTaken", Placing::Private, "velho", EEXIST, "velho"},
                      PlacingCase{"privateUnsyncedFree", Placing::PrivateUnsynced, std::nullopt, 0, written},
                      PlacingCase{"privateUnsyncedTaken", Placing::PrivateUnsynced, "velho", EEXIST, "velho"}),
    [](const ::testing::TestParamInfo<PlacingCase>& row) { return std::string(row.param.name); });

TEST(WholeFileFolder, MissingIsToldAndNothingIsMade)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = QDir(dir.path()).filePath(QStringLiteral("falta/postos.csv"));
    for (const Placing placing : {Placing::Replace, Placing::KeepExisting, Placing::Private, Placing::PrivateUnsynced})
        EXPECT_EQ(store::writeWholeFile(path.toStdString(), written, placing), ENOENT);
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

} // namespace
