// SPDX-License-Identifier: GPL-3.0-or-later
// What happens to the user and to the file when the file, the disk or another program
// gets in the way of the grid's writes. Each case ends by looking into the file
// itself: SQLite's integrity check and the rows, read through a connection of its own.
#include "store/datasource.h"
#include "ui/grid.h"
#include "ui/stationmodel.h"
#include "support/gridprogram.h"
#include "support/locks.h"
#include "support/qtprint.h"
#include "support/fakemessages.h"
#include "support/stationfile.h"
#include "support/waits.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using store::DataError;
using store::DataSource;
using testsupport::integrity;
using testsupport::readAll;
using testsupport::StationRow;

namespace {

/// A case's name as a test name: letters, digits and underscores.
std::string rowName(const char* name)
{
    std::string out(name);
    for (char& c : out) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return out;
}

using Program = testsupport::GridProgram;

/// The rows of one set in the file as (posto, rio), in the order they were added.
std::vector<std::pair<QString, QString>> stationsOf(const QString& path, const QString& set)
{
    std::vector<std::pair<QString, QString>> out;
    for (const auto& r : readAll(path)) {
        if (r[1].toString() == set)
            out.emplace_back(r[2].toString(), r[3].toString());
    }
    return out;
}

bool journalLeft(const QString& path)
{
    return QFileInfo::exists(path + QStringLiteral("-journal"));
}

/// True when the file's rollback journal holds a transaction that was never finished:
/// it starts with SQLite's journal magic. A journal whose header is zero is finished.
bool hotJournal(const QString& path)
{
    QFile journal(path + QStringLiteral("-journal"));
    if (!journal.open(QIODevice::ReadOnly))
        return false;
    return journal.read(8) == QByteArray::fromHex("d9d505f920a163d7");
}

/// The fault tests' second program, run as a process of its own.
class Writer {
public:
    explicit Writer(const QStringList& arguments)
    {
        m_process.start(QStringLiteral(QUELVAR_FAULTWRITER), arguments);
        m_ok = m_process.waitForStarted();
    }
    ~Writer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    /// Waits until the process has printed at least `count` lines; false if it ended first.
    bool waitForLines(int count)
    {
        while (lines().size() < count) {
            if (!m_process.waitForReadyRead(60000))
                return false;
            m_out += m_process.readAllStandardOutput();
        }
        return true;
    }
    /// The complete lines printed so far.
    QList<QByteArray> lines()
    {
        m_out += m_process.readAllStandardOutput();
        QList<QByteArray> all = m_out.split('\n');
        all.removeLast(); // the unfinished rest
        return all;
    }
    void send(const QByteArray& line) { m_process.write(line + '\n'); }
    void kill()
    {
        m_process.kill(); // SIGKILL
        m_process.waitForFinished();
    }
    bool finish()
    {
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(120000))
            return false;
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    bool started() const { return m_ok; }
    /// What went wrong with the process, for a failing test's message.
    QString errors()
    {
        return QStringLiteral("exit %1 (%2): ").arg(m_process.exitCode()).arg(m_process.exitStatus())
            + QString::fromUtf8(m_process.readAllStandardError());
    }

private:
    QProcess m_process;
    QByteArray m_out;
    bool m_ok = false;
};

class FaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        path = dir.filePath(QStringLiteral("quelvar.mdb"));
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    QTemporaryDir dir;
    QString path;
};

const QString newRowNotWritten = QStringLiteral("Não foi possível gravar a nova linha:\n");
const QString changesNotWritten = QStringLiteral("Não foi possível gravar as alterações da linha:\n");
const QString fileLocked = QStringLiteral("o arquivo está bloqueado por outro programa; tente de novo em instantes.");
const QString fileReadOnly = QStringLiteral("o arquivo ou a sua pasta está protegido contra gravação.");
const QString diskFull = QStringLiteral("o disco está cheio.");

const std::vector<StationRow> twoStations{
    {QStringLiteral("s"), QStringLiteral("Ponte"), QStringLiteral("Claro"), 10.0, 1.0},
    {QStringLiteral("s"), QStringLiteral("Barra"), QStringLiteral("Turvo"), 20.0, 2.0},
};

