// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/undo.h"

#include <cstring>

namespace store {

namespace {
/// The kinds of packed cells.
enum Kind : char { Null, Integer, Real, Text, Raw, Bytes, Other };

// Writes a size seven bits at a time, lowest first; the high bit of a byte says that another
// follows. 300 (0x12c) gives 0xac, then 0x02. The loop tests at its end, so that 0 still takes one
// byte, 0x00.
void putSize(QByteArray& out, quint64 n)
{
    do {
        const char low = char(n & 0x7f);
        n >>= 7;
        out.append(n ? char(low | char(0x80)) : low);
    } while (n);
}

// Reads back what putSize() wrote and leaves `in` just past it: 0xac, 0x02 give 0x2c | (2 << 7) =
// 300. Nothing here knows where the buffer ends, so `in` must stand at the first byte of a size.
quint64 takeSize(const char*& in)
{
    quint64 n = 0;
    int shift = 0;
    for (;;) {
        const auto byte = quint8(*in++);
        // Widened before the shift: a plain int would lose the bits of a size beyond 32 bits.
        n |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return n;
        shift += 7;
    }
}

// Copies the value's bytes in the machine's own order. takeFixed() must be called with a type of
// the same width, or every later cell of the row is read from the wrong place.
template <typename T>
void putFixed(QByteArray& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
T takeFixed(const char*& in)
{
    T value;
    // Copied rather than read through a cast pointer: a number follows a kind byte and cells of
    // any length, so it may lie at an unaligned address.
    std::memcpy(&value, in, sizeof value);
    in += sizeof value;
    return value;
}

// The length goes before the bytes, so they may hold zeros, and an empty text (kind, then 0)
// remains distinct from a null one.
void putBytes(QByteArray& out, Kind kind, const QByteArray& bytes)
{
    out.append(kind);
    putSize(out, quint64(bytes.size()));
    out.append(bytes);
}
} // namespace

void PackedRows::append(const Row& row)
{
    m_rowids.push_back(row.rowid);
    // Taken before anything of this row is written: at() expects the cell count exactly here.
    m_starts.push_back(m_cells.size());
    putSize(m_cells, quint64(row.values.size()));
    for (const QVariant& v : row.values) {
        const QMetaType type = v.metaType();
        if (!v.isValid()) {
            m_cells.append(Null);
        } else if (type == QMetaType::fromType<qlonglong>()) {
            m_cells.append(Integer);
            putFixed(m_cells, v.toLongLong());
        } else if (type == QMetaType::fromType<double>()) {
            m_cells.append(Real);
            putFixed(m_cells, v.toDouble());
        } else if (type == QMetaType::fromType<QString>() && !v.isNull()) {
            // Only a text that is not null comes here. Packed as UTF-8, a null one would come back
            // as an empty one.
            putBytes(m_cells, Text, v.toString().toUtf8());
        } else if (type == QMetaType::fromType<RawText>()) {
            putBytes(m_cells, Raw, v.value<RawText>().bytes);
        } else if (type == QMetaType::fromType<QByteArray>() && !v.isNull()) {
            putBytes(m_cells, Bytes, v.toByteArray());
        } else { // a null text or blob, another type: kept as it is
            m_cells.append(Other);
            // The cell holds just the value's index in m_others, so the size must be read before
            // the push: the first such value gets 0.
            putSize(m_cells, quint64(m_others.size()));
            m_others.push_back(v);
        }
    }
}

void PackedRows::appendFrom(const PackedRows& from, qsizetype k)
{
    if (!from.m_others.isEmpty()) { // their places in m_others would not be this one's
        append(from.at(k));
        return;
    }
    const qsizetype start = from.m_starts.at(k);
    // A row ends where the next begins, and the last one at the end of the buffer. With starts 0,
    // 12 and 30 in 41 bytes, row 1 is 12 to 30 and row 2 is 30 to 41.
    const qsizetype end = k + 1 < from.m_starts.size() ? from.m_starts.at(k + 1) : from.m_cells.size();
    m_rowids.push_back(from.m_rowids.at(k));
    m_starts.push_back(m_cells.size());
    // The bytes can be copied unread, since without m_others no cell refers to anything outside
    // its own row.
    m_cells.append(from.m_cells.constData() + start, end - start);
}

// Walks the cells in the order append() wrote them. Each case must move `in` past exactly its own
// value, as the next kind byte is read from there.
Row PackedRows::at(qsizetype k) const
{
    Row row{m_rowids.at(k), {}};
    const char* in = m_cells.constData() + m_starts.at(k);
    const auto count = qsizetype(takeSize(in));
    row.values.reserve(count);
    for (qsizetype c = 0; c < count; ++c) {
        const auto kind = Kind(*in++);
        switch (kind) {
        case Null:
            row.values.push_back(QVariant());
            break;
        case Integer:
            row.values.push_back(QVariant(qlonglong(takeFixed<qint64>(in))));
            break;
        case Real:
            row.values.push_back(QVariant(takeFixed<double>(in)));
            break;
        case Text:
        case Raw:
        case Bytes: {
            const auto size = qsizetype(takeSize(in));
            // This constructor copies, so the row keeps no pointer into m_cells, which a later
            // append() may move.
            const QByteArray bytes(in, size);
            in += size;
            if (kind == Text)
                row.values.push_back(QVariant(QString::fromUtf8(bytes)));
            else if (kind == Raw)
                row.values.push_back(QVariant::fromValue(RawText{bytes}));
            else
                row.values.push_back(QVariant(bytes));
            break;
        }
        case Other:
            row.values.push_back(m_others.at(qsizetype(takeSize(in))));
            break;
        }
    }
    return row;
}

void PackedRows::squeeze()
{
    m_rowids.squeeze();
    m_starts.squeeze();
    m_cells.squeeze();
    m_others.squeeze();
}

// Counts capacity, not size, so squeeze() can lower the result. What the values in m_others hold
// outside their QVariant is not counted.
qsizetype PackedRows::bytes() const
{
    return m_rowids.capacity() * qsizetype(sizeof(qint64)) + m_starts.capacity() * qsizetype(sizeof(qsizetype))
        + m_cells.capacity() + m_others.capacity() * qsizetype(sizeof(QVariant));
}

namespace {
// Pairs names and values by position and stops at the shorter of the two lists.
QVariantMap byName(const DataSource& source, const QVector<QVariant>& values)
{
    QVariantMap map;
    for (int c = 0; c < source.columns().size() && c < values.size(); ++c)
        map.insert(source.columns().at(c), values.at(c));
    return map;
}

[[noreturn]] void changedElsewhere(const UndoRecord& record)
{
    throw DataError(QStringLiteral("Não foi possível desfazer %1:\nA linha foi alterada ou apagada por outro programa.")
                        .arg(record.action));
}

/// The row's index when the selection still holds it as the action left it.
int unchangedIndex(const DataSource& source, const Row& expected, const UndoRecord& record)
{
    const int i = source.indexOfRowid(expected.rowid);
    // A rowid that is not found gives a negative index, which must be ruled out before row(i) is
    // asked for.
    if (i < 0 || source.row(i).values != expected.values)
        changedElsewhere(record);
    return i;
}
} // namespace

// Every check and every list is made before the single writeBatch() call, so a refusal up to there
// has written nothing.
UndoResult applyUndo(DataSource& source, const UndoRecord& record)
{
    if (source.recordSource() != record.set)
        throw DataError(QStringLiteral("Não há o que desfazer neste conjunto."));
    // Rows stored again would go into whatever file stands at the path now; a server's
    // database is not replaced under its name.
    const bool server = isServerName(source.databaseName());
    const std::optional<FileMark> file = server ? std::nullopt : markOf(source.databaseName());
    // Without a server, both marks are needed: a record made with no file, or no file at the path
    // now, is refused too.
    if (!server && (!record.file || !file || !record.file->continuedBy(*file))) {
        throw DataError(QStringLiteral("Não foi possível desfazer %1:\no arquivo aberto agora não é aquele em que %1 foi feita "
                                       "(foi substituído, por exemplo por uma cópia de segurança). Nada foi gravado.")
                            .arg(record.action));
    }
    QVector<DataSource::RowUpdate> updates;
    QVector<qint64> kept; // rowids of the changed rows, to find them after the write
    for (const auto& [before, after] : record.changed) {
        const int i = unchangedIndex(source, after, record);
        QVariantMap changes;
        for (int c = 0; c < before.values.size() && c < after.values.size(); ++c) {
            // QVariant compares numbers by value, so an integer 1 equals a real 1.0. The type is
            // compared as well, to give such a cell back its old type.
            if (before.values.at(c) != after.values.at(c) || before.values.at(c).typeId() != after.values.at(c).typeId())
                changes.insert(source.columns().at(c), before.values.at(c));
        }
        updates.push_back({i, changes});
        // Indices are those before the write, and deletes and inserts can shift them; the rowid
        // finds the row again afterwards.
        kept << after.rowid;
    }
    QList<int> deletes;
    for (const Row& r : record.added)
        deletes << unchangedIndex(source, r, record);
    QVector<QVariantMap> inserts;
    QVector<qint64> places;
    inserts.reserve(record.removed.size());
    places.reserve(record.removed.size());
    for (qsizetype k = 0; k < record.removed.size(); ++k) {
        inserts << byName(source, record.removed.at(k).values);
        // `places` runs parallel to `inserts`: entry k of each belongs to removed row k.
        places << record.removed.rowid(k);
    }

    QVector<int> stored;
    try {
        stored = source.writeBatch(updates, deletes, inserts, places);
    } catch (const DataError& e) {
        // Told as the undo it is, with the reason the write gave.
        QString reason = e.message();
        // Drops the write's own heading up to the first colon and line break, two characters; a
        // message without them is kept whole.
        if (const qsizetype colon = reason.indexOf(QStringLiteral(":\n")); colon >= 0)
            reason = reason.mid(colon + 2);
        // Both texts go in one arg() call, so a percent sign in the action is not taken for a
        // place marker.
        throw DataError(QStringLiteral("Não foi possível desfazer %1:\n%2").arg(record.action, reason));
    }
    UndoResult result;
    for (qint64 rowid : kept)
        result.rows << source.indexOfRowid(rowid);
    int atTheEnd = 0;
    for (int k = 0; k < stored.size(); ++k) {
        result.rows << stored.at(k);
        const qint64 now = source.row(stored.at(k)).rowid;
        // stored[k] is taken as the new index of removed row k. Rows that got their old rowid back
        // are entered too, mapped to themselves.
        result.rowids.insert(record.removed.rowid(k), now);
        atTheEnd += now != record.removed.rowid(k) ? 1 : 0;
    }
    if (atTheEnd == 1) {
        result.notice = QStringLiteral("Uma linha voltou no fim do conjunto, e não no seu lugar: o lugar dela no arquivo "
                                       "foi ocupado por outra linha enquanto ela estava apagada.");
    } else if (atTheEnd > 1) {
        result.notice = QStringLiteral("%1 linhas voltaram no fim do conjunto, e não nos seus lugares: os lugares delas no "
                                       "arquivo foram ocupados por outras linhas enquanto elas estavam apagadas.")
                            .arg(atTheEnd);
    }
    return result;
}

void followRowids(QVector<UndoRecord>& records, const QHash<qint64, qint64>& rowids)
{
    if (rowids.isEmpty())
        return;
    // A rowid missing from the map stays as it is: with 7 to 42 in the map, 7 becomes 42 and 8
    // remains 8. Each is looked up once, so a new rowid that is also a key is not mapped again.
    const auto follow = [&](Row& r) { r.rowid = rowids.value(r.rowid, r.rowid); };
    for (UndoRecord& record : records) {
        for (qsizetype k = 0; k < record.removed.size(); ++k)
            record.removed.setRowid(k, rowids.value(record.removed.rowid(k), record.removed.rowid(k)));
        for (Row& r : record.added)
            follow(r);
        for (auto& [before, after] : record.changed) {
            follow(before);
            follow(after);
        }
    }
}

} // namespace store
