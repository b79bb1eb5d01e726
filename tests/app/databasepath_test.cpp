// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program finds its database, what it asks before creating one or
// converting an Access file of the old program, and its command line.

#include "app/commandline.h"
#include "app/databasepath.h"
#include "app/frmquelvar.h"
#include "store/recordset.h"
#include "store/jetwriter.h"
#include "support/fakemessages.h"
#include "support/stationfile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include <unistd.h>

namespace {

/// Messages whose every question gets one answer; the questions are kept.
class RecordingAsker : public testsupport::FakeMessages {
public:
    // The answer is assigned in the body because `answer` belongs to the base class, and a
    // constructor's initialiser list can't name an inherited member.
    explicit RecordingAsker(bool yes) { answer = yes; }
    // A reference to the base's list, not a copy, so it also shows questions asked after
    // construction. Copying a RecordingAsker would leave the copy's reference bound to the first
    // object's list; the tests build one in place for each conversation instead.
    const QStringList& questions = asked;
};

// An unreadable file and an empty one both give an empty array. damagedAccess passes that result
// on, and its callers take it as the sign that the fixture file is absent.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entries(const QString& folder)
{
    // Hidden and System make the listing strict: a leftover whose name begins with a dot, or a
    // link whose target is missing, is listed too. Without System the link in
    // neverCreatesOverSomethingThatExists would not show. Sorting by name lets the result be
    // compared with a literal list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

/// What the program asks before it creates a database at `path`, and the folders on
/// the way to it that it names for creation (`creating`, as the question reads them).
QString creationQuestion(const QString& path, const QString& creating = {})
{
    // %2 follows the question mark directly, so a non-empty `creating` has to bring its own
    // leading space. Both values go into one arg() call, which replaces in a single pass: a path
    // that itself contains "%2" is not expanded again.
    return QStringLiteral("Não há banco de dados em\n%1\n\n"
                          "Criar um banco vazio nesse lugar?%2\n\n"
                          "Para usar outro arquivo, responda Não e abra-o com "
                          "\"quelvar ARQUIVO\"; para trazer postos de um arquivo CSV, "
                          "use \"quelvar-db import\" depois de criado o banco.")
        .arg(QDir::toNativeSeparators(path), creating);
}

/// What the program asks before it converts the Access file at `path`.
QString conversionQuestion(const QString& path, const QString& backup)
{
    return QStringLiteral("O arquivo %1 é um banco do Access, do Quelvar antigo. "
                          "Convertê-lo para o formato novo? O original será guardado como %2.")
        .arg(path, backup);
}

// The table the made Access files hold. Cells follow the order of the columns, and jet::Cell{} is
// a NULL: the second row has no rio and no vazao, which lets the conversion test see that a NULL
// doesn't turn into text or zero.
jet::TableSpec stations()
{
    return {"quelvar",
            {{"nome", jet::Text}, {"posto", jet::Text}, {"rio", jet::Text}, {"area", jet::Single}, {"vazao", jet::Double}},
            {{std::string(""), std::string("P1"), std::string("Rio São Francisco"), 630.0, 12.5},
             {std::string(""), std::string("P2"), jet::Cell{}, 1200.0, jet::Cell{}}}};
}

/// The folders of a choice, in a temporary folder: one for the program, one holding a
/// station file, one for the user's data, and one where a link to nothing has the name.
class DatabaseChoiceFolders : public ::testing::Test {
protected:
    // The path members are initialised before this body runs, so it can already use them. `user`
    // gets no folder here: the rows that expect it show that the choice names the folder whether
    // or not it exists.
    DatabaseChoiceFolders()
    {
        QDir().mkpath(program);
        QDir().mkpath(withFile);
        testsupport::makeStationFile(withFile + QStringLiteral("/quelvar.mdb"));
        QDir().mkpath(dangling);
        // A link whose target is missing. QFile::exists() answers false for such a link, so a
        // choice that asked nothing else would take the name for free.
        QFile::link(dir.filePath(QStringLiteral("nowhere")), dangling + QStringLiteral("/quelvar.mdb"));
        // Lets a row check that the system prefix is recognised after links are resolved, since
        // this path itself lies in the temporary folder.
        QFile::link(QStringLiteral("/usr/bin"), linkedToSystem);
    }

    // Members are initialised in the order they are declared, and the paths below call
    // dir.filePath(), so `dir` has to stay first.
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("bin"));
    const QString withFile = dir.filePath(QStringLiteral("portable"));
    const QString user = dir.filePath(QStringLiteral("data"));
    const QString dangling = dir.filePath(QStringLiteral("dangling"));
    /// A folder of the user's that is a link to /usr/bin.
    const QString linkedToSystem = dir.filePath(QStringLiteral("linked-bin"));
};

// One row of the choice table. The paths carry placeholders such as `@program` because the
// parameter values are built before a fixture, and with it a temporary folder, exists; folders()
// fills them in within the test.
struct ChoiceCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores, as GoogleTest requires.
    const char* row;
    // Each a folder of the fixture, or a name in its temporary folder.
    QString argument, programFolder;
    // What the predicate handed to chooseDatabasePath answers, whatever folder it is asked about.
    // This makes the rows for /usr, /opt and /usrx/bin independent of who runs the tests and of
    // which folders the machine has.
    bool writable;
    QString expected;
};