TEST_F(FaultTest, FileLockedByAnotherProgramKeepsTheRowUntilTheLockIsGone)
{
    testsupport::makeStationFile(path, twoStations);
    Program program(path, QStringLiteral("s"));
    testsupport::waitBrieflyForLocks(program.source);
    Writer other({QStringLiteral("hold"), path});
    ASSERT_TRUE(other.started());
    ASSERT_TRUE(other.waitForLines(1)) << other.errors().toStdString();

    // Leaving a typed row tries to write it: the busy file is waited for, then the user
    // is told and the row stays as typed, with the cursor back on it.
    program.addRow(QStringLiteral("s"), QStringLiteral("Foz"));
    program.go(0, 1);
    ASSERT_EQ(program.told.size(), 1);
    EXPECT_EQ(program.told[0], newRowNotWritten + fileLocked);
    EXPECT_TRUE(program.model()->pendingIsNew());
    EXPECT_EQ(program.grid->view()->currentIndex().row(), 2);
    EXPECT_EQ(program.cell(2, 1), QStringLiteral("Foz"));

    other.send("solta");
    ASSERT_TRUE(other.finish()) << other.errors().toStdString();
    program.told.clear();
    program.go(0, 1);
    ASSERT_TRUE(testsupport::runQueuedWork()); // for the check that nothing was told
    EXPECT_TRUE(program.told.isEmpty()) << program.told.join('\n').toStdString();
    EXPECT_EQ(program.model()->pendingRow(), -1);

    EXPECT_EQ(integrity(path), QStringLiteral("ok"));
    EXPECT_FALSE(journalLeft(path));
    const auto rows = readAll(path);
    ASSERT_EQ(rows.size(), 3u); // the other program's uncommitted row never arrived
    EXPECT_EQ(rows[2][1].toString(), QStringLiteral("s"));
    EXPECT_EQ(rows[2][2].toString(), QStringLiteral("Foz"));
}

