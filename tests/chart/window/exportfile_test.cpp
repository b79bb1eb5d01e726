// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/window/chartfiles.h"
#include "chart/window/exportfile.h"
#include "chart/zipwriter.h"
#include "workbooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fixed time makes the stamp predictable: 2026-03-04 05:06:07 reads 20260304-050607 in the
// expected names, whatever the clock says.
const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));

// The row becomes part of the test's name, so it must be unique and hold letters, digits or
// underscores.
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
    // The long name has no exact expectation; it is held to the three rules below, which apply to
    // the other rows as well.
    if (c.expected) {
        EXPECT_EQ(name, QString::fromUtf8(c.expected));
    }
    EXPECT_FALSE(name.contains(QLatin1Char('/')));
    EXPECT_FALSE(name.contains(QStringLiteral("..")));
    // The stamp and suffix, "-20260304-050607.xlsx", take 21 characters, which leaves at most 40
    // for the name: the row of 100 letters has to be cut.
    EXPECT_LE(name.size(), 40 + 21);
}

// An unsafe character turns into one underscore: "../../" gives six, and four Cyrillic letters, a
// space and an emoji also give six, though the emoji takes two UTF-16 units. Accented Latin
// letters keep their base letter, and a name that is empty or blank falls back to "quelvar".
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

