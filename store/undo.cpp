// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/undo.h"

namespace store {

namespace {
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
    if (i < 0 || source.row(i).values != expected.values)
        changedElsewhere(record);
    return i;
}
} // namespace

UndoResult applyUndo(DataSource& source, const UndoRecord& record)
{
    if (source.recordSource() != record.set)
        throw DataError(QStringLiteral("Não há o que desfazer neste conjunto."));
    // Rows stored again would go into whatever file stands at the path now.
    const std::optional<FileMark> file = markOf(source.databaseName());
    if (!record.file || !file || !record.file->continuedBy(*file)) {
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
            if (before.values.at(c) != after.values.at(c) || before.values.at(c).typeId() != after.values.at(c).typeId())
                changes.insert(source.columns().at(c), before.values.at(c));
        }
        updates.push_back({i, changes});
        kept << after.rowid;
    }
    QList<int> deletes;
    for (const Row& r : record.added)
        deletes << unchangedIndex(source, r, record);
    QVector<QVariantMap> inserts;
    QVector<qint64> places;
    for (const Row& r : record.removed) {
        inserts << byName(source, r.values);
        places << r.rowid;
    }

    QVector<int> stored;
    try {
        stored = source.writeBatch(updates, deletes, inserts, places);
    } catch (const DataError& e) {
        // Told as the undo it is, with the reason the write gave.
        QString reason = e.message();
        if (const qsizetype colon = reason.indexOf(QStringLiteral(":\n")); colon >= 0)
            reason = reason.mid(colon + 2);
        throw DataError(QStringLiteral("Não foi possível desfazer %1:\n%2").arg(record.action, reason));
    }
    UndoResult result;
    for (qint64 rowid : kept)
        result.rows << source.indexOfRowid(rowid);
    int atTheEnd = 0;
    for (int k = 0; k < stored.size(); ++k) {
        result.rows << stored.at(k);
        const qint64 now = source.row(stored.at(k)).rowid;
        result.rowids.insert(record.removed.at(k).rowid, now);
        atTheEnd += now != record.removed.at(k).rowid ? 1 : 0;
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
    const auto follow = [&](Row& r) { r.rowid = rowids.value(r.rowid, r.rowid); };
    for (UndoRecord& record : records) {
        for (Row& r : record.removed)
            follow(r);
        for (Row& r : record.added)
            follow(r);
        for (auto& [before, after] : record.changed) {
            follow(before);
            follow(after);
        }
    }
}

} // namespace store
