// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/qtsysinfohost.h"
#include "support/qtprint.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// Writes an executable shell script that creates `marker` when run.
void writeScript(const QString& path, const QString& marker)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n");
    file.close();
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) << path.toStdString();
}

TEST(QtSysInfoHost, MessageIsOkOnlyWithoutIconUnderTheProgramTitle)
{
    QWidget owner;
    owner.show();
    about::QtSysInfoHost host(&owner);

    QString title, text;
    QMessageBox::Icon icon = QMessageBox::Critical;
    QList<QAbstractButton*> buttons;
    bool modal = false;
    QWidget* parent = nullptr;
    // The box blocks in its own loop: look at it from there, then press OK.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->buttons();
        modal = box->isModal();
        parent = box->parentWidget();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    poll.start(10);

    host.showMessage("System Information Is Unavailable At This Time");

    EXPECT_FALSE(poll.isActive()) << "the message box was never seen";
    EXPECT_EQ(title, u"Quelvar"_s);
    EXPECT_EQ(text, u"System Information Is Unavailable At This Time"_s);
    EXPECT_EQ(icon, QMessageBox::NoIcon);
    EXPECT_EQ(buttons.size(), 1);
    EXPECT_TRUE(modal);
    EXPECT_EQ(parent, &owner);
}

TEST(QtSysInfoHost, StartsAPathWithSpacesAsOneProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"My Tools"_s));
    const QString tool = dir.filePath(u"My Tools/tool"_s);
    const QString started = dir.filePath(u"tool-started"_s);
    const QString wrong = dir.filePath(u"wrong-program-started"_s);
    ASSERT_NO_FATAL_FAILURE(writeScript(tool, started));
    // What a shell or a split command line would run instead: "<dir>/My" with "Tools/tool".
    ASSERT_NO_FATAL_FAILURE(writeScript(dir.filePath(u"My"_s), wrong));

    about::QtSysInfoHost host;
    host.startProgram(tool.toStdString());

    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(started); }, 20000))
        << "the program in \"My Tools\" did not run";
    EXPECT_FALSE(QFile::exists(wrong)) << "\"<dir>/My\" was run instead";
}

enum class Unstartable { MissingFile, NotExecutable, Folder, EmptyPath, NulInsideThePath };

struct UnstartableCase {
    const char* name;
    Unstartable kind;
};

const UnstartableCase kUnstartables[] = {
    {"MissingFile", Unstartable::MissingFile},
    {"FileThatIsNotExecutable", Unstartable::NotExecutable},
    {"Folder", Unstartable::Folder},
    {"EmptyPath", Unstartable::EmptyPath},
    {"NulInsideThePath", Unstartable::NulInsideThePath},
};

// A failing row names itself.
void PrintTo(const UnstartableCase& row, std::ostream* out) { *out << row.name; }

class QtSysInfoHostUnstartable : public ::testing::TestWithParam<UnstartableCase> {};

TEST_P(QtSysInfoHostUnstartable, Throws)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marker = dir.filePath(u"ran"_s);
    std::string path;
    switch (GetParam().kind) {
    case Unstartable::MissingFile:
        path = dir.filePath(u"no-such-program"_s).toStdString();
        break;
    case Unstartable::NotExecutable:
        ASSERT_NO_FATAL_FAILURE(writeScript(dir.filePath(u"plain"_s), marker));
        ASSERT_TRUE(QFile::setPermissions(dir.filePath(u"plain"_s), QFile::ReadOwner | QFile::WriteOwner));
        path = dir.filePath(u"plain"_s).toStdString();
        break;
    case Unstartable::Folder:
        path = dir.path().toStdString();
        break;
    case Unstartable::EmptyPath:
        break;
    case Unstartable::NulInsideThePath:
        // The part before the NUL names a program that must not be run.
        ASSERT_NO_FATAL_FAILURE(writeScript(dir.filePath(u"tool"_s), marker));
        path = dir.filePath(u"tool"_s).toStdString() + std::string(1, '\0') + "x";
        break;
    }

    about::QtSysInfoHost host;
    EXPECT_THROW(host.startProgram(path), std::runtime_error);
    EXPECT_FALSE(QFile::exists(marker)) << "a program was run";
}

INSTANTIATE_TEST_SUITE_P(Paths, QtSysInfoHostUnstartable, ::testing::ValuesIn(kUnstartables),
                         [](const ::testing::TestParamInfo<UnstartableCase>& row) {
                             return std::string(row.param.name);
                         });

TEST(QtSysInfoHost, FindsOrdinaryFilesOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(u"MSINFO32.EXE"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"sub"_s));
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"sub/MSINFO32.EXE"_s));

    about::QtSysInfoHost host;
    EXPECT_TRUE(host.fileExists(dir.filePath(u"MSINFO32.EXE"_s).toStdString()));
    EXPECT_FALSE(host.fileExists(dir.filePath(u"sub/MSINFO32.EXE"_s).toStdString()));
    EXPECT_FALSE(host.fileExists(dir.filePath(u"msinfo32"_s).toStdString()));
    EXPECT_FALSE(host.fileExists(""));
}

} // namespace