// The folders come from the plain fixture and the parameter from WithParamInterface, so that
// TEST_F cases can use the same folders without a parameter.
class DatabaseChoiceOrder : public DatabaseChoiceFolders, public ::testing::WithParamInterface<ChoiceCase> {
protected:
    /// `text` with the fixture's folders in place of `@dir`, `@program`, `@withFile`, `@user`, `@dangling`.
    QString folders(QString text) const
    {
        // Each call replaces one placeholder wherever it stands: "@withFile/quelvar.mdb" becomes
        // the temporary folder followed by "/portable/quelvar.mdb". Text without a placeholder,
        // such as "/usr/bin", passes unchanged, and an empty argument stays empty. A new
        // placeholder that begins with the name of another, say "@dirty", would have to be
        // replaced before "@dir".
        return text.replace(QStringLiteral("@withFile"), withFile)
            .replace(QStringLiteral("@program"), program)
            .replace(QStringLiteral("@user"), user)
            .replace(QStringLiteral("@dangling"), dangling)
            .replace(QStringLiteral("@linkedToSystem"), linkedToSystem)
            .replace(QStringLiteral("@dir"), dir.path());
    }
};

TEST_P(DatabaseChoiceOrder, followsTheOrderArgumentProgramFolderUserFolder)
{
    const ChoiceCase& c = GetParam();
    // `user` is passed directly because it is the same in all rows; what varies is the argument,
    // the program's folder and the answer of the predicate.
    EXPECT_EQ(app::chooseDatabasePath(folders(c.argument), folders(c.programFolder), user,
                                      [&](const QString&) { return c.writable; }),
              folders(c.expected));
}

