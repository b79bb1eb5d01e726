// SPDX-License-Identifier: GPL-3.0-or-later
// A full disk under every file the program and its companion tool write: a small tmpfs of
// the test's own, filled up. The file that was there stays byte for byte, nothing new is
// left half-written, and the user is told "o disco está cheio" with the file's name.
#include "chart/window/exportfile.h"
#include "chart/window/frmworkbook.h"
#include "store/accessfile.h"
#include "store/jetwriter.h"
#include "support/fakemessages.h"
#include "support/qtprint.h"
#include "support/smalldisk.h"
#include "support/stationfile.h"

#include "../chart/window/fakedesktop.h"
#include "../chart/window/workbooks.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::SmallDisk;

// Returns an empty array when the file cannot be opened, so a missing file and an empty one look
// alike. The checks that compare with a non-empty old content fail in both cases.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only if the bytes left QFile's own buffer as well: write() can accept them all and a lack
// of space then shows up only in flush().
bool put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

/// The names in the disk's folder, the filler left out.
QStringList namesOn(const SmallDisk& disk)
{
    // Hidden entries are listed too, so a temporary file with a leading dot counts as something
    // left behind.
    QStringList names = QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral(".filler"));
    return names;
}

// The whole message, so a window test that compares with it also catches a wrong path or extra
// text.
QString diskFullFor(const QString& path)
{
    return QStringLiteral("Não foi possível gravar \"%1\": o disco está cheio.").arg(QDir::toNativeSeparators(path));
}

// The workbook window's files: "Salvar como" in each type, and the copy for a spreadsheet.
struct WindowCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* row;
    const char* name;   // the file the user saves to; empty: the copy for a spreadsheet
    bool existing;      // a good file is there already
    long long room;     // bytes left free on the disk
};

class FullDiskInTheWindow : public ::testing::TestWithParam<WindowCase> {};

