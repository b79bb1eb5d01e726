// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/datasource.h"

#include "store/sqliteengine.h"
#include "store/undo.h"

#include <QCoreApplication>
#include <QSet>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace store {

DataSource::DataSource(QObject* parent) : QObject(parent), m_retry(new QTimer(this))
{
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &DataSource::reconnect);
}

DataSource::~DataSource()
{
    stopReconnecting();
}

void DataSource::stopReconnecting()
{
    m_retry->stop();
    m_retryDelay = FirstRetryDelay;
    m_down = false;
    // An attempt under way ends by itself (connecting gives up after a few seconds) and
    // what it made is dropped with it; the program, when it ends first, waits for it.
    if (m_attempt && QCoreApplication::instance()) {
        QThread* attempt = m_attempt.data();
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, attempt, [attempt] { attempt->wait(); });
    }
    m_attempt = nullptr;
}

void DataSource::setDatabaseName(const QString& path)
{
    if (path == m_path)
        return;
    m_path = path;
    stopReconnecting();
    m_notifier.reset();
    m_engine.reset();
    m_opened = false;
}

void DataSource::setEngine(std::unique_ptr<StationEngine> engine)
{
    stopReconnecting();
    m_notifier.reset();
    m_engine = std::move(engine);
    m_opened = false;
    if (m_engine)
        watch();
}

StationEngine& DataSource::engine()
{
    if (!m_engine) {
        m_engine = engineFor(m_path);
        if (auto* file = dynamic_cast<SqliteEngine*>(m_engine.get()))
            file->setConnectionSetup(m_setup);
        watch();
    }
    return *m_engine;
}

StationEngine& DataSource::reading() const
{
    if (!m_engine || !m_opened)
        throw DataError(QStringLiteral("Não há registro atual."));
    return *m_engine;
}

void DataSource::watch()
{
    m_engine->notice = [this](const QString& message) {
        Q_EMIT logLeftBehind(message);
        // Told inside one of the engine's calls: what it means is looked at once that is over.
        QTimer::singleShot(0, this, &DataSource::noteConnection);
    };
    watchSocket();
}

void DataSource::noteConnection()
{
    if (!m_engine)
        return;
    if (m_engine->connectionLost()) {
        m_down = true;
        if (!m_attempt && !m_retry->isActive())
            m_retry->start(m_retryDelay);
        return;
    }
    if (!m_down)
        return;
    // Back, by this source's attempt or by a read or write that connected again: what
    // others changed meanwhile came with no news.
    m_down = false;
    m_retry->stop();
    m_retryDelay = FirstRetryDelay;
    QTimer::singleShot(0, this, [this] {
        if (!m_opened)
            return;
        rereadShownRows();
        Q_EMIT setsChangedElsewhere({m_setName});
    });
}

void DataSource::reconnect()
{
    if (!m_engine || m_attempt)
        return;
    const std::shared_ptr<PendingConnection> pending = m_engine->reconnection();
    if (!pending) {
        noteConnection();
        return;
    }
    // The connection is made away from the window's thread, so that a server that does
    // not answer never holds the window; libpq's connection is used by one thread at a time.
    QThread* attempt = QThread::create([pending] { pending->make(); });
    m_attempt = attempt;
    connect(attempt, &QThread::finished, attempt, &QObject::deleteLater);
    connect(attempt, &QThread::finished, this, [this, attempt, pending] {
        if (attempt != m_attempt)
            return; // given up: another database, or the window closed
        m_attempt = nullptr;
        if (m_engine->adoptConnection(*pending))
            m_retryDelay = FirstRetryDelay;
        else
            m_retryDelay = std::min(m_retryDelay * 2, LongestRetryDelay);
        watchSocket();
    });
    attempt->start();
}

void DataSource::watchSocket()
{
    noteConnection();
    // A server's socket is there once the engine is connected, and is another one after
    // each new connection; a connection gone leaves none to watch.
    const int socket = m_engine ? m_engine->notificationSocket() : -1;
    if (m_notifier && m_notifier->socket() == socket)
        return;
    if (m_notifier) {
        // Possibly inside its own signal: it goes once that is over.
        QSocketNotifier* old = m_notifier.release();
        old->setEnabled(false);
        old->deleteLater();
    }
    if (socket < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &DataSource::onNotification);
}