/// Runs the rest of a scope with the file rights of an ordinary user. Tests run as root
/// in CI, and root writes read-only files; as root, the thread's file-system user
/// becomes "nobody" (setfsuid(2)), which also drops root's file capabilities, so the
/// permission bits bite as they do for the program's users. The folder and its files
/// are handed to that user first.
class OrdinaryUser {
public:
    explicit OrdinaryUser(const QString& folder)
    {
        if (::geteuid() != 0)
            return;
        const QByteArray f = QFile::encodeName(folder);
        if (::chown(f.constData(), nobody, nobody) != 0) {
            m_problem = QStringLiteral("cannot hand the test folder to an ordinary user");
            return;
        }
        for (const QString& name : QDir(folder).entryList(QDir::Files)) {
            if (::chown(QFile::encodeName(QDir(folder).filePath(name)).constData(), nobody, nobody) != 0) {
                m_problem = QStringLiteral("cannot hand the test files to an ordinary user");
                return;
            }
        }
        ::setfsgid(nobody);
        ::setfsuid(nobody);
        m_switched = true;
        if (::setfsuid(uid_t(-1)) != nobody)
            m_problem = QStringLiteral("setfsuid is not permitted here");
    }
    ~OrdinaryUser()
    {
        if (m_switched) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

    /// Empty when a read-only file really refuses writes for this thread, else why not.
    QString problem(const QString& probeFile)
    {
        if (!m_problem.isEmpty())
            return m_problem;
        const QByteArray p = QFile::encodeName(probeFile);
        const int fd = ::open(p.constData(), O_RDWR);
        if (fd < 0)
            return QStringLiteral("an ordinary user cannot reach the temporary folder");
        ::close(fd);
        ::chmod(p.constData(), 0444);
        const int again = ::open(p.constData(), O_RDWR);
        ::chmod(p.constData(), 0644);
        if (again >= 0) {
            ::close(again);
            return QStringLiteral("read-only files stay writable for this process");
        }
        return {};
    }

private:
    static constexpr uid_t nobody = 65534;
    bool m_switched = false;
    QString m_problem;
};

TEST_F(FaultTest, FileMadeReadOnlyWhileRunningAndAtTheNextStart)
{
    testsupport::makeStationFile(path, twoStations);
    OrdinaryUser user(dir.path());
    if (const QString why = user.problem(path); !why.isEmpty())
        GTEST_SKIP() << "cannot make a file read-only for the program here: " << why.toStdString();
    const QByteArray file = QFile::encodeName(path);

    // The program holds the file open: the system checks the rights when a file is
    // opened, so a running program goes on writing, as it would on Windows.
    auto running = std::make_unique<Program>(path, QStringLiteral("s"));
    ASSERT_EQ(::chmod(file.constData(), 0444), 0);
    running->edit(0, 1, QStringLiteral("ainda grava"));
    EXPECT_TRUE(running->grid->commitPending()) << running->told.join('\n').toStdString();
    running.reset();
    EXPECT_EQ(readAll(path)[0][2].toString(), QStringLiteral("ainda grava"));

    // Started on the read-only file, it shows the set and refuses the write with the
    // reason; the row stays as typed.
    Program next(path, QStringLiteral("s"));
    EXPECT_EQ(next.source.recordCount(), 2);
    next.edit(1, 2, QStringLiteral("Turvo Novo"));
    next.go(0, 1);
    ASSERT_EQ(next.told.size(), 1);
    EXPECT_EQ(next.told[0], changesNotWritten + fileReadOnly);
    EXPECT_EQ(next.model()->pendingRow(), 1);
    EXPECT_EQ(next.cell(1, 2), QStringLiteral("Turvo Novo"));
    EXPECT_EQ(readAll(path)[1][3].toString(), QStringLiteral("Turvo"));
    EXPECT_FALSE(journalLeft(path));

    // Once the file is writable again, the same program writes the row.
    ASSERT_EQ(::chmod(file.constData(), 0644), 0);
    next.told.clear();
    EXPECT_TRUE(next.grid->commitPending()) << next.told.join('\n').toStdString();
    EXPECT_EQ(integrity(path), QStringLiteral("ok"));
    const auto rows = readAll(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("ainda grava"));
    EXPECT_EQ(rows[1][3].toString(), QStringLiteral("Turvo Novo"));
}

TEST_F(FaultTest, FolderMadeReadOnlyRefusesWritesUntilItIsWritableAgain)
{
    testsupport::makeStationFile(path, twoStations);
    OrdinaryUser user(dir.path());
    if (const QString why = user.problem(path); !why.isEmpty())
        GTEST_SKIP() << "cannot make a file read-only for the program here: " << why.toStdString();
    const QByteArray folder = QFile::encodeName(dir.path());

    // A write needs a journal beside the file; a read-only folder refuses it.
    Program program(path, QStringLiteral("s"));
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    program.addRow(QStringLiteral("s"), QStringLiteral("Foz"));
    EXPECT_FALSE(program.grid->commitPending());
    ASSERT_EQ(program.told.size(), 1);
    EXPECT_EQ(program.told[0], newRowNotWritten + fileReadOnly);
    EXPECT_TRUE(program.model()->pendingIsNew());
    EXPECT_EQ(program.cell(2, 1), QStringLiteral("Foz"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("quelvar.mdb")});

    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    EXPECT_TRUE(program.grid->commitPending()) << program.told.join('\n').toStdString();
    EXPECT_EQ(integrity(path), QStringLiteral("ok"));
    EXPECT_EQ(stationsOf(path, QStringLiteral("s")).size(), 3u);
}

TEST_F(FaultTest, FileReplacedWhileRunningIsNotWrittenBlindly)
{
    // Another copy of the file moved over the one the program has open: the program's
    // rows and their rowids belong to the old file, so nothing is written anywhere.
    testsupport::makeStationFile(path, twoStations);
    const QString copy = dir.filePath(QStringLiteral("cópia.mdb"));
    testsupport::makeStationFile(copy, {{QStringLiteral("s"), QStringLiteral("Outra"), QStringLiteral("Turvo"), 5.0, 5.0}});
    Program program(path, QStringLiteral("s"));
    ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()), 0);
    const auto replaced = readAll(path);

    program.edit(0, 1, QStringLiteral("Ponte Nova"));
    for (int attempt = 0; attempt < 2; ++attempt) // the second try must not write it either
        EXPECT_FALSE(program.grid->commitPending());
    const QString notWritten = changesNotWritten
        + QStringLiteral("o arquivo foi movido ou substituído depois de lido; nada foi gravado. "
                         "Leia o conjunto de novo para ver o que o arquivo guarda agora.");
    EXPECT_EQ(program.told, (QStringList{notWritten, notWritten}));
    EXPECT_EQ(program.cell(0, 1), QStringLiteral("Ponte Nova"));
    EXPECT_EQ(readAll(path), replaced);
    EXPECT_EQ(integrity(path), QStringLiteral("ok"));
}