// Runs the same command twice in one window: first on the filled disk, where it must fail without
// a trace, then with the filler gone, where it must succeed. The second half shows that the first
// failed for lack of space and that the window is still usable afterwards.
TEST_P(FullDiskInTheWindow, KeepsTheOldFileAndSaysTheDiskIsFull)
{
    const WindowCase& c = GetParam();
    SmallDisk disk;
    if (!disk.skipReason().isEmpty())
        GTEST_SKIP() << disk.skipReason().toStdString();

    // The window's desktop gets a pointer to this script, so it must outlive the window. What the
    // test sets later, such as saveTo, still reaches the window, and what the window opens can be
    // read back here.
    FakeDesktop::Script desktop;
    desktop.spreadsheet = QStringLiteral("calc.desktop");
    testsupport::FakeMessages messages;
    const auto book = testing_window::sampleWorkbook();
    QPointer<chartwindow::frmWorkbook> window
        = new chartwindow::frmWorkbook(book, QStringLiteral("exemplo"), std::make_unique<FakeDesktop>(&desktop));
    window->setMessages(messages);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    const bool copy = std::string(c.name).empty();
    QString path = disk.filePath(QString::fromUtf8(c.name));
    // Kept so that the variable can be put back: it belongs to the whole process, and later tests
    // would otherwise look for a folder on a disk that is gone.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (copy) { // the copies' folder, as the first copy leaves it
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(disk.path()));
        // The folder has to be made before the disk is filled, so that the lack of space strikes
        // the copy itself.
        ASSERT_TRUE(QDir().mkdir(disk.filePath(QStringLiteral("quelvar")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // The name depends on the current time, so this path is only close to the one the window
        // will choose a moment later.
        path = QDir(disk.filePath(QStringLiteral("quelvar"))).filePath(chartwindow::exportFileName(QStringLiteral("exemplo"), QDateTime::currentDateTime()));
    }
    // Not a real workbook or picture, just bytes that no export would produce, so any change to
    // the file shows.
    const QByteArray old(6000, 'o');
    if (c.existing) {
        ASSERT_TRUE(put(path, old));
    }
    // Filling comes after the old file is in place, since put() needs the space. A room of 0 stops
    // the first byte of data, while a few thousand bytes let a write begin and break off partway.
    ASSERT_TRUE(disk.fill(c.room));

    if (copy) {
        window->findChild<QAction*>(QStringLiteral("openInSpreadsheetAction"))->trigger();
        EXPECT_EQ(desktop.opened, QStringList()) << "a copy that was not written is never handed on";
        ASSERT_EQ(messages.told.size(), 1);
        // The 12 characters cut off are the 5 of ".xlsx" and the 7 before them, and the pattern
        // puts back only the hyphen. The window's own name may therefore differ from path in its
        // last six characters before the extension.
        EXPECT_TRUE(messages.told[0].startsWith(QStringLiteral("Não foi possível gravar \"%1-").arg(path.chopped(12))))
            << messages.told[0].toStdString();
        EXPECT_TRUE(messages.told[0].endsWith(QStringLiteral(".xlsx\": o disco está cheio."))) << messages.told[0].toStdString();
        // namesOn() sees only the top of the disk, so the copies' folder is listed here: neither a
        // partial copy nor a temporary file may remain.
        EXPECT_EQ(QDir(disk.filePath(QStringLiteral("quelvar"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
    } else {
        // The fake desktop gives this as the user's answer to the save dialog, and it stays in
        // force for the second attempt.
        desktop.saveTo = path;
        window->findChild<QAction*>(QStringLiteral("saveAsAction"))->trigger();
        EXPECT_EQ(messages.told, QStringList{diskFullFor(path)});
        EXPECT_EQ(namesOn(disk), c.existing ? QStringList{QFileInfo(path).fileName()} : QStringList());
    }
    if (c.existing) {
        EXPECT_EQ(contents(path), old);
    }

    // With room again, the same command writes the file.
    disk.empty();
    // Drops the message of the failed attempt, so that the list checked after the retry holds only
    // what the retry said.
    messages.told.clear();
    if (copy)
        window->findChild<QAction*>(QStringLiteral("openInSpreadsheetAction"))->trigger();
    else
        window->findChild<QAction*>(QStringLiteral("saveAsAction"))->trigger();
    EXPECT_EQ(messages.told, QStringList());
    if (copy) {
        // Only after the second trigger, which still needs the folder on the small disk.
        qputenv("XDG_RUNTIME_DIR", runtime);
        ASSERT_EQ(desktop.opened.size(), 1);
        // The retry picks a name from its own time, so the path is taken from what was handed to
        // the desktop.
        path = desktop.opened.front();
    }
    // The size check is needed beside the next one: a missing file reads as empty, which also
    // differs from the old bytes.
    EXPECT_GT(contents(path).size(), 100);
    EXPECT_NE(contents(path), old);
    // QPointer does not own the window, so it is deleted by hand, while the script and the
    // messages it uses still exist.
    delete window.data();
}

INSTANTIATE_TEST_SUITE_P(
    FullDisk, FullDiskInTheWindow,
    ::testing::Values(WindowCase{"workbookOverAGoodOne", "pasta.xlsx", true, 0},
                      WindowCase{"workbookOverAGoodOneWithSomeRoom", "pasta.xlsx", true, 4096},
                      WindowCase{"workbookUnderANewName", "nova.xlsx", false, 0},
                      WindowCase{"workbookUnderANewNameWithSomeRoom", "nova.xlsx", false, 4096},
                      WindowCase{"pngOverAGoodOne", "grafico.png", true, 0},
                      WindowCase{"pngWithSomeRoom", "grafico.png", false, 8192},
                      WindowCase{"svgOverAGoodOne", "grafico.svg", true, 0},
                      WindowCase{"svgWithSomeRoom", "grafico.svg", false, 4096},
                      WindowCase{"pdfOverAGoodOne", "grafico.pdf", true, 0},
                      WindowCase{"pdfWithSomeRoom", "grafico.pdf", false, 4096},
                      WindowCase{"copyForTheSpreadsheet", "", false, 0},
                      WindowCase{"copyForTheSpreadsheetWithSomeRoom", "", false, 4096}),
    [](const ::testing::TestParamInfo<WindowCase>& row) { return std::string(row.param.row); });

// The companion tool's files and the conversion of an Access file.
struct ToolRun {
    // Stays -1 if the tool did not start, crashed or ran past the time limit, so none of these
    // passes for the expected exit code 1.
    int code = -1;
    QString err;
};

ToolRun runTool(const QStringList& arguments, const QString& standardOutput = {})
{
    QProcess tool;
    // QProcess opens this file itself and connects it to the tool's output, as a shell redirection
    // would; the tool never learns its name.
    if (!standardOutput.isEmpty())
        tool.setStandardOutputFile(standardOutput);
    tool.start(QStringLiteral(QUELVAR_DB_PROGRAM), arguments);
    ToolRun run;
    if (tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit)
        run.code = tool.exitCode();
    run.err = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

enum class ToolWrite { ExportOverAGoodOne, ExportToANewFile, DiagnosticToAFile, ConvertToANewFile, ConvertInPlace };

struct ToolCase {
    const char* row;
    ToolWrite write;
    long long room;
};

class FullDiskForTheTool : public ::testing::TestWithParam<ToolCase> {};

// Sets up the sources away from the small disk, puts an old file on it where the case has one,
// fills it, and runs one write. The checks after the switch are shared, with old telling whether a
// file had to survive.
TEST_P(FullDiskForTheTool, KeepsTheOldFileAndSaysTheDiskIsFull)
{
    const ToolCase& c = GetParam();
    SmallDisk disk;
    if (!disk.skipReason().isEmpty())
        GTEST_SKIP() << disk.skipReason().toStdString();
    // The inputs live outside the small disk, so only the output meets the lack of space.
    QTemporaryDir elsewhere;
    const QString database = elsewhere.filePath(QStringLiteral("quelvar.mdb"));
    // Enough rows for the table to outgrow the 2048 bytes of the roomier export case: the station
    // names alone come to 1550 characters.
    std::vector<testsupport::StationRow> rows;
    for (int i = 0; i < 60; ++i)
        rows.push_back({QStringLiteral("exemplo"), QStringLiteral("Posto %1 com um nome longo").arg(i),
                        QStringLiteral("Rio %1").arg(i), 50.0 + i * 37.5, 8.0 + i * 1.25});
    testsupport::makeStationFile(database, rows);
    jet::TableSpec access{"quelvar",
                          {{"nome", jet::Text, 50}, {"posto", jet::Text, 50}, {"rio", jet::Text, 50},
                           {"area", jet::Double}, {"vazao", jet::Double}},
                          {}};
    // The converted file must not fit in the 8192 bytes of the roomiest case. The texts alone come
    // to 7490 characters, before the numbers and the file's own structure.
    for (int i = 0; i < 400; ++i)
        access.rows.push_back({std::string("exemplo"), "posto " + std::to_string(i), std::string("rio"), 10.0 + i, 1.0 + i});

    const QString path = disk.filePath(c.write == ToolWrite::DiagnosticToAFile ? QStringLiteral("diagnostico.csv")
                                       : c.write == ToolWrite::ConvertToANewFile || c.write == ToolWrite::ConvertInPlace
                                           ? QStringLiteral("quelvar.mdb")
                                           : QStringLiteral("postos.csv"));
    // Stays empty when no file was there before, and the final checks choose their branch by that.
    QByteArray old;
    if (c.write == ToolWrite::ExportOverAGoodOne) {
        old = QByteArray(3000, 'o');
        ASSERT_TRUE(put(path, old));
    }
    // Here the file to convert is itself on the small disk, so it must be written before the
    // filling, and its bytes are what must survive.
    if (c.write == ToolWrite::ConvertInPlace) {
        jet::writeFile(QFile::encodeName(path).toStdString(), jet::Version::Jet4, {access});
        old = contents(path);
    }
    const QString accessFile = elsewhere.filePath(QStringLiteral("antigo.mdb"));
    jet::writeFile(QFile::encodeName(accessFile).toStdString(), jet::Version::Jet4, {access});
    ASSERT_TRUE(disk.fill(c.room));

    QString told;
    switch (c.write) {
    case ToolWrite::ExportOverAGoodOne:
    case ToolWrite::ExportToANewFile: {
        QStringList arguments{QStringLiteral("export"), database, QStringLiteral("exemplo"), path};
        if (c.write == ToolWrite::ExportOverAGoodOne)
            arguments << QStringLiteral("--sobrescrever");
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.code, 1);
        told = run.err;
        break;
    }
    case ToolWrite::DiagnosticToAFile: {
        const ToolRun run = runTool({QStringLiteral("diagnostico"), database, QStringLiteral("exemplo")}, path);
        EXPECT_EQ(run.code, 1);
        told = run.err;
        break;
    }
    case ToolWrite::ConvertToANewFile: {
        const ToolRun run = runTool({QStringLiteral("convert"), accessFile, path});
        EXPECT_EQ(run.code, 1);
        told = run.err;
        break;
    }
    case ToolWrite::ConvertInPlace: {
        // Calls the store directly instead of running the tool, so there is no exit code and only
        // the returned error text is checked.
        const std::string file = QFile::encodeName(path).toStdString();
        told = QString::fromStdString(store::access::convertInPlace(file, store::access::freeBackupName(file)).error);
        break;
    }
    }
    EXPECT_TRUE(told.contains(QStringLiteral("o disco está cheio"))) << told.toStdString();
    if (c.write != ToolWrite::DiagnosticToAFile) { // the shell made the file the table goes to
        EXPECT_TRUE(told.contains(path)) << told.toStdString();
    }
    if (!old.isEmpty()) {
        EXPECT_EQ(contents(path), old);
        // The original name must be the only one left, which also rules out a leftover backup or a
        // half-converted file.
        EXPECT_EQ(namesOn(disk), QStringList{QFileInfo(path).fileName()});
    } else if (c.write != ToolWrite::DiagnosticToAFile) {
        EXPECT_EQ(namesOn(disk), QStringList());
    }
}

INSTANTIATE_TEST_SUITE_P(
    FullDisk, FullDiskForTheTool,
    ::testing::Values(ToolCase{"exportOverAGoodOne", ToolWrite::ExportOverAGoodOne, 0},
                      ToolCase{"exportOverAGoodOneWithSomeRoom", ToolWrite::ExportOverAGoodOne, 2048},
                      ToolCase{"exportToANewFile", ToolWrite::ExportToANewFile, 0},
                      ToolCase{"diagnosticSentToAFile", ToolWrite::DiagnosticToAFile, 0},
                      ToolCase{"accessConversionToANewFile", ToolWrite::ConvertToANewFile, 0},
                      ToolCase{"accessConversionWithSomeRoom", ToolWrite::ConvertToANewFile, 8192},
                      ToolCase{"accessConversionInPlace", ToolWrite::ConvertInPlace, 4096}),
    [](const ::testing::TestParamInfo<ToolCase>& row) { return std::string(row.param.row); });

} // namespace
