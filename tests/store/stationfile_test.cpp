// SPDX-License-Identifier: GPL-3.0-or-later

// The station file on its own: the words of each failure, the creation of a new file
// that never replaces one and leaves nothing behind, and the row writer, whose values
// land with their types or not at all. Each file is read back through a connection of
// the test's own.

#include "store/stationfile.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
namespace stationfile = store::stationfile;
using Step = stationfile::Creation::Step;

namespace {

// Checks how the SQLite file with the table quelvar is created, opened and written, and how its
// errors are put into Portuguese. The two wording tables need no file; the other tests each work
// in a fresh folder of their own. create builds the database, lets an optional callback fill it,
// then gives it its name, and the Step it returns tells where it stopped. Calls on a connection
// report errors through a Failure, which engineReason turns into text. A RowWriter is prepared on
// a connection before its first row, and a Transaction that goes out of scope uncommitted is
// rolled back.
class TempDir : public testsupport::TempDir {
public:
    TempDir() : testsupport::TempDir("quelvar-stationfile-") {}
};

std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators skip no whitespace, so the bytes come back exactly. A file that does
    // not open gives an empty string, the same as an empty file.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Each row of a query, its cells as text ("NULL" for NULL), read through another connection.
std::vector<std::vector<std::string>> query(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite can hand out a connection even when opening fails, so it has to be closed on this
        // path too.
        sqlite3_close(db);
        throw std::runtime_error("não abriu " + path);
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        // The message belongs to the connection, so it is copied before the close.
        const std::string why = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(why);
    }
    std::vector<std::vector<std::string>> rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        auto& row = rows.emplace_back();
        // The type is asked before the text, because sqlite3_column_text gives a null pointer for
        // NULL and a std::string cannot be built from one. A stored text 'NULL' looks the same as
        // NULL here, so a test that must tell them apart selects typeof as well.
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            row.emplace_back(sqlite3_column_type(st, c) == SQLITE_NULL
                                 ? "NULL"
                                 : reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
    }
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// ---- The words of a failure ---------------------------------------------------------

struct ReasonCase {
    const char* name;
    // A primary or an extended SQLite result code. SQLITE_READONLY and SQLITE_READONLY_DBMOVED
    // come with the same engine text but need different words, so the extended code must not be
    // cut down to its primary one.
    int code;
    // The errno that goes with the code, or 0 for none. It changes the words of some codes:
    // SQLITE_CANTOPEN with ENOSPC is a full disk, but with ENOENT a file that cannot be opened.
    int systemError;
    // SQLite's own English message. Parts of it reach the user: from "CHECK constraint failed:
    // area < 10" the reason keeps "area < 10", and a trigger's message is kept whole.
    const char* engineText;
    std::string reason;
};

// GoogleTest finds this by the type of its argument and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const ReasonCase& c, std::ostream* out) { *out << c.name; }

class EngineReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(EngineReason, IsOneWordingPerCause)
{
    const ReasonCase& c = GetParam();
    EXPECT_EQ(stationfile::engineReason(c.code, c.systemError, c.engineText), c.reason);
}

// The code alone does not settle every row. "too many SQL variables" and "no such table: quelvar"
// both come as SQLITE_ERROR, so the engine text has to tell them apart. An engine text with no
// wording of its own is passed on unchanged.
INSTANTIATE_TEST_SUITE_P(
    Causes, EngineReason,
    ::testing::Values(
        // A full disk, however the engine comes to it: the same words as a failed save's.
        ReasonCase{"Full", SQLITE_FULL, 0, "database or disk is full", "o disco está cheio"},
        ReasonCase{"WriteWithNoSpace", SQLITE_IOERR_WRITE, ENOSPC, "disk I/O error", "o disco está cheio"},
        ReasonCase{"WritePastTheFileSizeLimit", SQLITE_IOERR_WRITE, EFBIG, "disk I/O error", "o disco está cheio"},
        ReasonCase{"WriteOverTheQuota", SQLITE_IOERR_WRITE, EDQUOT, "disk I/O error", "o disco está cheio"},
        ReasonCase{"JournalWithNoSpace", SQLITE_CANTOPEN, ENOSPC, "unable to open database file", "o disco está cheio"},
        ReasonCase{"WriteOtherwise", SQLITE_IOERR_WRITE, EIO, "disk I/O error", "erro de leitura ou gravação no disco"},
        ReasonCase{"ReadWithoutSystemError", SQLITE_IOERR_READ, 0, "disk I/O error", "erro de leitura ou gravação no disco"},
        ReasonCase{"Busy", SQLITE_BUSY, 0, "database is locked",
                   "o arquivo está bloqueado por outro programa; tente de novo em instantes"},
        ReasonCase{"Locked", SQLITE_LOCKED, 0, "database table is locked",
                   "o arquivo está bloqueado por outro programa; tente de novo em instantes"},
        ReasonCase{"ReadOnly", SQLITE_READONLY, 0, "attempt to write a readonly database",
                   "o arquivo ou a sua pasta está protegido contra gravação"},
        ReasonCase{"Moved", SQLITE_READONLY_DBMOVED, 0, "attempt to write a readonly database",
                   "o arquivo foi movido ou substituído depois de aberto; feche o Quelvar e abra-o de novo"},
        ReasonCase{"CannotOpen", SQLITE_CANTOPEN, ENOENT, "unable to open database file",
                   "o arquivo não existe ou não pode ser aberto"},
        ReasonCase{"Corrupt", SQLITE_CORRUPT, 0, "database disk image is malformed", "o arquivo está danificado"},
        ReasonCase{"NotADatabase", SQLITE_NOTADB, 0, "file is not a database", "o arquivo não é um banco de dados SQLite"},
        ReasonCase{"TooBig", SQLITE_TOOBIG, 0, "string or blob too big",
                   "um dos valores é longo demais para o banco de dados"},
        ReasonCase{"TooManyValues", SQLITE_ERROR, 0, "too many SQL variables",
                   "a operação tem valores demais para o banco de dados de uma só vez"},
        ReasonCase{"Check", SQLITE_CONSTRAINT_CHECK, 0, "CHECK constraint failed: area < 10",
                   "o arquivo tem uma regra (CHECK) que recusa estes valores: area < 10"},
        ReasonCase{"Unique", SQLITE_CONSTRAINT_UNIQUE, 0, "UNIQUE constraint failed: quelvar.posto",
                   "o arquivo não aceita valores repetidos em quelvar.posto, e outra linha já tem estes"},
        ReasonCase{"NotNull", SQLITE_CONSTRAINT_NOTNULL, 0, "NOT NULL constraint failed: quelvar.area",
                   "o arquivo não aceita quelvar.area vazio"},
        ReasonCase{"Trigger", SQLITE_CONSTRAINT_TRIGGER, 0, "sem postos novos",
                   "um gatilho (trigger) do arquivo recusou a gravação: sem postos novos"},
        // A rule is the file's, whatever system error is left over from before.
        ReasonCase{"OtherRuleAfterADiskError", SQLITE_CONSTRAINT_FOREIGNKEY, ENOSPC, "FOREIGN KEY constraint failed",
                   "uma regra do arquivo recusou estes valores"},
        ReasonCase{"OtherIsTheEnginesText", SQLITE_ERROR, 0, "no such table: quelvar", "no such table: quelvar"}),
    [](const ::testing::TestParamInfo<ReasonCase>& row) { return std::string(row.param.name); });

struct SystemCase {
    const char* name;
    int error;
    std::string reason;
};

void PrintTo(const SystemCase& c, std::ostream* out) { *out << c.name; }

class SystemReason : public ::testing::TestWithParam<SystemCase> {};

TEST_P(SystemReason, IsInPortugueseForWhatAUserMeets)
{
    EXPECT_EQ(stationfile::systemReason(GetParam().error), GetParam().reason);
}

// Several errors share one wording: EACCES and EPERM are both a lack of permission, and ENOSPC,
// EDQUOT and EFBIG are all a full disk, in the same words engineReason uses.
INSTANTIATE_TEST_SUITE_P(
    Errors, SystemReason,
    ::testing::Values(SystemCase{"Missing", ENOENT, "o arquivo ou a pasta não existe"},
                      SystemCase{"NotAFolder", ENOTDIR, "o caminho passa por algo que não é uma pasta"},
                      SystemCase{"Denied", EACCES, "sem permissão"}, SystemCase{"NotPermitted", EPERM, "sem permissão"},
                      SystemCase{"ReadOnlySystem", EROFS, "o disco só permite leitura"},
                      SystemCase{"NoSpace", ENOSPC, "o disco está cheio"}, SystemCase{"Quota", EDQUOT, "o disco está cheio"},
                      SystemCase{"FileTooBig", EFBIG, "o disco está cheio"}, SystemCase{"AFolder", EISDIR, "é uma pasta"},
                      SystemCase{"LongName", ENAMETOOLONG, "o nome é longo demais"},
                      SystemCase{"Device", EIO, "erro de leitura ou gravação no disco"}),
    [](const ::testing::TestParamInfo<SystemCase>& row) { return std::string(row.param.name); });

TEST(Failure, OfARealRefusalIsWordedFromItsCode)
{
    TempDir dir;
    const std::string path = dir.file("quelvar.mdb");
    // createDatabase returns the reason of a failure, so an empty string means success.
    ASSERT_EQ(stationfile::createDatabase(path), "");
    stationfile::Failure failure;
    // Opening read-only succeeds; the refusal comes with the first write.
    const stationfile::Handle db = stationfile::open(path, SQLITE_OPEN_READONLY, failure);
    ASSERT_TRUE(db) << failure.text;
    EXPECT_FALSE(stationfile::exec(db.get(), "INSERT INTO quelvar (nome) VALUES ('x')", failure));
    EXPECT_EQ(failure.code, SQLITE_READONLY);
    // The engine refuses the write by itself, so no errno may be reported with it.
    EXPECT_EQ(failure.systemError, 0);
    EXPECT_EQ(stationfile::engineReason(failure), "o arquivo ou a sua pasta está protegido contra gravação");
}

// ---- A new file ---------------------------------------------------------------------

TEST(Create, MakesTheTableAndItsIndexAndLeavesNothingBeside)
{
    TempDir dir;
    // The accents and the space check that the path reaches the file system unchanged, as the
    // folder listing below compares the name.
    const std::string path = dir.file("água açu.mdb");
    const stationfile::Creation done = stationfile::create(path);
    ASSERT_EQ(done.step, Step::Done);
    // SQLite keeps the text of a CREATE statement as it was written, so even a change of spacing
    // in the table's definition fails here. In rowid order the table comes before the index made
    // on it.
    EXPECT_EQ(query(path, "SELECT type, name, sql FROM sqlite_schema ORDER BY rowid"),
              (std::vector<std::vector<std::string>>{
                  {"table", "quelvar", "CREATE TABLE quelvar (nome TEXT, posto TEXT, rio TEXT, area REAL, vazao REAL)"},
                  {"index", "quelvar_nome", "CREATE INDEX quelvar_nome ON quelvar (nome)"}}));
    EXPECT_EQ(query(path, "PRAGMA integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
    // The whole folder is compared, so a temporary file or a journal left behind would show up as
    // a second entry.
    EXPECT_EQ(dir.entries(), std::set<std::string>{"água açu.mdb"});
}

struct TakenCase {
    const char* name;
    // Puts something at the path before create is called. It is a plain function pointer, so the
    // lambdas in the table cannot capture anything.
    void (*make)(const std::string& path);
};

void PrintTo(const TakenCase& c, std::ostream* out) { *out << c.name; }

class TakenPath : public ::testing::TestWithParam<TakenCase> {};

TEST_P(TakenPath, IsNeverReplaced)
{
    TempDir dir;
    const std::string path = dir.file("quelvar.mdb");
    GetParam().make(path);
    const std::set<std::string> before = dir.entries();
    // symlink_status looks at the link itself. With status, the dangling link would be reported as
    // a missing file.
    const fs::file_type type = fs::symlink_status(path).type();
    const bool file = type == fs::file_type::regular;
    // Contents are compared just for a regular file; a folder or a dangling link has no bytes to
    // read, and its type and the folder listing are checked instead.
    const std::string bytes = file ? bytesOf(path) : std::string();

    EXPECT_EQ(stationfile::create(path).step, Step::Exists);
    EXPECT_EQ(dir.entries(), before);
    EXPECT_EQ(fs::symlink_status(path).type(), type);
    if (file) {
        EXPECT_EQ(bytesOf(path), bytes);
    }
}

// A file of zero bytes counts as taken too. The dangling link points to a name that does not
// exist, so an existence check that follows links would find the path free.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TakenPath,
    ::testing::Values(TakenCase{"File", [](const std::string& p) { std::ofstream(p) << "outro programa"; }},
                      TakenCase{"EmptyFile", [](const std::string& p) { std::ofstream{p}; }},
                      TakenCase{"Folder", [](const std::string& p) { fs::create_directory(p); }},
                      TakenCase{"DanglingLink", [](const std::string& p) { fs::create_symlink(p + ".alvo", p); }}),
    [](const ::testing::TestParamInfo<TakenCase>& row) { return std::string(row.param.name); });

TEST(Create, AFileThatAppearsMeanwhileIsKept)
{
    // Another program takes the name while the file is built: the new file is not put over it.
    TempDir dir;
    const std::string path = dir.file("quelvar.mdb");
    // The callback runs after create has started and before the file gets its name, which is the
    // moment to let another file appear there. Returning true reports the filling as done, so just
    // the last step can still stop the creation.
    const stationfile::Creation done = stationfile::create(path, [&path](sqlite3*, stationfile::Failure&, std::string&) {
        std::ofstream(path) << "outro programa";
        return true;
    });
    EXPECT_EQ(done.step, Step::Exists);
    EXPECT_EQ(bytesOf(path), "outro programa");
    // The other program's file is alone in the folder, so the one that was being built has been
    // removed.
    EXPECT_EQ(dir.entries(), std::set<std::string>{"quelvar.mdb"});
}

TEST(Create, AFailedFillingLeavesNothing)
{
    TempDir dir;
    const std::string path = dir.file("quelvar.mdb");
    // The table has no column ausente, so exec returns false and fills the failure. Passing that
    // false on makes create stop at Step::Fill and hand the failure back in its result.
    const stationfile::Creation done = stationfile::create(path, [](sqlite3* db, stationfile::Failure& failure, std::string&) {
        return stationfile::exec(db, "INSERT INTO quelvar (nome, ausente) VALUES ('x', 1)", failure);
    });
    EXPECT_EQ(done.step, Step::Fill);
    EXPECT_EQ(done.failure.code, SQLITE_ERROR);
    // Neither the final name nor the file being built may remain.
    EXPECT_TRUE(dir.entries().empty());
}

TEST(Create, InAMissingFolderTellsItAndMakesNothing)
{
    TempDir dir;
    const stationfile::Creation done = stationfile::create(dir.file("falta/quelvar.mdb"));
    // Creation stops at its temporary file, so the result carries the errno and the folder
    // concerned, here the parent of the requested path, rather than an engine failure.
    EXPECT_EQ(done.step, Step::Temporary);
    EXPECT_EQ(done.error, ENOENT);
    EXPECT_EQ(done.folder, dir.file("falta"));
    EXPECT_TRUE(dir.entries().empty());
}

TEST(Create, APathWithoutAFileNameIsRefused)
{
    TempDir dir;
    EXPECT_EQ(stationfile::create("").step, Step::Invalid);
    // The slash at the end leaves the last part of the path empty, so there is no name to give the
    // file even though the folder part is present.
    EXPECT_EQ(stationfile::create(dir.file("pasta") + "/").step, Step::Invalid);
    EXPECT_TRUE(dir.entries().empty());
}

// ---- Rows ---------------------------------------------------------------------------

TEST(RowWriter, KeepsEachValueWithItsTypeInOrder)
{
    TempDir dir;
    const std::string path = dir.file("quelvar.mdb");
    const std::string name = "Água";
    // The rows are written from the fill callback, so they are part of the file by the time it
    // gets its name. Each false returned here would end the creation at Step::Fill with the
    // writer's failure.
    const stationfile::Creation done = stationfile::create(path, [&name](sqlite3* db, stationfile::Failure& failure, std::string&) {
        stationfile::RowWriter writer;
        if (!writer.prepare(db, failure))
            return false;
        std::string reused = "Posto 1";
        // Cells go in the column order nome, posto, rio, area, vazao. A string_view is stored as
        // text, a double as a real, and a default Cell as NULL.
        if (!writer.add({std::string_view(name), std::string_view(reused), stationfile::Cell(), 243.0, 20.7}, failure))
            return false;
        // The texts need only outlive the call: the next row binds its own.
        reused = "Posto 2";
        // An empty text and a default Cell must stay different: rio is expected as text of no
        // length, while nome and area are NULL.
        if (!writer.add({stationfile::Cell(), std::string_view(reused), std::string_view(""), stationfile::Cell(), 0.5},
                        failure))
            return false;
        // A value another program's file holds as text in a numeric column stays text.
        return writer.add({std::string_view(name), 7.0, std::string_view("r"), std::string_view("n/d"), 1.0}, failure);
    });
    ASSERT_EQ(done.step, Step::Done) << done.failure.text;
    // typeof shows what was stored, not just how it prints. The column types of the table play a
    // part: 7.0 put in posto, a TEXT column, becomes the text "7.0", while "n/d" in area, a REAL
    // column, cannot become a number and stays text.
    EXPECT_EQ(query(path, "SELECT nome, typeof(nome), posto, typeof(posto), rio, typeof(rio), area, typeof(area), vazao "
                          "FROM quelvar ORDER BY rowid"),
              (std::vector<std::vector<std::string>>{
                  {"Água", "text", "Posto 1", "text", "NULL", "null", "243.0", "real", "20.7"},
                  {"NULL", "null", "Posto 2", "text", "", "text", "NULL", "null", "0.5"},
                  {"Água", "text", "7.0", "text", "r", "text", "n/d", "text", "1.0"}}));
}

TEST(RowWriter, AValueTheEngineRefusesFailsTheRowAndTheTransactionKeepsNothing)
{
    TempDir dir;
    const std::string path = dir.file("quelvar.mdb");
    ASSERT_EQ(stationfile::createDatabase(path), "");
    // Taken before the connection is opened, to compare the whole file afterwards and not just its
    // row count.
    const std::string bytes = bytesOf(path);
    stationfile::Failure failure;
    {
        const stationfile::Handle db = stationfile::open(path, SQLITE_OPEN_READWRITE, failure);
        ASSERT_TRUE(db) << failure.text;
        // Lowers the longest value this connection accepts to 100 bytes, so a text of 200 is
        // refused without building a huge one.
        sqlite3_limit(db.get(), SQLITE_LIMIT_LENGTH, 100);
        // Locals are destroyed in reverse order: the writer, then the transaction, then the
        // connection. The rollback needs the connection still open, so the transaction has to be
        // declared after it.
        stationfile::Transaction transaction(db.get());
        stationfile::RowWriter writer;
        ASSERT_TRUE(transaction.begin(failure) && writer.prepare(db.get(), failure)) << failure.text;
        // This row is accepted, so the count of 0 further down shows that the rollback removed it,
        // and not merely that the second row failed.
        ASSERT_TRUE(writer.add({std::string_view("a"), std::string_view("p"), std::string_view("r"), 1.0, 2.0}, failure));
        const std::string longText(200, 'x');
        EXPECT_FALSE(writer.add({std::string_view("a"), std::string_view(longText), std::string_view("r"), 1.0, 2.0}, failure));
        EXPECT_EQ(failure.code, SQLITE_TOOBIG);
        EXPECT_EQ(stationfile::engineReason(failure), "um dos valores é longo demais para o banco de dados");
    } // not committed: rolled back
    // Read after the block has closed the connection, so what is seen is what the file holds, not
    // the state of an open transaction.
    EXPECT_EQ(query(path, "SELECT count(*) FROM quelvar"), (std::vector<std::vector<std::string>>{{"0"}}));
    EXPECT_EQ(bytesOf(path), bytes);
}

TEST(Handle, WaitsForALockAndThenTellsItAsBusy)
{
    TempDir dir;
    const std::string path = dir.file("quelvar.mdb");
    ASSERT_EQ(stationfile::createDatabase(path), "");
    stationfile::Failure failure;
    const stationfile::Handle other = stationfile::open(path, SQLITE_OPEN_READWRITE, failure);
    // BEGIN IMMEDIATE takes the write lock at once without writing anything, and the connection
    // stays open until the end of the test, so the lock is held throughout.
    ASSERT_TRUE(other && stationfile::exec(other.get(), "BEGIN IMMEDIATE", failure)) << failure.text;

    const stationfile::Handle db = stationfile::open(path, SQLITE_OPEN_READWRITE, failure);
    // Opening succeeds although the other connection holds the write lock; the conflict shows up
    // at begin.
    ASSERT_TRUE(db) << failure.text;
    stationfile::Transaction transaction(db.get());
    // A plain BEGIN takes no lock and would succeed here, so this failure also shows that begin
    // asks for the write lock straight away, before any row is written.
    EXPECT_FALSE(transaction.begin(failure));
    EXPECT_EQ(failure.code, SQLITE_BUSY);
    EXPECT_EQ(stationfile::engineReason(failure), "o arquivo está bloqueado por outro programa; tente de novo em instantes");
}

} // namespace