TEST_F(FaultTest, DiskFullNamesTheReasonAndLeavesNothingHalfWritten)
{
    testsupport::makeStationFile(path, twoStations);
    Program program(path, QStringLiteral("s"));
    // The file may not grow past its present size: what a full disk does to a write.
    // Every connection the program opens gets the limit.
    int pages = 0;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &st, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        pages = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    const QByteArray limit = QByteArrayLiteral("PRAGMA max_page_count = ") + QByteArray::number(pages);
    program.source.setConnectionSetup([limit](sqlite3* db) { sqlite3_exec(db, limit.constData(), nullptr, nullptr, nullptr); });
    const auto before = readAll(path);
    const QString longText(20000, QLatin1Char('x')); // needs pages of its own

    // A new row and a change to an existing row, each refused whole.
    program.addRow(QStringLiteral("s"), longText);
    program.go(0, 1);
    ASSERT_EQ(program.told.size(), 1);
    EXPECT_EQ(program.told[0], newRowNotWritten + diskFull);
    EXPECT_TRUE(program.model()->pendingIsNew());
    program.model()->discardPending();

    program.edit(1, 2, longText);
    program.told.clear();
    EXPECT_FALSE(program.grid->commitPending());
    ASSERT_EQ(program.told.size(), 1);
    EXPECT_EQ(program.told[0], changesNotWritten + diskFull);
    EXPECT_EQ(program.cell(1, 2), longText);

    EXPECT_EQ(integrity(path), QStringLiteral("ok"));
    EXPECT_FALSE(journalLeft(path));
    EXPECT_EQ(readAll(path), before);

    // With room again, the pending change goes in.
    program.source.setConnectionSetup({});
    EXPECT_TRUE(program.grid->commitPending());
    EXPECT_EQ(readAll(path)[1][3].toString(), longText);
    EXPECT_EQ(integrity(path), QStringLiteral("ok"));
}

// A writer killed from outside at varying points of a burst of commits, or killing
// itself half-way through a write into the file.
struct BurstRound {
    const char* name;
    int killAfter;   // commits reported before the kill
    int pause;       // microseconds between that report and the kill, to vary where it lands
    int dieAtWrite;  // or the writer kills itself half-way through this write into the file
};

class KilledInABurstOfCommits : public FaultTest, public ::testing::WithParamInterface<BurstRound> {};