// The rows separate the rules from one another. FileBesideTheProgram has `writable` false and
// still stays in the program's folder, so a file already there counts before permission does.
// WritableProgramFolder and InstalledProgram differ in `writable` alone. The /usrx and /optional
// rows require the prefix to match a whole folder name: "/usrx/bin" begins with the letters "/usr"
// but is not inside it.
INSTANTIATE_TEST_SUITE_P(
    Order, DatabaseChoiceOrder,
    ::testing::Values(
        ChoiceCase{"ArgumentFirst", QStringLiteral("@dir/outro.mdb"), QStringLiteral("@withFile"), true, QStringLiteral("@dir/outro.mdb")},
        ChoiceCase{"FileBesideTheProgram", {}, QStringLiteral("@withFile"), false, QStringLiteral("@withFile/quelvar.mdb")},
        ChoiceCase{"WritableProgramFolder", {}, QStringLiteral("@program"), true, QStringLiteral("@program/quelvar.mdb")},
        ChoiceCase{"InstalledProgram", {}, QStringLiteral("@program"), false, QStringLiteral("@user/quelvar.mdb")},
        ChoiceCase{"ALinkToNothingStaysInTheWay", {}, QStringLiteral("@dangling"), false, QStringLiteral("@dangling/quelvar.mdb")},
        // Installed in a system prefix, the program never uses its own folder, even for
        // root, who may write there.
        ChoiceCase{"InstalledInUsrBinWritableByRoot", {}, QStringLiteral("/usr/bin"), true, QStringLiteral("@user/quelvar.mdb")},
        ChoiceCase{"InstalledInUsrLocalBin", {}, QStringLiteral("/usr/local/bin"), true, QStringLiteral("@user/quelvar.mdb")},
        ChoiceCase{"InstalledInOpt", {}, QStringLiteral("/opt/quelvar/bin"), true, QStringLiteral("@user/quelvar.mdb")},
        ChoiceCase{"InstalledInUsrItself", {}, QStringLiteral("/usr"), true, QStringLiteral("@user/quelvar.mdb")},
        ChoiceCase{"ThroughALinkToUsrBin", {}, QStringLiteral("@linkedToSystem"), true, QStringLiteral("@user/quelvar.mdb")},
        ChoiceCase{"ANameThatOnlyBeginsLikeUsr", {}, QStringLiteral("/usrx/bin"), true, QStringLiteral("/usrx/bin/quelvar.mdb")},
        ChoiceCase{"ANameThatOnlyBeginsLikeOpt", {}, QStringLiteral("/optional/bin"), true, QStringLiteral("/optional/bin/quelvar.mdb")}),
    [](const ::testing::TestParamInfo<ChoiceCase>& row) { return std::string(row.param.row); });

TEST_F(DatabaseChoiceFolders, aRelativeArgumentIsTakenFromTheCurrentFolder)
{
    // The predicate is left to its default here; a given argument settles the choice. The result
    // is expected as an absolute path, so a later change of the current folder can't redirect it.
    EXPECT_EQ(app::chooseDatabasePath(QStringLiteral("x.mdb"), program, user),
              QDir::current().absoluteFilePath(QStringLiteral("x.mdb")));
}