void DataSource::onNotification()
{
    const QStringList names = m_engine ? m_engine->takeChangedSets() : QStringList();
    watchSocket(); // the connection may have dropped meanwhile
    if (names.isEmpty())
        return;
    if (m_opened && names.contains(m_setName))
        rereadShownRows();
    Q_EMIT setsChangedElsewhere(names);
}

void DataSource::newsMayWait() const
{
    if (m_newsCheck || !m_engine || m_engine->notificationSocket() < 0)
        return;
    // A read takes in whatever the server sent meanwhile, news too, and leaves nothing on
    // the socket to tell of it: they are looked for once the read is over.
    m_newsCheck = true;
    DataSource* self = const_cast<DataSource*>(this);
    QTimer::singleShot(0, self, [self] {
        self->m_newsCheck = false;
        self->onNotification();
    });
}

void DataSource::followShownSet()
{
    const QString what = QStringLiteral("Não foi possível ler as linhas do conjunto \"%1\"").arg(m_setName);
    StationEngine& e = reading();
    const std::optional<qint64> held = m_cache.held();
    const QSet<qint64> known(m_order.ids().cbegin(), m_order.ids().cend());
    QSet<qint64> present;
    QVector<qint64> arrived;
    if (!m_order.more()) {
        // The whole set is in hand: its ids now tell what came and what went.
        const QVector<qint64> ids = e.readIds(m_setName, std::numeric_limits<qint64>::min(), what);
        present.reserve(ids.size());
        for (qint64 id : ids) {
            present.insert(id);
            if (!known.contains(id))
                arrived << id;
        }
    } else {
        // Only the rows in hand are looked at: the set's rows after the cursor come with
        // its pages, others' new rows among them.
        QVector<qint64> sorted = m_order.ids();
        std::sort(sorted.begin(), sorted.end());
        e.readRows(
            m_setName, sorted,
            [&](int k, const RowCells* cells) {
                if (cells)
                    present.insert(sorted.at(k));
                return true;
            },
            what);
        // Rows up to the cursor this source never read: moved into the set by others.
        if (e.countUnknown(m_setName, m_order.cursor(), sorted, 1, what) > 0) {
            qint64 after = std::numeric_limits<qint64>::min();
            for (bool more = true; more;) {
                const QVector<EngineRow> page = e.readPage(m_setName, after, PageSize, what);
                more = page.size() == PageSize;
                for (const EngineRow& r : page) {
                    if (r.id > m_order.cursor()) {
                        more = false;
                        break;
                    }
                    if (!known.contains(r.id))
                        arrived << r.id;
                }
                if (!page.isEmpty())
                    after = page.last().id;
            }
        }
    }

    // Rows gone leave, the last first, so that the indices told stay right; the held row
    // stays, and its write is refused. It leaves once it is held no more.
    m_heldGone = held && !present.contains(*held) ? held : std::nullopt;
    QList<int> gone;
    for (int i = 0; i < m_order.size(); ++i) {
        const qint64 id = m_order.at(i);
        if (!present.contains(id) && id != held)
            gone << i;
    }
    for (qsizetype end = gone.size(); end > 0;) {
        qsizetype begin = end - 1;
        while (begin > 0 && gone.at(begin - 1) == gone.at(begin) - 1)
            --begin;
        const QList<int> run = gone.mid(begin, end - begin);
        Q_EMIT rowsAboutToGo(run.first(), run.last());
        for (int i : run)
            m_cache.remove(m_order.at(i));
        int position = m_position;
        m_order.forget(run, position);
        m_position = m_order.isEmpty() ? -1 : std::clamp(position, -1, m_order.size());
        Q_EMIT rowsGone();
        end = begin;
    }

    // Rows come in at their places by id, as a lookup shows them: others' new rows after
    // every row in hand. Each run of rows that come together is told as rows read in.
    if (arrived.isEmpty())
        return;
    std::sort(arrived.begin(), arrived.end());
    RowOrder after = m_order;
    int ignored = m_position;
    const QVector<int> at = after.place(arrived, ignored); // ascending, as the ids are
    for (qsizetype begin = 0; begin < at.size();) {
        qsizetype end = begin + 1;
        while (end < at.size() && at.at(end) == at.at(end - 1) + 1)
            ++end;
        Q_EMIT rowsAboutToBeFetched(at.at(begin), at.at(end - 1));
        int position = m_position;
        m_order.place(arrived.mid(begin, end - begin), position);
        m_position = position;
        Q_EMIT rowsFetched();
        begin = end;
    }
}

