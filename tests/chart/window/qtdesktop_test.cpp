// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop through the freedesktop.org tools, with small scripts standing in for
// xdg-mime and xdg-open.
#include "chart/window/qtdesktop.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

using chartwindow::QtDesktop;

namespace {

// Gives each test a folder for its scripts and a way to wait. The desktop answers through
// callbacks once a process has ended, so a test keeps the desktop, the context object and the
// result alive until `answered` returns.
class DesktopTools : public ::testing::Test {
protected:
    /// A shell script in the temporary folder, runnable.
    QString script(const QString& name, const QByteArray& body)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        // Closed before anyone runs it: the text must be on disk, and Linux refuses to execute a
        // file that is still open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    /// Waits for the answer of a tool run by the desktop; false when none came.
    template <typename T>
    static bool answered(const std::optional<T>& answer)
    {
        // Generous: the answer arrives when the process ends; only a hang would reach it.
        return QTest::qWaitFor([&answer] { return answer.has_value(); }, 30000);
    }
    // Asks one query and waits for it. The result tells two cases apart: no value means that no
    // answer came, while an empty string is an answer that names no application. The opener,
    // `true`, plays no part here.
    std::optional<QString> findWith(const QString& tool)
    {
        QtDesktop desktop(tool, QStringLiteral("true"));
        QObject context;
        std::optional<QString> found;
        desktop.findSpreadsheet(&context, [&found](const QString& application) { found = application; });
        EXPECT_TRUE(answered(found)) << "an answer from " << tool.toStdString();
        return found;
    }