TEST_P(KilledInABurstOfCommits, KeepsExactlyTheCommittedRows)
{
    testsupport::makeStationFile(path, twoStations);
    const BurstRound& round = GetParam();
    const QString set = QStringLiteral("rajada");
    QStringList arguments{QStringLiteral("burst"), path, set, QStringLiteral("100000")};
    if (round.dieAtWrite)
        arguments << QString::number(round.dieAtWrite);
    int reported = 0;
    {
        Writer writer(arguments);
        ASSERT_TRUE(writer.started());
        if (round.dieAtWrite) {
            EXPECT_FALSE(writer.finish()); // killed by itself
        } else {
            ASSERT_TRUE(writer.waitForLines(round.killAfter)) << writer.errors().toStdString();
            QThread::usleep(round.pause);
            writer.kill();
        }
        for (const QByteArray& line : writer.lines())
            reported += line.startsWith("gravada ") ? 1 : 0;
    }
    const bool hot = hotJournal(path);
    if (round.dieAtWrite) {
        EXPECT_TRUE(hot); // the interrupted commit had begun to change the file
    }

    // The next start rolls back whatever the kill interrupted.
    DataSource next;
    next.setDatabaseName(path);
    next.setRecordSource(set);
    ASSERT_NO_THROW(next.refresh());
    EXPECT_FALSE(hotJournal(path));
    EXPECT_EQ(integrity(path), QStringLiteral("ok"));

    // Every reported row, in order, whole. A kill from outside may come after a
    // commit and before its line, so there may be one row more.
    const auto rows = stationsOf(path, set);
    ASSERT_GE(int(rows.size()), reported);
    ASSERT_LE(int(rows.size()), reported + (round.dieAtWrite ? 0 : 1));
    for (int n = 0; n < int(rows.size()); ++n) {
        EXPECT_EQ(rows[n].first, QStringLiteral("posto %1").arg(n));
        EXPECT_EQ(rows[n].second, QStringLiteral("rio %1").arg(n));
    }
    EXPECT_EQ(next.recordCount(), int(rows.size()));
    EXPECT_EQ(stationsOf(path, QStringLiteral("s")).size(), 2u);
    RecordProperty("hot_journals", hot ? 1 : 0); // whether the kill fell inside a commit's writes
}

INSTANTIATE_TEST_SUITE_P(FaultTest, KilledInABurstOfCommits,
                         ::testing::Values(BurstRound{"AfterTheFirstCommit", 1, 0, 0},
                                           BurstRound{"After25Commits", 25, 700, 0},
                                           BurstRound{"After60Commits", 60, 1500, 0},
                                           BurstRound{"After120Commits", 120, 3000, 0},
                                           BurstRound{"HalfWayThroughWrite40", 0, 0, 40}),
                         [](const ::testing::TestParamInfo<BurstRound>& row) { return std::string(row.param.name); });