TEST(DatabaseChoice, writableFolderIsJudgedByTheSystem)
{
    QTemporaryDir dir;
    EXPECT_TRUE(app::isWritableFolder(dir.path()));
    EXPECT_FALSE(app::isWritableFolder(dir.filePath(QStringLiteral("absent"))));
    // Root may write whatever the permission bits say, so taking the write bit away would prove
    // nothing under that user.
    if (::geteuid() != 0) {
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_FALSE(app::isWritableFolder(dir.path()));
        // Write permission is given back before QTemporaryDir removes the folder. The check above
        // is an EXPECT, not an ASSERT, so this line is reached even when it fails.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

TEST(DatabaseCreation, nothingIsCreatedWithoutYes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data/quelvar.mdb"));
    RecordingAsker no(false);
    const app::Preparation ready = app::prepareDatabase(path, no);
    // A refusal by the user is `proceed` false with an empty error; a failure is `proceed` false
    // with a text. The caller can thus tell whether there is something to report.
    EXPECT_FALSE(ready.proceed);
    EXPECT_TRUE(ready.error.isEmpty());
    ASSERT_EQ(no.questions.size(), 1);
    EXPECT_TRUE(no.questions[0].contains(path)) << no.questions[0].toStdString();
    EXPECT_TRUE(no.questions[0].contains(QStringLiteral("quelvar-db")));
    // One folder is absent, so the question uses the singular form and names it. The two looser
    // checks above it stay useful when the wording changes: they show whether the path or the hint
    // went missing.
    EXPECT_EQ(no.questions[0], creationQuestion(path, QStringLiteral(" Será criada também a pasta\n%1").arg(dir.filePath(QStringLiteral("data")))))
        << no.questions[0].toStdString();
    // Neither the file nor the "data" folder may be there, so the question has to come before the
    // first mkpath.
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

TEST(DatabaseCreation, yesCreatesAnEmptyDatabaseAndItsFolder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("share/Quelvar/quelvar.mdb"));
    RecordingAsker yes(true);
    const app::Preparation ready = app::prepareDatabase(path, yes);
    EXPECT_TRUE(ready.proceed) << ready.error.toStdString();
    // Two levels are absent, "share" and "share/Quelvar", so the question has the plural form and
    // lists them with the outer one first.
    EXPECT_EQ(yes.questions, QStringList{creationQuestion(path, QStringLiteral(" Serão criadas também as pastas\n%1\n%2")
                                                                  .arg(dir.filePath(QStringLiteral("share")),
                                                                       dir.filePath(QStringLiteral("share/Quelvar"))))});
    EXPECT_EQ(testsupport::integrity(path), QStringLiteral("ok"));
    EXPECT_TRUE(testsupport::readAll(path).empty());
    // The program opens it.
    app::frmQuelvar window;
    EXPECT_NO_THROW(window.loadDatabase(path));
    // Once there, nothing is asked any more.
    RecordingAsker again(false);
    // The asker would say No, yet the preparation proceeds: with the file in place the answer is
    // never needed.
    EXPECT_TRUE(app::prepareDatabase(path, again).proceed);
    EXPECT_TRUE(again.questions.isEmpty());
}

struct FoldersCase {
    const char* row;
    QString file;      ///< in a temporary folder
    QStringList made;  ///< the folders the question names, in that folder, outermost first
};

// GoogleTest finds this through the type's own namespace and prints the row's name in place of the
// struct's contents. It has to stay in the same namespace as FoldersCase.
void PrintTo(const FoldersCase& c, std::ostream* out) { *out << c.row; }

class CreationOf : public ::testing::TestWithParam<FoldersCase> {};

// A mistyped path on the command line would otherwise make a tree of folders unasked.
TEST_P(CreationOf, namesEveryFolderItWouldCreateAndMakesOnlyThoseOnYes)
{
    const FoldersCase& c = GetParam();
    // The sentence is rebuilt here from the number of folders: none leaves it empty, one takes the
    // singular, more take the plural. It begins with a space because creationQuestion puts it
    // straight after a question mark.
    QString creating;
    if (c.made.size() == 1)
        creating = QStringLiteral(" Será criada também a pasta\n");
    else if (c.made.size() > 1)
        creating = QStringLiteral(" Serão criadas também as pastas\n");
    // Both answers run on the same row, each in a new temporary folder, so what Yes creates can't
    // hide a fault in what No leaves behind.
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Sim" : "Não");
        QTemporaryDir dir;
        const QString path = dir.filePath(c.file);
        QStringList folders;
        for (const QString& f : c.made)
            folders << dir.filePath(f);
        RecordingAsker answer(yes);
        const app::Preparation ready = app::prepareDatabase(path, answer);
        // With no folders join() gives an empty string, and the question ends up without the extra
        // sentence. For "a/missing/dir/x.mdb" it lists three paths, one to a line: "a",
        // "a/missing" and "a/missing/dir".
        EXPECT_EQ(answer.questions, QStringList{creationQuestion(path, creating + folders.join(QLatin1Char('\n')))});
        // `yes` serves as the expected value throughout: proceeding, the folders and the file all
        // have to be true after Yes and false after No.
        EXPECT_EQ(ready.proceed, yes) << ready.error.toStdString();
        for (const QString& f : folders)
            EXPECT_EQ(QFileInfo(f).isDir(), yes) << f.toStdString();
        EXPECT_EQ(QFileInfo::exists(path), yes);
        if (!yes) {
            EXPECT_TRUE(entries(dir.path()).isEmpty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    DatabaseCreation, CreationOf,
    ::testing::Values(FoldersCase{"InAFolderThatExists", QStringLiteral("x.mdb"), {}},
                      FoldersCase{"InOneNewFolder", QStringLiteral("dados/x.mdb"), {QStringLiteral("dados")}},
                      FoldersCase{"ThroughAMistypedPath", QStringLiteral("a/missing/dir/x.mdb"),
                                  {QStringLiteral("a"), QStringLiteral("a/missing"), QStringLiteral("a/missing/dir")}}),
    [](const ::testing::TestParamInfo<FoldersCase>& row) { return std::string(row.param.row); });

TEST(DatabaseCreation, aFolderThatCannotBeMadeIsReported)
{
    QTemporaryDir dir;
    // A regular file stands where the folder is needed. Creating the folder then fails for any
    // user, root included, which a folder without write permission would not ensure.
    QFile blocker(dir.filePath(QStringLiteral("arquivo")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = dir.filePath(QStringLiteral("arquivo/quelvar.mdb"));
    RecordingAsker yes(true);
    const app::Preparation ready = app::prepareDatabase(path, yes);
    // The user said Yes, so stopping has to come with a text, unlike the silent stop after No.
    EXPECT_FALSE(ready.proceed);
    EXPECT_TRUE(ready.error.contains(QDir::toNativeSeparators(dir.filePath(QStringLiteral("arquivo")))))
        << ready.error.toStdString();
    EXPECT_EQ(ready.error, QStringLiteral("Não foi possível criar a pasta\n%1\n\n"
                                          "Verifique as permissões ou indique outro arquivo: \"quelvar ARQUIVO\".")
                               .arg(QDir::toNativeSeparators(dir.filePath(QStringLiteral("arquivo")))));
}

// Something at the name that is not a database (here a link to nothing) is never
// replaced by a new one: the opening reports it.
TEST(DatabaseCreation, neverCreatesOverSomethingThatExists)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quelvar.mdb"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), path));
    RecordingAsker yes(true);
    // Proceeding without a question means the name counted as taken, although its target is
    // missing. The listing below shows that neither the link was replaced nor its target "nowhere"
    // created.
    EXPECT_TRUE(app::prepareDatabase(path, yes).proceed);
    EXPECT_TRUE(yes.questions.isEmpty());
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("quelvar.mdb")});
    app::frmQuelvar window;
    EXPECT_THROW(window.loadDatabase(path), store::DataError);
}

struct AccessVersion {
    const char* row;
    jet::Version version;
};

class AccessFileOf : public ::testing::TestWithParam<AccessVersion> {};

TEST_P(AccessFileOf, yesConvertsAndKeepsTheOriginal)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quelvar.mdb"));
    jet::writeFile(path.toStdString(), GetParam().version, {stations()});
    // Read before the preparation, because afterwards this path holds the converted database and
    // the old bytes are expected under the backup's name.
    const QByteArray original = bytesOf(path);
    RecordingAsker yes(true);
    const app::Preparation ready = app::prepareDatabase(path, yes);
    ASSERT_TRUE(ready.proceed) << ready.error.toStdString();
    // The backup keeps the folder and the suffix; "-access" goes in between, so "quelvar.mdb"
    // becomes "quelvar-access.mdb".
    const QString backup = dir.filePath(QStringLiteral("quelvar-access.mdb"));
    ASSERT_EQ(yes.questions.size(), 1);
    EXPECT_EQ(yes.questions[0], conversionQuestion(path, backup));
    EXPECT_EQ(bytesOf(backup), original);
    // The rows come back with the rowid in column 0, so the table's own columns start at 1: index
    // 3 is rio and index 5 is vazao. The second row's rio has to be NULL still, not an empty text.
    const auto rows = testsupport::readAll(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][3].toString(), QStringLiteral("Rio São Francisco"));
    EXPECT_EQ(rows[0][5].toDouble(), 12.5);
    EXPECT_TRUE(rows[1][3].isNull());
    app::frmQuelvar window;
    EXPECT_NO_THROW(window.loadDatabase(path));
}

INSTANTIATE_TEST_SUITE_P(Versions, AccessFileOf,
                         ::testing::Values(AccessVersion{"Jet3", jet::Version::Jet3}, AccessVersion{"Jet4", jet::Version::Jet4}),
                         [](const ::testing::TestParamInfo<AccessVersion>& row) { return std::string(row.param.row); });

TEST(AccessFile, noLeavesTheFileAsItIs)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quelvar.mdb"));
    jet::writeFile(path.toStdString(), jet::Version::Jet3, {stations()});
    const QByteArray original = bytesOf(path);
    RecordingAsker no(false);
    // Declining a conversion still proceeds, whereas declining a creation stops. There is a file
    // to open here, and it is left to the opening to refuse it with its own error.
    EXPECT_TRUE(app::prepareDatabase(path, no).proceed);
    EXPECT_EQ(no.questions, QStringList{conversionQuestion(path, dir.filePath(QStringLiteral("quelvar-access.mdb")))});
    EXPECT_EQ(bytesOf(path), original);
    // One entry alone: no backup is made unless the user agrees to the conversion.
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("quelvar.mdb")});
    // The opening then refuses the file, as it always did.
    app::frmQuelvar window;
    EXPECT_THROW(window.loadDatabase(path), store::DataError);
}

