// SPDX-License-Identifier: GPL-3.0-or-later
// Load on a PostgreSQL server of its own on the loopback: writers on sets of their own and
// writers on one shared set, each through its own engine and connection, for a bounded
// time; then every row is accounted for. Prints writes per second and commit times.
//
//   bench_pgload [--seconds 30] [--private 20] [--shared 5] [--fast]
//
// --fast runs the server without syncing commits to disk (as the tests do).

#include "store/pgconnection.h"
#include "store/pgengine.h"
#include "store/pgschema.h"
#include "support/pgserver.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using store::EngineInsert;
using store::EngineUpdate;
using Clock = std::chrono::steady_clock;

namespace {

const QString Password = QStringLiteral("Carga-Senha-2231");
constexpr int SharedRows = 50;

// One writer's results, filled by its own thread without a lock and read by main after the join. A
// time is kept for each counted insert or update, so commitMs.size() equals inserts + updates.
struct Tally {
    std::vector<double> commitMs; ///< every successful write's time, from the call to its return
    long inserts = 0, updates = 0, conflicts = 0, failures = 0;
};

// A row in column order: nome, posto, rio, area, vazao. The writers and the final check reach
// vazao as index 4, so a change of order here must be made there too.
QVector<QVariant> values(const QString& set, const QString& posto, double vazao)
{
    return {set, posto, QStringLiteral("Rio de carga"), 100.0, vazao};
}

// Pairs values with column names by position, so v must hold the five values in the order that
// values() gives.
EngineInsert insertOf(const QVector<QVariant>& v)
{
    return EngineInsert{{{QStringLiteral("nome"), v[0]}, {QStringLiteral("posto"), v[1]}, {QStringLiteral("rio"), v[2]}, {QStringLiteral("area"), v[3]}, {QStringLiteral("vazao"), v[4]}}, 0};
}

/// A writer of a set of its own: new rows and changes of its own rows, each checked
/// against the row as it last wrote it. Keeps what it wrote, to be found again at the end.
void privateWriter(const QString& uri, int k, Clock::time_point end, Tally& tally, std::map<qint64, QVector<QVariant>>& model)
{
    store::PgEngine engine(uri, Password);
    const QString set = QStringLiteral("carga-%1").arg(k);
    // The seed depends on k alone: each writer draws its own sequence, and draws the same one in
    // the next run.
    std::mt19937 random(unsigned(k) * 7919u + 1u);
    int serial = 0;
    try {
        engine.open(QStringLiteral("abrir"));
    } catch (const store::DataError& e) {
        std::fprintf(stderr, "writer %d: %s\n", k, e.what());
        ++tally.failures;
        return;
    }
    while (Clock::now() < end) {
        // Six draws of ten insert and the rest update. An empty model forces an insert, which also
        // keeps the remainder by model.size() below from dividing by zero.
        const bool insert = model.empty() || random() % 10 < 6;
        const auto start = Clock::now();
        try {
            if (insert) {
                const QVector<QVariant> v = values(set, QStringLiteral("w%1-%2").arg(k).arg(++serial), 0.0);
                const auto w = engine.write(set, {}, {}, {insertOf(v)}, QStringLiteral("gravar"));
                // Keeps the id and values that the write returned rather than those sent, because
                // the final check compares the model with rows read back from the database.
                model[w.inserted[0].id] = w.inserted[0].values;
                ++tally.inserts;
            } else {
                auto it = model.begin();
                std::advance(it, long(random() % model.size()));
                QVector<QVariant> after = it->second;
                after[4] = after[4].toDouble() + 1;
                // Passes the whole row as last stored beside the one changed column, so the engine
                // can tell whether the row is still the one this writer knows.
                const auto w = engine.write(set, {EngineUpdate{it->first, it->second, {{QStringLiteral("vazao"), after[4]}}}}, {}, {},
                                            QStringLiteral("gravar"));
                // Reached after the write has returned. When it throws, the model keeps the
                // earlier values and the next update of this row starts from them.
                it->second = w.updated[0];
                ++tally.updates;
            }
            tally.commitMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        } catch (const store::RowConflict&) {
            ++tally.conflicts; // nobody else writes this set: a fault
        } catch (const store::DataError& e) {
            std::fprintf(stderr, "writer %d: %s\n", k, e.what());
            ++tally.failures;
        }
    }
}

/// A writer of the shared set: adds one to the vazao of a row as it read it; a row another
/// writer changed in between is a conflict, read again next time. Now and then a new row.
void sharedWriter(const QString& uri, int k, const std::vector<qint64>& ids, Clock::time_point end, Tally& tally)
{
    store::PgEngine engine(uri, Password);
    const QString set = QStringLiteral("compartilhado");
    std::mt19937 random(unsigned(k) * 104729u + 3u);
    int serial = 0;
    try {
        engine.open(QStringLiteral("abrir"));
    } catch (const store::DataError& e) {
        std::fprintf(stderr, "shared writer %d: %s\n", k, e.what());
        ++tally.failures;
        return;
    }
    while (Clock::now() < end) {
        try {
            // About one turn in ten adds a row. Its vazao is 0, so it raises the row count of the
            // final check but leaves the sum alone.
            if (random() % 10 == 0) {
                const auto start = Clock::now();
                engine.write(set, {}, {}, {insertOf(values(set, QStringLiteral("s%1-%2").arg(k).arg(++serial), 0.0))},
                             QStringLiteral("gravar"));
                tally.commitMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                ++tally.inserts;
                continue;
            }
            // Picks among the seeded rows alone; rows added by the shared writers are never
            // updated. The small fixed choice makes the writers meet on the same rows.
            const qint64 id = ids[random() % ids.size()];
            const auto read = engine.readRow(set, id, QStringLiteral("ler"));
            if (!read) {
                ++tally.failures;
                continue;
            }
            // The clock starts after the read, so the time kept is that of the write alone.
            const auto start = Clock::now();
            // The row as read goes along with the new value. If two writers both read 7 and send
            // 8, one must be refused; were both stored, the sum of vazao would end one short of
            // the counted updates.
            engine.write(set, {EngineUpdate{id, *read, {{QStringLiteral("vazao"), read->at(4).toDouble() + 1}}}}, {}, {}, QStringLiteral("gravar"));
            tally.commitMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            ++tally.updates;
        } catch (const store::RowConflict&) {
            ++tally.conflicts;
        } catch (const store::DataError& e) {
            std::fprintf(stderr, "shared writer %d: %s\n", k, e.what());
            ++tally.failures;
        }
    }
}

// Nearest rank on a sorted copy, leaving the caller's order as it was. With five times and p =
// 0.95, 0.95 * 4 + 0.5 = 4.3 gives index 4, the largest; p = 0.5 gives 2.5, so index 2, the middle
// one. No times give 0.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 30, privateWriters = 20, sharedWriters = 5;
    bool fast = false;
    // An option that takes a value needs an argument after it, so a trailing "--seconds" falls
    // through to the usage text. Numbers are held to their range: "--seconds 0" runs for 1 second
    // and "--private 100" starts 60 writers.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--fast")
            fast = true;
        else if (i + 1 < argc && a == "--seconds")
            seconds = std::clamp(std::atoi(argv[++i]), 1, 600);
        else if (i + 1 < argc && a == "--private")
            privateWriters = std::clamp(std::atoi(argv[++i]), 0, 60);
        else if (i + 1 < argc && a == "--shared")
            sharedWriters = std::clamp(std::atoi(argv[++i]), 0, 30);
        else {
            std::fprintf(stderr, "usage: bench_pgload [--seconds N] [--private N] [--shared N] [--fast]\n");
            return 2;
        }
    }

    testsupport::PgServer server(!fast);
    if (!server.unavailable().isEmpty()) {
        std::fprintf(stderr, "no server: %s\n", server.unavailable().toUtf8().constData());
        return 1;
    }
    const QString db = server.newDatabase();
    {
        // The schema has to exist before the grant below can name its table.
        store::pg::Connection owner(server.socketUri(QStringLiteral("quelvar"), db));
        owner.connect(QStringLiteral("preparar"));
        store::pg::createSchema(owner, false, QStringLiteral("preparar"));
    }
    // The writers log in as a role that may read and change rows of this table but does not own
    // it.
    server.admin(QStringLiteral("postgres"), QStringLiteral("CREATE ROLE carga LOGIN PASSWORD '%1'").arg(Password));
    server.admin(db, QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON quelvar TO carga"));
    const QString uri = server.uri(QStringLiteral("carga"), db);

    // The shared set's first rows.
    std::vector<qint64> sharedIds;
    {
        // Seeded before any thread starts, since the shared writers draw from these ids without a
        // lock. Each row begins with vazao 0, which lets the final sum count updates.
        store::PgEngine seed(uri, Password);
        seed.open(QStringLiteral("abrir"));
        QVector<EngineInsert> rows;
        for (int i = 0; i < SharedRows; ++i)
            rows << insertOf(values(QStringLiteral("compartilhado"), QStringLiteral("base-%1").arg(i), 0.0));
        for (const auto& r : seed.write(QStringLiteral("compartilhado"), {}, {}, rows, QStringLiteral("semear")).inserted)
            sharedIds.push_back(r.id);
    }

    // Sized in full before the threads start: each thread holds a reference to its own element,
    // and growing a vector would move the elements away from under it.
    std::vector<Tally> privateTally(static_cast<std::size_t>(privateWriters)), sharedTally(static_cast<std::size_t>(sharedWriters));
    std::vector<std::map<qint64, QVector<QVariant>>> models(static_cast<std::size_t>(privateWriters));
    const auto begin = Clock::now();
    // One deadline for all writers, fixed before they connect, so opening a connection uses up
    // part of the run. A writer looks at it between turns and finishes a write already begun.
    const auto end = begin + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (int k = 0; k < privateWriters; ++k)
        threads.emplace_back(privateWriter, uri, k, end, std::ref(privateTally[std::size_t(k)]), std::ref(models[std::size_t(k)]));
    for (int k = 0; k < sharedWriters; ++k)
        threads.emplace_back(sharedWriter, uri, k, std::cref(sharedIds), end, std::ref(sharedTally[std::size_t(k)]));
    // After these joins main may read the tallies and models without a lock.
    for (std::thread& t : threads)
        t.join();
    // Taken after the last writer ends, so writes that finish past the deadline are divided by the
    // time they really took.
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();

    // Every row accounted for: each private set holds exactly what its writer wrote, and
    // the shared set's vazao adds up to the changes that were stored.
    store::PgEngine check(server.socketUri(QStringLiteral("quelvar"), db));
    check.open(QStringLiteral("abrir"));
    // Counts private sets that differ, not rows. The map comparison catches a lost row, an extra
    // row and a changed value alike.
    long missing = 0;
    for (int k = 0; k < privateWriters; ++k) {
        std::map<qint64, QVector<QVariant>> found;
        for (const auto& r : check.readPage(QStringLiteral("carga-%1").arg(k), 0, 1 << 30, QStringLiteral("ler")))
            found[r.id] = r.values;
        if (found != models[std::size_t(k)]) {
            ++missing;
            std::fprintf(stderr, "set carga-%d: %zu rows stored, %zu written\n", k, found.size(), models[std::size_t(k)].size());
        }
    }
    long sharedUpdates = 0, sharedInserts = 0;
    for (const Tally& t : sharedTally) {
        sharedUpdates += t.updates;
        sharedInserts += t.inserts;
    }
    double sum = 0;
    const auto shared = check.readPage(QStringLiteral("compartilhado"), 0, 1 << 30, QStringLiteral("ler"));
    for (const auto& r : shared)
        sum += r.values[4].toDouble();
    // Each stored update added 1 to a row that began at 0, so 1200 counted updates must sum to
    // 1200. The row count must be the 50 seeded rows plus the counted inserts.
    const bool sharedOk = long(sum) == sharedUpdates && long(shared.size()) == SharedRows + sharedInserts;

    auto report = [&](const char* name, const std::vector<Tally>& tallies) {
        std::vector<double> all;
        long inserts = 0, updates = 0, conflicts = 0, failures = 0;
        for (const Tally& t : tallies) {
            all.insert(all.end(), t.commitMs.begin(), t.commitMs.end());
            inserts += t.inserts;
            updates += t.updates;
            conflicts += t.conflicts;
            failures += t.failures;
        }
        std::printf("%-10s writers %2zu  writes %7zu  %8.1f/s  commit p50 %6.2f ms  p95 %6.2f ms  max %7.2f ms  "
                    "inserts %ld updates %ld conflicts %ld failures %ld\n",
                    name, tallies.size(), all.size(), double(all.size()) / elapsed, percentile(all, 0.5), percentile(all, 0.95),
                    all.empty() ? 0.0 : *std::max_element(all.begin(), all.end()), inserts, updates, conflicts, failures);
        // Returns the single times because the p95 of both groups together cannot be had from the
        // two groups' own percentiles.
        return all;
    };
    std::printf("PostgreSQL on 127.0.0.1, %s, %.1f s\n", fast ? "commits not synced (--fast)" : "commits synced to disk", elapsed);
    std::vector<double> all = report("private", privateTally);
    const std::vector<double> sharedAll = report("shared", sharedTally);
    all.insert(all.end(), sharedAll.begin(), sharedAll.end());
    std::printf("all        writes %7zu  %8.1f/s  commit p95 %6.2f ms\n", all.size(), double(all.size()) / elapsed,
                percentile(all, 0.95));
    std::printf("accounted: private sets %s, shared set %s (vazao sum %.0f, stored changes %ld, rows %zu)\n",
                missing == 0 ? "every row as written" : "MISMATCH", sharedOk ? "every change once" : "MISMATCH", sum,
                sharedUpdates, std::size_t(shared.size()));
    // The exit status follows the accounting: 0 when both checks hold, 1 otherwise. Conflicts and
    // failures are printed but do not enter into it.
    return missing == 0 && sharedOk ? 0 : 1;
}