void DataSource::rereadShownRows()
{
    try {
        followShownSet();
    } catch (const DataError&) {
        // The rows stay as they are; a connection lost is made again, and the set read then.
        QTimer::singleShot(0, this, &DataSource::noteConnection);
    }
    // The rows in hand are read again as they are asked for; the held row keeps the
    // values its editing began with, against which its write is checked.
    const std::optional<qint64> held = m_cache.held();
    QVector<int> had;
    for (int i = 0; i < m_order.size(); ++i) {
        if (m_cache.contains(m_order.at(i)) && m_order.at(i) != held)
            had << i;
    }
    m_cache.drop(std::nullopt);
    for (int i : had)
        Q_EMIT rowReread(i);
    newsMayWait();
}

sqlite3* DataSource::handle() const
{
    const auto* file = dynamic_cast<const SqliteEngine*>(m_engine.get());
    return file ? file->handle() : nullptr;
}

void DataSource::setConnectionSetup(std::function<void(sqlite3*)> setup)
{
    m_setup = std::move(setup);
    if (auto* file = dynamic_cast<SqliteEngine*>(m_engine.get()))
        file->setConnectionSetup(m_setup);
}

int DataSource::columnIndex(const QString& name) const
{
    for (int c = 0; c < m_columns.size(); ++c) {
        if (sameColumnName(m_columns.at(c), name))
            return c;
    }
    return -1;
}

QString DataSource::rowChangedElsewhere()
{
    return QStringLiteral("A linha foi alterada ou apagada por outro programa");
}

QString DataSource::rowChangedElsewhere(const QString& byWhom)
{
    return byWhom.isEmpty() ? rowChangedElsewhere()
                            : QStringLiteral("A linha foi alterada ou apagada por outro usuário (%1)").arg(byWhom);
}

void DataSource::refresh()
{
    const QString what = QStringLiteral("Não foi possível ler o conjunto \"%1\"").arg(m_setName);
    StationEngine& e = engine();
    const SocketWatch rewatch{*this};
    e.open(what);
    QVector<EngineRow> rows = e.readPage(m_setName, std::numeric_limits<qint64>::min(), PageSize, what);
    m_opened = true;
    m_columns = e.columns();
    for (int n = 0; n < int(m_stationIndex.size()); ++n)
        m_stationIndex[std::size_t(n)] = columnIndex(stationColumns().at(n));
    m_cache.clear();
    m_heldGone.reset();
    m_cache.reserve(int(rows.size()));
    m_nulls = QVector<QVariant>(m_columns.size());
    QVector<qint64> ids;
    ids.reserve(rows.size());
    for (EngineRow& r : rows) {
        ids.push_back(r.id);
        m_cache.put(r.id, std::move(r.values));
    }
    m_order.reset(std::move(ids), rows.size() == PageSize);
    if (!m_order.isEmpty())
        touch(0);
    m_walking = false;
    m_skipped = 0;
    m_position = m_order.isEmpty() ? -1 : 0;
    Q_EMIT refreshed();
}