TEST_F(FaultTest, TwoProgramsOnTheSameSetLoseAndDuplicateNothing)
{
    testsupport::makeStationFile(path, twoStations);
    Program first(path, QStringLiteral("s"));
    Program second(path, QStringLiteral("s"));

    // A change to a row the other program changed since it was read is refused and told;
    // the row then shows the other's values beside the typed one, and leaving it again
    // writes the typed change over them: both changes stay.
    first.edit(0, 1, QStringLiteral("Ponte (1)"));
    ASSERT_TRUE(first.grid->commitPending());
    second.edit(0, 2, QStringLiteral("Claro (2)"));
    EXPECT_FALSE(second.grid->commitPending());
    ASSERT_EQ(second.told.size(), 1);
    EXPECT_EQ(second.told[0], changesNotWritten + DataSource::rowChangedElsewhere()
                                  + QStringLiteral(". Nada foi gravado. A linha mostra agora o que o outro programa gravou, "
                                                   "e o que você digitou continua nela: saia da linha para gravá-lo por cima, "
                                                   "ou tecle Esc para desistir."));
    EXPECT_EQ(stationsOf(path, QStringLiteral("s"))[0], std::make_pair(QStringLiteral("Ponte (1)"), QStringLiteral("Claro")));
    EXPECT_EQ(second.cell(0, 1), QStringLiteral("Ponte (1)"));
    EXPECT_EQ(second.cell(0, 2), QStringLiteral("Claro (2)"));
    ASSERT_TRUE(second.grid->commitPending());
    second.told.clear();
    EXPECT_EQ(stationsOf(path, QStringLiteral("s"))[0], std::make_pair(QStringLiteral("Ponte (1)"), QStringLiteral("Claro (2)")));
    // Each adds a row the other does not show yet.
    first.addRow(QStringLiteral("s"), QStringLiteral("Foz (1)"));
    ASSERT_TRUE(first.grid->commitPending());
    second.addRow(QStringLiteral("s"), QStringLiteral("Foz (2)"));
    ASSERT_TRUE(second.grid->commitPending());

    // While the first is in the middle of a write, the second is told and keeps its row.
    testsupport::waitBrieflyForLocks(second.source);
    sqlite3* firstWrite = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &firstWrite, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(firstWrite, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    second.edit(1, 1, QStringLiteral("Barra (2)"));
    EXPECT_FALSE(second.grid->commitPending());
    ASSERT_EQ(second.told.size(), 1);
    EXPECT_EQ(second.told[0], changesNotWritten + fileLocked);
    EXPECT_EQ(second.model()->pendingRow(), 1);
    ASSERT_EQ(sqlite3_exec(firstWrite, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(firstWrite);
    EXPECT_TRUE(second.grid->commitPending());

    // A row the other program deleted is reported, not written again.
    second.model()->deleteRows({0});
    first.edit(0, 2, QStringLiteral("Claro (1)"));
    first.told.clear();
    EXPECT_FALSE(first.grid->commitPending());
    ASSERT_EQ(first.told.size(), 1);
    EXPECT_EQ(first.told[0], changesNotWritten + DataSource::rowChangedElsewhere()
                                 + QStringLiteral(". Nada foi gravado. A linha não está mais no conjunto; o que você digitou "
                                                  "continua nela: tecle Esc para desistir e leia o conjunto de novo."));
    first.model()->discardPending();

    EXPECT_EQ(integrity(path), QStringLiteral("ok"));
    using Station = std::pair<QString, QString>;
    const std::vector<Station> expected{{QStringLiteral("Barra (2)"), QStringLiteral("Turvo")},
                                        {QStringLiteral("Foz (1)"), QStringLiteral("rio")},
                                        {QStringLiteral("Foz (2)"), QStringLiteral("rio")}};
    EXPECT_EQ(stationsOf(path, QStringLiteral("s")), expected);
    first.source.refresh();
    second.source.refresh();
    EXPECT_EQ(first.source.recordCount(), 3);
    EXPECT_EQ(second.source.recordCount(), 3);
}

TEST_F(FaultTest, RowsTypedWhileAnotherProgramWritesABurstAreAllKeptOnce)
{
    testsupport::makeStationFile(path, twoStations);
    Writer writer({QStringLiteral("burst"), path, QStringLiteral("outro"), QStringLiteral("300")});
    ASSERT_TRUE(writer.started());
    ASSERT_TRUE(writer.waitForLines(1));
    Program program(path, QStringLiteral("s"));
    for (int n = 0; n < 30; ++n) {
        program.addRow(QStringLiteral("s"), QStringLiteral("digitado %1").arg(n));
        // A write that waited too long is told and kept; the user tries again.
        int attempts = 0;
        while (!program.grid->commitPending() && ++attempts < 10) {
        }
        ASSERT_LT(attempts, 10) << program.told.join('\n').toStdString();
    }
    ASSERT_TRUE(writer.finish()) << writer.errors().toStdString();

    EXPECT_EQ(integrity(path), QStringLiteral("ok"));
    const auto burst = stationsOf(path, QStringLiteral("outro"));
    ASSERT_EQ(burst.size(), 300u);
    for (int n = 0; n < 300; ++n)
        EXPECT_EQ(burst[n].first, QStringLiteral("posto %1").arg(n));
    const auto typed = stationsOf(path, QStringLiteral("s"));
    ASSERT_EQ(typed.size(), 32u);
    for (int n = 0; n < 30; ++n)
        EXPECT_EQ(typed[n + 2].first, QStringLiteral("digitado %1").arg(n));
}

// Files that are not quite station databases. Text files, Access files, a missing
// table or column and extra columns are in the data source's own tests; these are the rest.
struct OddFileCase {
    const char* name;
    std::function<void(const QString&)> make;
    const char* outcome; // a part of the message, or nullptr when the file works
};

std::function<void(const QString&)> withSchema(const char* ddl)
{
    return [ddl](const QString& file) { testsupport::makeStationFile(file, {}, QString::fromUtf8(ddl)); };
}

class OddFile : public FaultTest, public ::testing::WithParamInterface<OddFileCase> {};

TEST_P(OddFile, IsRefusedUnchangedOrWorks)
{
    const OddFileCase& c = GetParam();
    const QString file = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".mdb"));
    c.make(file);
    const QByteArray bytes = [&] {
        QFile f(file);
        (void)f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    DataSource ds;
    ds.setDatabaseName(file);
    ds.setRecordSource(QStringLiteral("s"));
    if (c.outcome) {
        try {
            ds.refresh();
            ADD_FAILURE() << "opened";
        } catch (const DataError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.outcome))) << e.what();
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(file))) << e.what();
        }
        QFile f(file);
        (void)f.open(QIODevice::ReadOnly);
        EXPECT_EQ(f.readAll(), bytes) << "the file was changed";
        return;
    }
    ASSERT_NO_THROW(ds.refresh());
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.field(QStringLiteral("vazao")).toDouble(), 2.0);
    ui::Grid grid(ds);
    struct : testsupport::FakeMessages {
        void tell(QWidget*, const QString&, const QString& text, Icon) override { ADD_FAILURE() << text.toStdString(); }
    } nothingToTell;
    grid.setMessages(nothingToTell);
    ui::StationModel& model = *grid.model();
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("p"));
    model.setData(model.index(0, 3), QStringLiteral("5,5"));
    model.setData(model.index(1, 0), QStringLiteral("s"));
    model.setData(model.index(1, 1), QStringLiteral("novo"));
    EXPECT_TRUE(grid.commitPending());
    EXPECT_EQ(integrity(file), QStringLiteral("ok"));
    const auto rows = readAll(file);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][4].toDouble(), 5.5);
    EXPECT_EQ(rows[1][2].toString(), QStringLiteral("novo"));
}