/// Sets an environment variable for the life of the object, then puts back what was there.
class ScopedVariable {
public:
    // The old state is read before the variable changes. Whether it was set is kept apart from its
    // value, because qgetenv returns an empty array both for an unset variable and for an empty
    // one.
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        // A null array asks for the variable to be absent, which is not the same as setting it to
        // an empty value.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Being a destructor, this also runs when an ASSERT or a skip returns early from the test, so
    // one case does not leak its environment into the next.
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // The pointer is kept, not the text, so the name must outlive the object; the string literals
    // used here do.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// The permission bits of the entry itself: lstat does not follow a link. On failure the result is
// mode_t(-1), which no real mode can equal since the mask leaves at most 07777.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// What another local user may have left under the name the next copy takes.
struct Planted {
    const char* row;
    // DanglingLink points at a file that does not exist, LinkToAFile at one that does, and File is
    // a plain file holding the name itself.
    enum { Nothing, DanglingLink, LinkToAFile, File } what;
};

class CopyForTheSpreadsheet : public ::testing::TestWithParam<Planted> {};

TEST_P(CopyForTheSpreadsheet, IsANewFileOfOursNeverWrittenThroughALink)
{
    QTemporaryDir dir;
    // The copies get a subfolder of their own, so that the link's target lies outside it.
    const QString folder = dir.filePath(QStringLiteral("copias"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // This must be the name the copy would take for "exemplo" at that time, or the planted entry
    // would not be in its way.
    const QString taken = QDir(folder).filePath(QStringLiteral("exemplo-20260304-050607.xlsx"));
    const QString victim = dir.filePath(QStringLiteral("alvo"));
    const QByteArray victimBytes("do outro usuário");
    switch (GetParam().what) {
    case Planted::Nothing: break;
    case Planted::DanglingLink: ASSERT_TRUE(QFile::link(victim, taken)); break;
    case Planted::LinkToAFile:
        ASSERT_TRUE(QFile::link(victim, taken));
        // The link is made first, then the shared code below writes the file it points to.
        [[fallthrough]];
    case Planted::File: {
        // A planted file takes the name itself; for a link the bytes go to its target. The file is
        // closed at the end of this block, before the copy is saved.
        QFile file(GetParam().what == Planted::File ? taken : victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(victimBytes);
        break;
    }
    }

    QString path;
    chart::DeflatedParts kept;
    // An empty error text means success. The checks below need the path this call fills in, so a
    // failure ends the test here.
    ASSERT_EQ(chartwindow::saveWorkbookCopy(*testing_window::sampleWorkbook(), folder, QStringLiteral("exemplo"), when, &path, kept),
              QString());
    // With the name taken, the number goes before the suffix: "exemplo-20260304-050607.xlsx"
    // becomes "exemplo-20260304-050607-2.xlsx".
    EXPECT_EQ(path, GetParam().what == Planted::Nothing ? taken : QDir(folder).filePath(QStringLiteral("exemplo-20260304-050607-2.xlsx")));
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    // More than 1000 bytes rules out a file that was created but left empty.
    EXPECT_TRUE(QFile(path).size() > 1000);
    switch (GetParam().what) {
    case Planted::Nothing: break;
    case Planted::DanglingLink:
        // QFileInfo::exists follows links, so this looks at the target, while the next check sees
        // that the link itself is still there.
        EXPECT_FALSE(QFileInfo::exists(victim)) << "nothing is made through the link";
        EXPECT_TRUE(QFileInfo(taken).isSymLink());
        break;
    case Planted::LinkToAFile:
    case Planted::File: {
        // The bytes are read back from where they were planted, to show that neither the name nor
        // the link's target was overwritten.
        QFile file(GetParam().what == Planted::File ? taken : victim);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), victimBytes);
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Planted, CopyForTheSpreadsheet,
                         ::testing::Values(Planted{"nothing", Planted::Nothing}, Planted{"danglingLink", Planted::DanglingLink},
                                           Planted{"linkToAFile", Planted::LinkToAFile}, Planted{"file", Planted::File}),
                         [](const ::testing::TestParamInfo<Planted>& row) { return std::string(row.param.row); });

// The folder of the copies, wherever the session keeps its private files or in a shared
// temporary folder where another user may have been first.
struct FolderCase {
    const char* row;
    bool runtimeDir;                                             // $XDG_RUNTIME_DIR set
    enum { Free, OursOpen, Link, Others } before;                // what the name holds before
    bool sameName;                                               // the usual name is taken
};

class CopyFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(CopyFolder, IsOursAloneAndClosedToOthers)
{
    const FolderCase& c = GetParam();
    // Declared before the variables below, these folders are destroyed after the environment is
    // restored. The one called elsewhere is the target of the planted link and must stay empty.
    QTemporaryDir runtime, temporary, elsewhere;
    // Without a runtime folder the array is null, which unsets the variable and sends the copies
    // to the temporary folder.
    const ScopedVariable xdg("XDG_RUNTIME_DIR", c.runtimeDir ? QFile::encodeName(runtime.path()) : QByteArray());
    const ScopedVariable tmp("TMPDIR", QFile::encodeName(temporary.path()));
    // In a temporary folder shared by users the name carries the user id, for example
    // "quelvar-1000"; in the session's own folder it needs none.
    const QString usual = c.runtimeDir ? QDir(runtime.path()).filePath(QStringLiteral("quelvar"))
                                       : QDir(temporary.path()).filePath(QStringLiteral("quelvar-%1").arg(::geteuid()));
    switch (c.before) {
    case FolderCase::Free: break;
    case FolderCase::OursOpen:
        ASSERT_EQ(::mkdir(QFile::encodeName(usual).constData(), 0777), 0);
        // The umask trims the mode given to mkdir, 0777 becoming 0755 under 022, so chmod is what
        // really opens the folder.
        ASSERT_EQ(::chmod(QFile::encodeName(usual).constData(), 0777), 0);
        break;
    case FolderCase::Link: ASSERT_TRUE(QFile::link(elsewhere.path(), usual)); break;
    case FolderCase::Others:
        if (::geteuid() != 0)
            GTEST_SKIP() << "only root can make a folder that another user owns";
        ASSERT_EQ(::mkdir(QFile::encodeName(usual).constData(), 0777), 0);
        ASSERT_EQ(::chown(QFile::encodeName(usual).constData(), 65534, 65534), 0);
        break;
    }

    QString error;
    const QString folder = chartwindow::privateCopyFolder(&error);
    EXPECT_EQ(error, QString());
    // A folder of ours is reused even if it was open to others; a link or another user's folder
    // must be passed over for a new one directly inside the temporary folder.
    if (c.sameName) {
        EXPECT_EQ(folder, usual);
    } else {
        EXPECT_NE(folder, usual);
        EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(temporary.path()).absoluteFilePath());
    }
    struct stat st {};
    // With lstat a returned link would be seen as a link and fail the directory check.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // In the rows that start from a folder with mode 0777, this shows that the call closed it.
    EXPECT_EQ(st.st_mode & 07777, mode_t(0700));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Folders, CopyFolder,
    ::testing::Values(FolderCase{"runtimeDir", true, FolderCase::Free, true},
                      FolderCase{"runtimeDirOpenFolderOfOurs", true, FolderCase::OursOpen, true},
                      FolderCase{"temporaryFolder", false, FolderCase::Free, true},
                      FolderCase{"temporaryFolderOpenFolderOfOurs", false, FolderCase::OursOpen, true},
                      FolderCase{"temporaryFolderLinkPlanted", false, FolderCase::Link, false},
                      FolderCase{"temporaryFolderOfAnotherUser", false, FolderCase::Others, false}),
    [](const ::testing::TestParamInfo<FolderCase>& row) { return std::string(row.param.row); });

TEST(CopyFolder, CopiesOlderThanADayAreRemovedAndNothingElse)
{
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    // Writes a file and dates it the given number of hours before now. The file is closed first,
    // since a later flush would move its modification time back to the present.
    const auto make = [&](const QString& name, qint64 hoursAgo) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        // The first entry is the access time and the second the modification time, both in whole
        // seconds.
        const timespec times[2] = {{now.toSecsSinceEpoch() - hoursAgo * 3600, 0}, {now.toSecsSinceEpoch() - hoursAgo * 3600, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    };
    // 25 and 23 hours lie one hour on either side of the limit of a day.
    make(QStringLiteral("velha-20260301-000000.xlsx"), 25);
    make(QStringLiteral("recente-20260304-000000.xlsx"), 23);
    // Well past a day, but without the suffix of a copy, so it has to stay.
    make(QStringLiteral("outra-coisa.txt"), 48);
    // Followed, this link would look like a copy 25 hours old; it must be judged as a link and
    // left alone.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("velha-20260301-000000.xlsx")), dir.filePath(QStringLiteral("link.xlsx"))));
    chartwindow::removeOldCopies(dir.path(), now);
    // Once its target is removed the link dangles, and QDir lists a broken link only with the
    // System flag. Sorting by name fixes the order compared.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System, QDir::Name),
              (QStringList{QStringLiteral("link.xlsx"), QStringLiteral("outra-coisa.txt"), QStringLiteral("recente-20260304-000000.xlsx")}));
}

} // namespace