void DataSource::fetchMore()
{
    if (!m_order.more())
        return;
    const QString what = QStringLiteral("Não foi possível ler mais linhas do conjunto \"%1\"").arg(m_setName);
    QVector<EngineRow> page = reading().readPage(m_setName, m_order.cursor(), PageSize, what);
    newsMayWait();
    m_order.paged(page.isEmpty() ? m_order.cursor() : page.last().id, page.size() == PageSize);
    // Rows this program added while pages were left are shown already, after the pages.
    page.erase(std::remove_if(page.begin(), page.end(), [this](const EngineRow& r) { return m_order.addedHere(r.id); }),
               page.end());
    if (page.isEmpty())
        return;
    QVector<qint64> rowids;
    rowids.reserve(page.size());
    for (const EngineRow& r : page)
        rowids.push_back(r.id);
    insertFetched(rowids); // before the page's values are kept: it may drop what is kept
    for (EngineRow& r : page)
        m_cache.put(r.id, std::move(r.values));
    const int first = m_order.loaded() - int(page.size());
    for (int p = first / PageSize; p <= (m_order.loaded() - 1) / PageSize; ++p)
        touch(p);
}

void DataSource::fetchAll()
{
    if (!m_order.more())
        return;
    const QString what = QStringLiteral("Não foi possível ler mais linhas do conjunto \"%1\"").arg(m_setName);
    insertFetched(m_order.rest(reading().readIds(m_setName, m_order.cursor(), what)));
    newsMayWait();
}

void DataSource::insertFetched(const QVector<qint64>& rowids)
{
    if (rowids.isEmpty())
        return;
    const int first = m_order.loaded(), count = int(rowids.size());
    // Rows this program added move down: what is kept is kept by rowid, but the pages
    // it was counted in are no longer theirs.
    if (first < m_order.size())
        dropCache();
    Q_EMIT rowsAboutToBeFetched(first, first + count - 1);
    m_order.insertLoaded(rowids, m_position);
    Q_EMIT rowsFetched();
}

void DataSource::walkFrom(int row)
{
    StationEngine& e = reading();
    const QString what = QStringLiteral("Não foi possível ler os postos");
    m_walking = true;
    for (; row < m_order.size() || (row == m_order.loaded() && m_order.more()); ++row) {
        if (row == m_order.loaded() && m_order.more()) {
            fetchMore();
            if (row >= m_order.size())
                break;
        }
        if (std::optional<QVector<QVariant>> values = e.readRow(m_setName, m_order.at(row), what)) {
            m_current = std::move(*values);
            break;
        }
        ++m_skipped; // deleted, or moved to another set, by another program
    }
    m_position = row;
    newsMayWait();
}

void DataSource::moveFirst()
{
    if (m_order.isEmpty())
        throw DataError(QStringLiteral("Não há registro atual."));
    m_skipped = 0;
    m_position = -1;
    walkFrom(0);
}

void DataSource::moveNext()
{
    if (eof())
        throw DataError(QStringLiteral("Não há registro atual."));
    walkFrom(m_position + 1);
}

void DataSource::setPosition(int row)
{
    row = std::clamp(row, -1, m_order.size());
    m_walking = false;
    if (row == m_position)
        return;
    m_position = row;
    if (row >= 0 && row < m_order.size())
        valuesOf(row); // the current record reads from now on as it is now
}

QVariant DataSource::field(const QString& name) const
{
    if (bof() || eof())
        throw DataError(QStringLiteral("Não há registro atual."));
    const int c = columnIndex(name);
    if (c < 0)
        throw DataError(QStringLiteral("A coluna \"%1\" não existe.").arg(name));
    return m_walking ? m_current.value(c) : value(m_position, c);
}

void DataSource::loadPage(int page) const
{
    const QString what = QStringLiteral("Não foi possível ler as linhas do conjunto \"%1\"").arg(m_setName);
    StationEngine& e = reading();
    const EngineSnapshot snapshot(e); // one look at the file for the page
    const int last = std::min(m_order.size(), (page + 1) * PageSize);
    for (int i = page * PageSize; i < last; ++i) {
        const qint64 rowid = m_order.at(i);
        if (m_cache.contains(rowid))
            continue;
        if (std::optional<QVector<QVariant>> values = e.readRow(m_setName, rowid, what))
            m_cache.put(rowid, std::move(*values));
        else // deleted, or moved to another set, by another program
            m_cache.put(rowid, QVector<QVariant>(m_columns.size()), true);
    }
    newsMayWait();
}