    QTemporaryDir dir;
};

TEST_F(DesktopTools, TheSpreadsheetIsTheApplicationRegisteredForXlsx)
{
    const QString args = dir.filePath(QStringLiteral("args"));
    const QString registered = script(QStringLiteral("registered"),
                                      "echo \"$@\" > '" + args.toUtf8() + "'\necho libreoffice-calc.desktop");
    // Named as its desktop entry names it, in the user's language where the entry has it;
    // without an entry, by the entry's file name.
    const QString data = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/applications")));
    // Kept so that the process environment can be put back after the lookups.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME"), dataDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", data.toUtf8());
    // Points the system-wide search at a folder that doesn't exist, so entries installed on the
    // machine can't supply a name.
    qputenv("XDG_DATA_DIRS", dir.filePath(QStringLiteral("nenhuma")).toUtf8());
    // The entry file isn't written yet, so the name is what remains of `libreoffice-calc.desktop`
    // without its suffix.
    EXPECT_EQ(findWith(registered), QStringLiteral("libreoffice-calc"));
    QFile entry(data + QStringLiteral("/applications/libreoffice-calc.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // Four names compete: German, the plain one, Brazilian Portuguese, and one in a second group.
    // Under pt_BR the `pt_BR` name must win; under en_US, which has none of its own, the plain
    // one. `Nova planilha` belongs to an action, not to the application.
    entry.write("[Desktop Entry]\nType=Application\nName[de]=LibreOffice Tabellen\nName=LibreOffice Calc\n"
                "Name[pt_BR]=LibreOffice Calc (planilha)\nExec=localc %U\n[Desktop Action New]\nName=Nova planilha\n");
    entry.close();
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    EXPECT_EQ(findWith(registered), QStringLiteral("LibreOffice Calc (planilha)"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(findWith(registered), QStringLiteral("LibreOffice Calc"));
    QLocale::setDefault(before);
    qputenv("XDG_DATA_HOME", dataHome);
    qputenv("XDG_DATA_DIRS", dataDirs);
    QFile asked(args);
    ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
    // Each run overwrote the file, so this is the last query. `echo` joins the arguments with
    // spaces and adds the newline that `trimmed` takes off.
    EXPECT_EQ(asked.readAll().trimmed(), QByteArray("query default ") + chartwindow::XlsxMimeType);

    // Nothing registered prints nothing and still succeeds; a failing or missing tool tells nothing either.
    EXPECT_EQ(findWith(script(QStringLiteral("none"), "exit 0")), QString());
    // The script prints a name and then exits with 1: the exit code outweighs the output.
    EXPECT_EQ(findWith(script(QStringLiteral("failing"), "echo calc.desktop; exit 1")), QString());
    EXPECT_EQ(findWith(dir.filePath(QStringLiteral("missing"))), QString());
}

TEST_F(DesktopTools, NoAnswerOnceTheWindowIsGone)
{
    QtDesktop desktop(script(QStringLiteral("slow"), "sleep 1; echo calc.desktop"), QStringLiteral("true"));
    // Declared outside the block, since the callback holds a reference to it and must not outlive
    // it.
    bool called = false;
    {
        // The context is destroyed at the closing brace, while the script still sleeps. The
        // callback is tied to its lifetime, not to that of `desktop`, which lives on to the end of
        // the test.
        QObject context;
        desktop.findSpreadsheet(&context, [&called](const QString&) { called = true; });
    }
    QtDesktop other(script(QStringLiteral("quick"), "echo calc.desktop"), QStringLiteral("true"));
    QObject context;
    std::optional<QString> found;
    other.findSpreadsheet(&context, [&found](const QString& application) { found = application; });
    ASSERT_TRUE(answered(found)) << "the answer of the quick query";
    EXPECT_FALSE(called);
}

struct OpenerCase {
    const char* name; // of the script standing in for xdg-open
    QByteArray body;  // `%1`: the file it writes its arguments to
    bool fails;
    const char* message; // what the user is told; `%1`: the opener
};

class OpenerExit : public DesktopTools, public ::testing::WithParamInterface<OpenerCase> {};

TEST_P(OpenerExit, TellsWhetherTheFileWasOpened)
{
    const OpenerCase& c = GetParam();
    const QString args = dir.filePath(QStringLiteral("opened"));
    // A copy, because the parameter is const and the path of the temporary folder is known only
    // now.
    QByteArray body = c.body;
    body.replace("%1", args.toUtf8());
    const QString opener = script(QString::fromUtf8(c.name), body);
    QtDesktop desktop(QStringLiteral("true"), opener);
    QObject context;
    std::optional<QString> error;
    // The path has spaces on purpose: split by a shell, it would reach the script as several
    // arguments and `$1` would hold just `/tmp/pasta`.
    desktop.openInSpreadsheet(&context, QStringLiteral("/tmp/pasta de trabalho.xlsx"),
                              [&error](const QString& message) { error = message; });
    ASSERT_TRUE(answered(error)) << "the opener's answer";
    // An empty message stands for success; a failure carries the text for the user.
    EXPECT_EQ(error->isEmpty(), !c.fails) << error->toStdString();
    const QString told = QString::fromUtf8(c.message);
    // The successful case has no `%1`, and `arg` on a text without a place marker logs a warning,
    // so the empty text is compared as it is.
    EXPECT_EQ(*error, told.isEmpty() ? told : told.arg(opener));
    if (!c.fails) {
        QFile opened(args);
        ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
        EXPECT_EQ(opened.readAll().trimmed(), QByteArray("/tmp/pasta de trabalho.xlsx")); // one argument, no shell
    }
}

// The rows cover a normal exit, an exit with a code, and a death by signal: `$$` is the shell's
// own process id, so the script kills itself and there is no exit code to report.
INSTANTIATE_TEST_SUITE_P(
    Openers, OpenerExit,
    ::testing::Values(OpenerCase{"opens", "echo \"$1\" > '%1'", false, ""},
                      OpenerCase{"no-application", "exit 3", true, "A planilha não pôde ser aberta: %1 terminou com o código 3."},
                      OpenerCase{"killed", "kill -9 $$", true, "O programa que abre a planilha (%1) terminou de forma anormal."}),
    [](const ::testing::TestParamInfo<OpenerCase>& row) {
        std::string name = row.param.name;
        // Test names in gtest may hold letters, digits and underscores, so `no-application`
        // becomes `no_application`.
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST_F(DesktopTools, AMissingOpenerIsTold)
{
    // Nothing is created at this path, so the process fails to start; that is another route to the
    // callback than a process that ends badly.
    const QString program = dir.filePath(QStringLiteral("missing"));
    QtDesktop missing(QStringLiteral("true"), program);
    QObject context;
    std::optional<QString> error;
    missing.openInSpreadsheet(&context, QStringLiteral("/tmp/x.xlsx"), [&error](const QString& message) { error = message; });
    ASSERT_TRUE(answered(error)) << "the opener's answer";
    EXPECT_FALSE(error->isEmpty());
    EXPECT_EQ(*error, QStringLiteral("A planilha não pôde ser aberta: o programa %1 não foi encontrado.").arg(program));
}

} // namespace
