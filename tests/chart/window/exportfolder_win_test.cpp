// SPDX-License-Identifier: GPL-3.0-or-later

// Windows: the folder of the copies handed to a spreadsheet, under the user's own local
// application data, and the removal of old copies there.

#include "chart/window/exportfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

/// %LOCALAPPDATA% pointed at a fresh folder for one test.
class CopyFolder : public ::testing::Test {
protected:
    // The old value is read before the variable is replaced, so that TearDown can put it back.
    void SetUp() override
    {
        ASSERT_TRUE(local.isValid());
        saved = qEnvironmentVariable("LOCALAPPDATA");
        // Windows writes this variable with backslashes, so the test's path is given the same
        // form.
        qputenv("LOCALAPPDATA", QDir::toNativeSeparators(local.path()).toUtf8());
    }
    // This runs even when an ASSERT ends the test body early, so later tests do not see the
    // temporary folder.
    void TearDown() override { qputenv("LOCALAPPDATA", saved.toUtf8()); }

    QString quelvar() const { return QDir(local.path()).filePath(QStringLiteral("Quelvar")); }

    QTemporaryDir local;
    QString saved;
};

TEST_F(CopyFolder, IsQuelvarTmpUnderLocalAppDataMadeOnceAndKept)
{
    QString error;
    const QString folder = chartwindow::privateCopyFolder(&error);
    EXPECT_EQ(error, QString());
    // Both sides are made absolute so that the same folder compares equal however its path was put
    // together.
    EXPECT_EQ(QFileInfo(folder).absoluteFilePath(), QFileInfo(QDir(quelvar()).filePath(QStringLiteral("tmp"))).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(chartwindow::privateCopyFolder(&error), folder) << "the second call takes the folder it made";
}

TEST_F(CopyFolder, TakenByAFileIsANewFolderBeside)
{
    // The parent folder exists, but a plain file holds the name "tmp" inside it.
    ASSERT_TRUE(QDir().mkpath(quelvar()));
    QFile taken(QDir(quelvar()).filePath(QStringLiteral("tmp")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    QString error;
    const QString folder = chartwindow::privateCopyFolder(&error);
    EXPECT_EQ(error, QString());
    EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    // The new folder's own name is left open; what counts is that its parent is the Quelvar
    // folder.
    EXPECT_EQ(QFileInfo(QFileInfo(folder).absolutePath()).absoluteFilePath(), QFileInfo(quelvar()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(taken.fileName()).isFile()) << "what held the name is left as it was";
}

TEST_F(CopyFolder, OldCopiesGoOthersStay)
{
    QString error;
    const QString folder = chartwindow::privateCopyFolder(&error);
    ASSERT_FALSE(folder.isEmpty()) << error.toStdString();
    const QDateTime now = QDateTime::currentDateTime();
    // setFileTime needs the file open, so the time is set between the flush and the close.
    const auto file = [&](const QString& name, const QDateTime& written) {
        QFile f(QDir(folder).filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.flush(); // a write after the time is set would set it again
        EXPECT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
        f.close();
    };
    // Age and suffix must both match: the workbook two days old goes, while the one a minute old
    // and the old text file stay.
    file(QStringLiteral("velha.xlsx"), now.addDays(-2));
    file(QStringLiteral("nova.xlsx"), now.addSecs(-60));
    file(QStringLiteral("velha.txt"), now.addDays(-2));
    // A folder that carries the suffix of a copy is expected to stay too.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("pasta.xlsx")));
    chartwindow::removeOldCopies(folder, now);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("nova.xlsx"), QStringLiteral("pasta.xlsx"), QStringLiteral("velha.txt")}));
}

} // namespace
