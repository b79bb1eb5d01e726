// The desktop through the freedesktop.org tools, with small scripts standing in for
// xdg-mime and xdg-open.
#include "chart/window/qtdesktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using chartwindow::QtDesktop;

namespace {

// Gives the tests a temporary folder of their own for the scripts and for the files in which those
// record their arguments.
class DesktopTools : public ::testing::Test {
protected:
    /// A shell script in the temporary folder, runnable.
    QString script(const QString& name, const QByteArray& body)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
        // return the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        // Closed before anyone runs it: Linux refuses to execute a file that is still open for
        // writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    template <typename T>
    static void waitFor(const std::optional<T>& answer)
    {
        // Generous: the answer arrives when the process ends; only a hang would reach it.
        const QDeadlineTimer deadline(30000);
        // The callback that fills `answer` runs inside processEvents, so the loop must keep
        // turning. At the deadline it just returns with `answer` still empty, and the caller has
        // to check.
        while (!answer && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    std::optional<QString> findWith(const QString& tool)
    {
        // `desktop`, `context` and `found` stay alive until the wait is over, as the callback
        // writes to `found`. An empty optional returned from here means no answer came; an empty
        // string means the tool named no application.
        QtDesktop desktop(tool, QStringLiteral("true"));
        QObject context;
        std::optional<QString> found;
        desktop.findSpreadsheet(&context, [&found](const QString& application) { found = application; });
        waitFor(found);
        return found;
    }

    QTemporaryDir dir;
};

TEST_F(DesktopTools, TheSpreadsheetIsTheApplicationRegisteredForXlsx)
{
    const QString args = dir.filePath(QStringLiteral("args"));
    const QString registered = script(QStringLiteral("registered"),
                                      "echo \"$@\" > '" + args.toUtf8() + "'\necho libreoffice-calc.desktop");
    EXPECT_EQ(findWith(registered), QStringLiteral("libreoffice-calc.desktop"));
    QFile asked(args);
    ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
    // The script wrote its arguments to the file, so this checks the exact question put to the
    // tool; trimming drops the line feed of echo.
    EXPECT_EQ(asked.readAll().trimmed(), QByteArray("query default ") + chartwindow::XlsxMimeType);

    // Nothing registered prints nothing and still succeeds; a failing or missing tool tells nothing either.
    EXPECT_EQ(findWith(script(QStringLiteral("none"), "exit 0")), QString());
    // This script does print a name, but its exit code 1 outweighs the output.
    EXPECT_EQ(findWith(script(QStringLiteral("failing"), "echo calc.desktop; exit 1")), QString());
    EXPECT_EQ(findWith(dir.filePath(QStringLiteral("missing"))), QString());
}

TEST_F(DesktopTools, NoAnswerOnceTheWindowIsGone)
{
    QtDesktop desktop(script(QStringLiteral("slow"), "sleep 1; echo calc.desktop"), QStringLiteral("true"));
    bool called = false;
    {
        // The context is destroyed at the end of this block, while the script is still in its
        // one-second sleep and the question is pending.
        QObject context;
        desktop.findSpreadsheet(&context, [&called](const QString&) { called = true; });
    }
    QtDesktop other(script(QStringLiteral("quick"), "echo calc.desktop"), QStringLiteral("true"));
    QObject context;
    std::optional<QString> found;
    other.findSpreadsheet(&context, [&found](const QString& application) { found = application; });
    waitFor(found);
    EXPECT_FALSE(called);
}

TEST_F(DesktopTools, TheOpenersExitTellsWhetherTheFileWasOpened)
{
    const QString args = dir.filePath(QStringLiteral("opened"));
    // Three ways for the opener to end: exit code 0, another exit code, and death by a signal,
    // where the shell kills itself through its own process number `$$`.
    const struct {
        const char* name;
        QByteArray body;
        bool fails;
    } cases[] = {
        {"opens", "echo \"$1\" > '" + args.toUtf8() + "'", false},
        {"no-application", "exit 3", true},
        {"killed", "kill -9 $$", true},
    };
    for (const auto& c : cases) {
        QtDesktop desktop(QStringLiteral("true"), script(QString::fromUtf8(c.name), c.body));
        QObject context;
        std::optional<QString> error;
        desktop.openInSpreadsheet(&context, QStringLiteral("/tmp/pasta de trabalho.xlsx"),
                                  [&error](const QString& message) { error = message; });
        waitFor(error);
        // Stops here if no answer came, since the next line dereferences the optional. An empty
        // message stands for success, any other text for the reason of the failure.
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->isEmpty(), !c.fails) << c.name << ": " << error->toStdString();
    }
    QFile opened(args);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    // Of the three scripts the first alone writes this file. Had the path been split at its
    // spaces, `$1` would hold just "/tmp/pasta".
    EXPECT_EQ(opened.readAll().trimmed(), QByteArray("/tmp/pasta de trabalho.xlsx")); // one argument, no shell

    // An opener that cannot even be started must still answer through the callback, with a
    // message.
    QtDesktop missing(QStringLiteral("true"), dir.filePath(QStringLiteral("missing")));
    QObject context;
    std::optional<QString> error;
    missing.openInSpreadsheet(&context, QStringLiteral("/tmp/x.xlsx"), [&error](const QString& message) { error = message; });
    waitFor(error);
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isEmpty());
}

} // namespace