TEST(AccessFile, aFileWithoutTheStationTableIsReported)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quelvar.mdb"));
    jet::TableSpec other = stations();
    // Nothing but the table's name changes, so the file is a valid Access database with the right
    // columns, and the refusal can come from the missing name alone.
    other.name = "postos";
    jet::writeFile(path.toStdString(), jet::Version::Jet4, {other});
    const QByteArray original = bytesOf(path);
    RecordingAsker yes(true);
    const app::Preparation ready = app::prepareDatabase(path, yes);
    EXPECT_FALSE(ready.proceed);
    EXPECT_TRUE(ready.error.contains(QStringLiteral("não contém a tabela \"quelvar\""))) << ready.error.toStdString();
    EXPECT_TRUE(ready.error.contains(QStringLiteral("continua como estava")));
    EXPECT_EQ(bytesOf(path), original);
    // The failure is found after the user's Yes, so this also checks that no backup and no
    // half-made file stay in the folder.
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("quelvar.mdb")});
}

struct DamagedAccess {
    const char* row;
    bool real; ///< made from the real Jet 3 file (skipped without it)
};

/// A damaged Access file: the real Jet 3 file with a byte of its catalogue changed
/// (libmdb crashes on it), or a made one cut inside a page.
QByteArray damagedAccess(const DamagedAccess& c)
{
    if (!c.real) {
        std::string bytes = jet::write(jet::Version::Jet4, {stations()});
        // 100 bytes are less than a Jet 4 page of 4096, so the last page is left incomplete while
        // the pages before it stay whole.
        bytes.resize(bytes.size() - 100);
        return QByteArray::fromStdString(bytes);
    }
    QByteArray bytes = bytesOf(QStringLiteral(QUELVAR_ACCESS_FIXTURES "/jet3-northwind.mdb"));
    // When the fixture file is absent the array is empty, and writing to this index would go past
    // its end. The size check leaves it empty, which makes the callers skip the row. XOR with 0xff
    // flips all eight bits, so the byte changes whatever it held.
    if (bytes.size() > 4131)
        bytes[4131] = static_cast<char>(bytes[4131] ^ 0xff);
    return bytes;
}