// Rules the file sets on its rows (CHECK, UNIQUE, NOT NULL, a trigger) refuse a write:
// the user is told which, in Portuguese, and nothing is written.
struct FileRuleCase {
    const char* name;
    const char* schema;
    std::function<void(Program&)> act; // leaves a pending row in the grid
    QString told;
};

class FileRule : public FaultTest, public ::testing::WithParamInterface<FileRuleCase> {};

TEST_P(FileRule, RefusesTheWriteInWordsAndWritesNothing)
{
    const FileRuleCase& c = GetParam();
    const QString file = dir.filePath(QStringLiteral("quelvar.mdb"));
    testsupport::makeStationFile(file, {}, QString::fromUtf8(c.schema));
    const auto before = readAll(file);
    Program program(file, QStringLiteral("s"));
    c.act(program);
    EXPECT_FALSE(program.grid->commitPending());
    ASSERT_EQ(program.told.size(), 1);
    EXPECT_EQ(program.told[0], c.told);
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(integrity(file), QStringLiteral("ok"));
}

void editArea(Program& p)
{
    p.edit(0, 3, QStringLiteral("50"));
}

void addPosto(Program& p)
{
    p.addRow(QStringLiteral("s"), QStringLiteral("Ponte"));
}

INSTANTIATE_TEST_SUITE_P(
    FaultTest, FileRule,
    ::testing::Values(
        FileRuleCase{"check", "CREATE TABLE quelvar (nome TEXT, posto TEXT, rio TEXT, area REAL CHECK (area < 10), vazao REAL);"
                              "INSERT INTO quelvar VALUES ('s', 'Ponte', 'r', 1, 2);",
                     editArea,
                     changesNotWritten + QStringLiteral("o arquivo tem uma regra (CHECK) que recusa estes valores: area < 10.")},
        FileRuleCase{"named check",
                     "CREATE TABLE quelvar (nome TEXT, posto TEXT, rio TEXT, area REAL, vazao REAL,"
                     " CONSTRAINT area_pequena CHECK (area < 10));"
                     "INSERT INTO quelvar VALUES ('s', 'Ponte', 'r', 1, 2);",
                     editArea,
                     changesNotWritten + QStringLiteral("o arquivo tem uma regra (CHECK) que recusa estes valores: area_pequena.")},
        FileRuleCase{"unique", "CREATE TABLE quelvar (nome TEXT, posto TEXT UNIQUE, rio TEXT, area REAL, vazao REAL);"
                               "INSERT INTO quelvar VALUES ('s', 'Ponte', 'r', 1, 2);",
                     addPosto,
                     newRowNotWritten + QStringLiteral("o arquivo não aceita valores repetidos em quelvar.posto, e outra "
                                                       "linha já tem estes.")},
        FileRuleCase{"not null", "CREATE TABLE quelvar (nome TEXT, posto TEXT, rio TEXT, area REAL NOT NULL, vazao REAL);"
                                 "INSERT INTO quelvar VALUES ('s', 'Ponte', 'r', 1, 2);",
                     addPosto, newRowNotWritten + QStringLiteral("o arquivo não aceita quelvar.area vazio.")},
        FileRuleCase{"trigger", "CREATE TABLE quelvar (nome TEXT, posto TEXT, rio TEXT, area REAL, vazao REAL);"
                                "INSERT INTO quelvar VALUES ('s', 'Ponte', 'r', 1, 2);"
                                "CREATE TRIGGER nada BEFORE UPDATE ON quelvar BEGIN SELECT RAISE(ABORT, 'somente leitura'); END;",
                     editArea,
                     changesNotWritten + QStringLiteral("um gatilho (trigger) do arquivo recusou a gravação: somente leitura.")}),
    [](const ::testing::TestParamInfo<FileRuleCase>& row) { return rowName(row.param.name); });