void DataSource::readRows(const QVector<int>& indices, const std::function<bool(int, const RowCells*)>& each)
{
    if (indices.isEmpty())
        return;
    const QString what = QStringLiteral("Não foi possível ler as linhas do conjunto \"%1\"").arg(m_setName);
    StationEngine& e = reading();
    const EngineSnapshot snapshot(e); // one look at the file and one shared lock for every row
    QVector<qint64> ids;
    ids.reserve(indices.size());
    for (int i : indices)
        ids << m_order.at(i);
    readRowsInRuns(e, m_setName, ids, [&](int k, const RowCells* cells) { return each(indices.at(k), cells); }, what);
    newsMayWait();
}

const QVector<QVariant>& DataSource::valuesOf(int i) const
{
    const qint64 rowid = m_order.at(i);
    const int page = i / PageSize;
    if (m_last.values && m_last.rowid == rowid && m_last.version == m_cache.version() && m_cache.lastPage() == page)
        return *m_last.values; // as touch() and find() would give it again
    touch(page);
    const QVector<QVariant>* values = m_cache.find(rowid);
    if (!values) {
        try {
            loadPage(page);
        } catch (const DataError&) {
            return m_nulls; // the grid shows the row empty, and asks again at its next paint
        }
        values = m_cache.find(rowid);
    }
    m_last = {values, rowid, m_cache.version()};
    return *values;
}

void DataSource::keep(int i, QVector<QVariant> values)
{
    m_cache.put(m_order.at(i), std::move(values));
    touch(i / PageSize);
}

void DataSource::holdRow(int i)
{
    if (i >= 0 && i < m_order.size()) {
        m_cache.hold(m_order.at(i));
        valuesOf(i); // from now on as they are now
    } else {
        m_cache.hold(std::nullopt);
    }
    // Released in the middle of the grid's own work: it leaves once that is over.
    if (m_heldGone && m_cache.held() != m_heldGone)
        QTimer::singleShot(0, this, &DataSource::dropHeldGone);
}

void DataSource::dropHeldGone()
{
    if (!m_heldGone || m_cache.held() == m_heldGone)
        return;
    const qint64 id = *std::exchange(m_heldGone, std::nullopt);
    const int i = m_order.indexOf(id);
    if (i < 0 || !m_opened)
        return;
    try {
        if (reading().readRow(m_setName, id, QStringLiteral("Não foi possível ler as linhas do conjunto \"%1\"").arg(m_setName)))
            return; // back in the set meanwhile
    } catch (const DataError&) {
        return; // it stays, as a row read as gone does
    }
    newsMayWait();
    Q_EMIT rowsAboutToGo(i, i);
    m_cache.remove(id);
    int position = m_position;
    m_order.forget({i}, position);
    m_position = m_order.isEmpty() ? -1 : std::clamp(position, -1, m_order.size());
    Q_EMIT rowsGone();
}

int DataSource::insertRow(const QVariantMap& values)
{
    return write(WriteKind::NewRow, QStringLiteral("Não foi possível gravar a nova linha"), {}, {}, {values}, {}, nullptr)
        .value(0, -1);
}

void DataSource::updateRow(int index, const QVariantMap& changes)
{
    if (index < 0 || index >= m_order.size())
        throw DataError(QStringLiteral("A linha %1 não existe.").arg(index + 1));
    if (!changes.isEmpty())
        write(WriteKind::RowChanges, QStringLiteral("Não foi possível gravar as alterações da linha"), {{index, changes}}, {},
              {}, {}, nullptr);
}

void DataSource::deleteRows(QList<int> indices, QVector<Row>* removed)
{
    if (!removed) {
        deleteRows(std::move(indices), static_cast<PackedRows*>(nullptr));
        return;
    }
    PackedRows packed;
    deleteRows(std::move(indices), &packed);
    removed->clear();
    removed->reserve(packed.size());
    for (qsizetype k = 0; k < packed.size(); ++k)
        removed->push_back(packed.at(k));
}

void DataSource::deleteRows(QList<int> indices, PackedRows* removed)
{
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    if (!indices.isEmpty())
        write(WriteKind::Deletion,
              indices.size() == 1 ? QStringLiteral("Não foi possível apagar a linha")
                                  : QStringLiteral("Não foi possível apagar as linhas"),
              {}, indices, {}, {}, removed);
}