// Shared by two suites, one for the program's preparation and one for quelvar-db, so a new kind of
// damage added here is tried on both.
const DamagedAccess damagedRows[] = {{"cutInsideAPage", false}, {"readerCrashes", true}};

class DamagedAccessFile : public ::testing::TestWithParam<DamagedAccess> {};

// Sim to the conversion of a damaged file: the program is told why and goes on; the
// file and its folder stay as they were.
TEST_P(DamagedAccessFile, isReportedAndLeftAsItIs)
{
    const QByteArray bytes = damagedAccess(GetParam());
    if (bytes.isEmpty())
        GTEST_SKIP() << "no real Access file in " << QUELVAR_ACCESS_FIXTURES;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quelvar.mdb"));
    {
        // The block ends the QFile's life, which flushes and closes it; without that the
        // preparation could read a file whose bytes are still in the buffer.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    RecordingAsker yes(true);
    const app::Preparation ready = app::prepareDatabase(path, yes);
    // Stopping here differs from answering No to the conversion, which proceeds: the error text
    // has to reach the user.
    EXPECT_FALSE(ready.proceed);
    EXPECT_EQ(yes.questions.size(), 1);
    EXPECT_TRUE(ready.error.contains(QStringLiteral("\n\nO arquivo está danificado: "))) << ready.error.toStdString();
    EXPECT_TRUE(ready.error.contains(QStringLiteral("\"%1\"").arg(path))) << ready.error.toStdString();
    EXPECT_TRUE(ready.error.contains(QStringLiteral("continua como estava")));
    EXPECT_EQ(bytesOf(path), bytes);
    // Neither a backup nor a temporary result may remain once the conversion has failed.
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("quelvar.mdb")});
}