INSTANTIATE_TEST_SUITE_P(
    FaultTest, OddFile,
    ::testing::Values(
        // An empty file is an empty SQLite database: it has no table, and stays empty.
        OddFileCase{"empty file", [](const QString& file) { (void)QFile(file).open(QIODevice::WriteOnly); },
                    "não contém a tabela \"quelvar\""},
        // SQLite names are case-blind; so is the program.
        OddFileCase{"columns in capitals",
                    withSchema("CREATE TABLE Quelvar (NOME TEXT, Posto TEXT, RIO TEXT, Area REAL, VAZAO REAL);"
                               "INSERT INTO Quelvar VALUES ('s', 'p', 'r', 1, 2);"),
                    nullptr},
        OddFileCase{"cut in half",
                    [](const QString& file) {
                        std::vector<StationRow> many(400, {QStringLiteral("s"), QString(300, QLatin1Char('p')), {}, 1.0, 1.0});
                        testsupport::makeStationFile(file, many);
                        QFile f(file);
                        (void)f.open(QIODevice::ReadWrite);
                        f.resize(f.size() / 2);
                    },
                    "danificado"},
        // Another program may give the name to something that is not a plain table.
        OddFileCase{"a view named quelvar",
                    withSchema("CREATE TABLE postos (nome TEXT, posto TEXT, rio TEXT, area REAL, vazao REAL);"
                               "INSERT INTO postos VALUES ('s', 'p', 'r', 1, 2);"
                               "CREATE VIEW quelvar AS SELECT * FROM postos;"),
                    "\"quelvar\" é uma visão (view) do banco, e não uma tabela; o Quelvar só mostra e grava as linhas "
                    "de uma tabela."},
        OddFileCase{"a table without rowid",
                    withSchema("CREATE TABLE quelvar (nome TEXT, posto TEXT PRIMARY KEY, rio TEXT, area REAL, vazao REAL) "
                               "WITHOUT ROWID;"
                               "INSERT INTO quelvar VALUES ('s', 'p', 'r', 1, 2);"),
                    "a tabela \"quelvar\" foi criada sem rowid (WITHOUT ROWID), e o Quelvar não consegue distinguir as "
                    "suas linhas."},
        OddFileCase{"a folder", [](const QString& file) { ASSERT_TRUE(QDir().mkdir(file)); },
                    ":\né uma pasta, e não um arquivo."}),
    [](const ::testing::TestParamInfo<OddFileCase>& row) { return rowName(row.param.name); });

} // namespace