QVector<int> DataSource::writeBatch(const QVector<RowUpdate>& updates, QList<int> deletes, const QVector<QVariantMap>& inserts,
                                    const QVector<qint64>& places)
{
    return write(WriteKind::Batch, QStringLiteral("Não foi possível gravar as linhas"), updates, std::move(deletes), inserts,
                 places, nullptr);
}

QVector<int> DataSource::write(WriteKind kind, const QString& what, const QVector<RowUpdate>& updates, QList<int> deletes,
                               const QVector<QVariantMap>& inserts, const QVector<qint64>& places, PackedRows* removed)
{
    if (!places.isEmpty() && places.size() != inserts.size())
        throw DataError(QStringLiteral("Os lugares não correspondem às linhas novas."));
    std::sort(deletes.begin(), deletes.end());
    deletes.erase(std::unique(deletes.begin(), deletes.end()), deletes.end());
    const auto requireRow = [this](int i) {
        if (i < 0 || i >= m_order.size())
            throw DataError(QStringLiteral("A linha %1 não existe.").arg(i + 1));
    };
    const auto requireColumns = [this](const QVariantMap& values) {
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (columnIndex(it.key()) < 0)
                throw DataError(QStringLiteral("A coluna \"%1\" não existe.").arg(it.key()));
        }
    };
    for (const RowUpdate& u : updates) {
        requireRow(u.index);
        requireColumns(u.changes);
    }
    std::for_each(deletes.cbegin(), deletes.cend(), requireRow);
    std::for_each(inserts.cbegin(), inserts.cend(), requireColumns);
    if (updates.isEmpty() && deletes.isEmpty() && inserts.isEmpty())
        return {};

    // A row is written over the values it had when it was read, while they are kept; the
    // engine reads the others inside the write. A row kept as gone reads as all NULL,
    // which no row of the set holds: it is refused.
    const auto asRead = [this](int i) -> std::optional<QVector<QVariant>> {
        const QVector<QVariant>* kept = m_cache.find(m_order.at(i));
        return kept ? std::optional(*kept) : std::nullopt;
    };
    QVector<EngineUpdate> changes;
    for (const RowUpdate& u : updates) {
        touch(u.index / PageSize);
        changes.push_back(EngineUpdate{m_order.at(u.index), asRead(u.index), u.changes});
    }
    QVector<EngineDelete> gone;
    for (int i : deletes) {
        if (kind != WriteKind::Deletion)
            touch(i / PageSize);
        gone.push_back(EngineDelete{m_order.at(i), asRead(i)});
    }
    QVector<EngineInsert> added;
    for (qsizetype k = 0; k < inserts.size(); ++k)
        added.push_back(EngineInsert{inserts.at(k), places.isEmpty() ? 0 : places.at(k)});
    // The deleted rows are packed as the engine reads them, in the order it reads them;
    // they are given in index order once the write is stored.
    PackedRows packed;
    QVector<int> arrived; // the item of each row packed
    StationEngine::DeletedRows pack;
    if (removed && !gone.isEmpty()) {
        arrived.reserve(gone.size());
        pack = [&](int item, const QVector<QVariant>& values) {
            arrived.push_back(item);
            packed.append(Row{gone.at(item).id, values});
        };
    }
    EngineWritten written;
    try {
        const SocketWatch rewatch{*this};
        written = engine().writeHandingDeleted(m_setName, changes, gone, added, what, pack);
    } catch (const RowConflict& conflict) {
        QVector<int> updated;
        for (const RowUpdate& u : updates)
            updated << u.index;
        throwRefusal(kind, what, conflict, updated, deletes, [this](int index, const QVector<QVariant>& now) {
            keep(index, now);
            Q_EMIT rowReread(index);
        });
    }

    // A row the write moved out of the set, or a new row of another set, keeps what was given.
    const auto inSet = [this](const QVector<QVariant>& values) {
        const QVariant& name = values.value(m_stationIndex[0]);
        return name.typeId() == QMetaType::QString && name.toString() == m_setName;
    };
    const auto given = [this](QVector<QVariant> base, const QVariantMap& values) {
        for (auto it = values.begin(); it != values.end(); ++it)
            base[columnIndex(it.key())] = it.value();
        return base;
    };
    if (kind == WriteKind::Batch || kind == WriteKind::Deletion)
        m_walking = false;
    for (qsizetype k = 0; k < updates.size(); ++k) {
        QVector<QVariant>& values = written.updated[k];
        if (kind == WriteKind::RowChanges && changes.at(k).before && !inSet(values))
            values = given(*changes.at(k).before, updates.at(k).changes);
        keep(updates.at(k).index, std::move(values));
    }
    int position = m_position;
    if (!deletes.isEmpty()) {
        if (removed) {
            bool inOrder = arrived.size() == deletes.size();
            for (qsizetype k = 0; k < arrived.size() && inOrder; ++k)
                inOrder = arrived.at(k) == k;
            if (inOrder) {
                *removed = std::move(packed);
            } else {
                // Rows whose values were kept come first, or the grid's order is not the
                // file's: put in index order, a row missing (an engine that gave none) as NULL.
                QVector<qsizetype> at(deletes.size(), -1);
                for (qsizetype a = 0; a < arrived.size(); ++a)
                    at[arrived.at(a)] = a;
                *removed = PackedRows();
                for (qsizetype k = 0; k < deletes.size(); ++k) {
                    if (at.at(k) >= 0)
                        removed->appendFrom(packed, at.at(k));
                    else
                        removed->append(Row{gone.at(k).id, {}});
                }
                packed = PackedRows();
            }
            removed->squeeze();
        }
        for (int i : deletes)
            m_cache.remove(m_order.at(i));
        m_order.forget(deletes, position);
        if (kind == WriteKind::Deletion && m_order.isEmpty())
            position = -1;
        m_position = std::clamp(position, -1, m_order.size());
        dropCache(); // the rows after the first deleted moved up; the current record's values stay
    }
    // Rows stored under their old rowids go back to their places; the others follow the
    // rows read, as every new row does.
    QVector<qint64> ids;
    for (const EngineRow& r : written.inserted)
        ids << r.id;
    const QVector<int> indices = m_order.add(ids, written.placed, position);
    if (written.placed.contains(true)) {
        m_position = position;
        dropCache(); // the rows after the first placed moved down; the current record's values stay
    }
    for (qsizetype k = 0; k < written.inserted.size(); ++k) {
        QVector<QVariant>& values = written.inserted[k].values;
        if (kind == WriteKind::NewRow && !inSet(values))
            values = given(QVector<QVariant>(m_columns.size()), inserts.at(k));
        keep(indices.at(k), std::move(values));
    }
    if (kind == WriteKind::NewRow) {
        // A selection that was empty has its first record now, and is on it, as a
        // refreshed selection with rows would be: not before the first record.
        if (m_position < 0)
            setPosition(0);
    } else if (kind == WriteKind::Batch) {
        if (m_order.isEmpty())
            position = -1;
        else if (position < 0)
            position = 0; // a selection that was empty is on its first record now
        m_position = std::clamp(position, -1, m_order.size());
    }
    return indices;
}

int DataSource::rowsAddedElsewhere(int atMost)
{
    const QString what = QStringLiteral("Não foi possível conferir as linhas do conjunto");
    StationEngine& e = reading();
    QVector<qint64> known = m_order.ids();
    std::sort(known.begin(), known.end());
    return e.countUnknown(m_setName, m_order.more() ? m_order.cursor() : std::numeric_limits<qint64>::max(), known, atMost,
                          what);
}

QStringList DataSource::setNames(const QString& prefix, int limit)
{
    return engine().setNames(prefix, limit, QStringLiteral("Não foi possível ler os nomes das Quelvares"));
}

ReadSnapshot::ReadSnapshot(DataSource& source) : m_source(source)
{
    if (source.m_engine && source.m_opened) {
        m_engine = source.m_engine.get();
        m_engine->beginSnapshot();
    }
}

ReadSnapshot::~ReadSnapshot()
{
    if (m_engine && m_source.m_engine.get() == m_engine)
        m_engine->endSnapshot();
}

} // namespace store