INSTANTIATE_TEST_SUITE_P(Damaged, DamagedAccessFile, ::testing::ValuesIn(damagedRows),
                         [](const ::testing::TestParamInfo<DamagedAccess>& row) { return std::string(row.param.row); });

// One command line and what it has to give. `arguments` leaves out the program's name, which the
// test puts in front; `message` stays empty in rows that are not errors.
struct LineCase {
    const char* row;
    QStringList arguments;
    app::CommandLine::Action action;
    QString database;
    QString message; // what an error says
};

class CommandLineOf : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineOf, readsOptionsAndTheDatabaseArgument)
{
    const LineCase& c = GetParam();
    // The parser gets the list as QCoreApplication::arguments() has it, with the program's name
    // first; without that element the first real argument would take its place.
    const app::CommandLine line = app::parseCommandLine(QStringList{QStringLiteral("quelvar")} + c.arguments);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.database, c.database);
    // A message goes with the action Error and with no other, so a caller may rely on either one.
    EXPECT_EQ(line.message.isEmpty(), c.action != app::CommandLine::Error);
    EXPECT_EQ(line.message, c.message) << line.message.toStdString();
}

// QtsOwnOptionsPass also covers the value after an option: if "fusion" counted as a file, the line
// would have two and be refused like TwoFiles. After a lone "--" the next word is a file even when
// it begins with dashes, so "--x.mdb" opens rather than being an unknown option.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineOf,
    ::testing::Values(
        LineCase{"Nothing", {}, app::CommandLine::Run, {}, {}},
        LineCase{"AFile", {QStringLiteral("/tmp/a b.mdb")}, app::CommandLine::Run, QStringLiteral("/tmp/a b.mdb"), {}},
        LineCase{"LongHelp", {QStringLiteral("--help")}, app::CommandLine::Help, {}, {}},
        LineCase{"ShortHelp", {QStringLiteral("-h")}, app::CommandLine::Help, {}, {}},
        LineCase{"Version", {QStringLiteral("--version")}, app::CommandLine::Version, {}, {}},
        LineCase{"UnknownOption", {QStringLiteral("--apagar-tudo")}, app::CommandLine::Error, {},
                 QStringLiteral("opção desconhecida: --apagar-tudo")},
        LineCase{"TwoFiles", {QStringLiteral("a.mdb"), QStringLiteral("b.mdb")}, app::CommandLine::Error, {},
                 QStringLiteral("indique um só arquivo de banco de dados.")},
        LineCase{"QtsOwnOptionsPass", {QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("x.mdb")},
                 app::CommandLine::Run, QStringLiteral("x.mdb"), {}},
        LineCase{"AFileNamedLikeAnOption", {QStringLiteral("--"), QStringLiteral("--x.mdb")}, app::CommandLine::Run,
                 QStringLiteral("--x.mdb"), {}}),
    [](const ::testing::TestParamInfo<LineCase>& row) { return std::string(row.param.row); });

// What a finished program left. An `exitCode` of -1 means that it crashed or didn't end in time; a
// normal exit on Unix gives 0 to 255, so the two can't be confused.
struct Outcome {
    int exitCode;
    QString out, err;
};

// The programs run without a display: the command line is read before any window.
Outcome run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    // The rest of the environment stays, since the programs may need it to find their libraries.
    // QT_QPA_PLATFORM goes as well: a value such as "offscreen", common on test machines, would
    // let a program open a window unnoticed.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    if (!p.waitForFinished(30000)) {
        p.kill();
        // After kill() the process still has to be waited for, or the QProcess would be destroyed
        // while it runs.
        p.waitForFinished();
        return {-1, {}, {}};
    }
    // exitCode() has a meaning only after a normal exit, hence the test of the status first.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(CommandLine, theProgramsAnswerAndEnd)
{
    const QString quelvar = QStringLiteral(QUELVAR_PROGRAM);
    const QString tool = QStringLiteral(QUELVAR_DB_PROGRAM);

    Outcome r = run(quelvar, {QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("uso: quelvar [ARQUIVO]"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("--version")));

    r = run(quelvar, {QStringLiteral("--version")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QStringLiteral("Quelvar " QUELVAR_VERSION "\n"));

    // A wrong command line gives 2 and speaks on standard error alone. Standard output stays
    // empty, so a script that reads it doesn't take the complaint for a result.
    r = run(quelvar, {QStringLiteral("--apagar-tudo")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains(QStringLiteral("opção desconhecida: --apagar-tudo"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("quelvar --help")));

    r = run(tool, {QStringLiteral("--version")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QStringLiteral("quelvar-db " QUELVAR_VERSION "\n"));
}

TEST(CommandLine, theToolConvertsAnAccessFile)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("velho.mdb"));
    const QString target = dir.filePath(QStringLiteral("novo.mdb"));
    jet::writeFile(source.toStdString(), jet::Version::Jet4, {stations()});
    const QByteArray original = bytesOf(source);
    const QString tool = QStringLiteral(QUELVAR_DB_PROGRAM);

    Outcome r = run(tool, {QStringLiteral("convert"), source, target});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(testsupport::readAll(target).size(), 2u);
    EXPECT_EQ(bytesOf(source), original);

    // The result's bytes are kept so that the second, refused run can be shown to leave the
    // existing target alone. The codes differ: 1 for work that couldn't be done, 2 below for a
    // command line without its target.
    const QByteArray converted = bytesOf(target);
    r = run(tool, {QStringLiteral("convert"), source, target});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("já existe"))) << r.err.toStdString();
    EXPECT_EQ(bytesOf(target), converted);

    r = run(tool, {QStringLiteral("convert"), source});
    EXPECT_EQ(r.exitCode, 2);
}

class ToolOnDamagedAccessFile : public ::testing::TestWithParam<DamagedAccess> {};

// quelvar-db says in one line of its own that the file is damaged; nothing of libmdb's
// reaches its standard error, and no new file is made.
TEST_P(ToolOnDamagedAccessFile, saysSoInOneLine)
{
    const QByteArray bytes = damagedAccess(GetParam());
    if (bytes.isEmpty())
        GTEST_SKIP() << "no real Access file in " << QUELVAR_ACCESS_FIXTURES;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("velho.mdb"));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const Outcome r = run(QStringLiteral(QUELVAR_DB_PROGRAM), {QStringLiteral("convert"), source, dir.filePath(QStringLiteral("novo.mdb"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("quelvar-db: O arquivo está danificado: "))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("\"%1\"").arg(source))) << r.err.toStdString();
    // Exactly one newline means one complete line. Anything that a library wrote to the same
    // stream on its own would raise the count.
    EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
    // "novo.mdb" must not appear, not even empty, and neither may a temporary file beside it.
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("velho.mdb")});
}

INSTANTIATE_TEST_SUITE_P(Damaged, ToolOnDamagedAccessFile, ::testing::ValuesIn(damagedRows),
                         [](const ::testing::TestParamInfo<DamagedAccess>& row) { return std::string(row.param.row); });

} // namespace
