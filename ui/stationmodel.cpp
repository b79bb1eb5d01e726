// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/stationmodel.h"

#include "store/datasource.h"
#include "store/number.h"
#include "store/setname.h"

#include <QColor>

namespace ui {

using store::DataSource;
using store::DataError;
using store::Row;
using store::NumberInput;
using store::parseNumber;
using store::formatValue;
using store::stationColumns;

namespace {
// Presents the rows of a data source as an editable table that ends in a new-row line, and holds
// the edits of one row at a time in m_pending. data() shows the pending values in place of the
// stored ones; setData() settles a row pending elsewhere, then records the typed value, and
// commitPending() sends the changed columns to the source. Handlers for the source's paired
// signals open and close the matching model change, and between the two they move the pending and
// current row indexes so that both keep naming the same rows.
bool isNumeric(int column)
{
    return column == 3 || column == 4;
}
} // namespace

StationModel::StationModel(DataSource& source, QObject* parent)
    : QAbstractTableModel(parent)
    , m_source(source)
{
    // Stays null when the locale's decimal point is not a single character; data() then formats
    // through the whole locale instead.
    if (const QString decimal = m_locale.decimalPoint(); decimal.size() == 1)
        m_decimal = decimal.at(0);
    connect(&m_source, &DataSource::refreshed, this, &StationModel::onRefreshed);
    connect(&m_source, &DataSource::rowReread, this, &StationModel::onRowReread);
    connect(&m_source, &DataSource::rowsAboutToBeFetched, this, &StationModel::onRowsAboutToBeFetched);
    connect(&m_source, &DataSource::rowsFetched, this, &StationModel::onRowsFetched);
    connect(&m_source, &DataSource::rowsAboutToGo, this, &StationModel::onRowsAboutToGo);
    connect(&m_source, &DataSource::rowsGone, this, &StationModel::onRowsGone);
}

QString StationModel::caption(int column)
{
    switch (column) {
    case 0: return QStringLiteral("Nome");
    case 1: return QStringLiteral("Posto");
    case 2: return QStringLiteral("Rio");
    case 3: return QStringLiteral("Área de drenagem (km²)");
    case 4: return QStringLiteral("     Vazão      (m³/s)");
    default: return {};
    }
}

int StationModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // With 10 stored rows this gives 11; while a new row is pending it gives 12: stored rows 0 to
    // 9, the pending row at 10, the new-row line at 11.
    return m_source.recordCount() + (pendingIsNew() ? 1 : 0) + 1;
}

int StationModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant StationModel::storedValue(int row, int column) const
{
    // A pending new row sits at index recordCount(), so beginPending() gets nulls from here for
    // its starting values.
    if (row < 0 || row >= m_source.recordCount())
        return {};
    const int c = m_source.stationColumnIndex(column);
    return c < 0 ? QVariant() : m_source.value(row, c);
}

QVariant StationModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= ColumnCount)
        return {};
    const int row = index.row(), column = index.column();
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        const auto text = [this](const QVariant& v) {
            return m_decimal.isNull() ? formatValue(v, m_locale) : formatValue(v, m_decimal);
        };
        if (m_pending && m_pending->row == row) {
            const QVariant& v = m_pending->values[column];
            // A refused value is the typed string, not a number, so it skips the formatting.
            if (m_pending->refused[column])
                return v; // the text as typed
            return text(v);
        }
        // The value as the cache holds it, read without a copy (as storedValue() gives it).
        const int c = row >= 0 && row < m_source.recordCount() ? m_source.stationColumnIndex(column) : -1;
        return c < 0 ? text(QVariant()) : text(m_source.valueAt(row, c));
    }
    if (role == Qt::ForegroundRole && m_pending && m_pending->row == row && m_pending->refused[column])
        return QColor(Qt::red);
    if (role == Qt::TextAlignmentRole && isNumeric(column))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

// Starts from the stored values so that cells not yet edited still show while the row is pending.
// Callers leave an earlier pending row first, because m_pending is overwritten here.
void StationModel::beginPending(int row, bool isNew)
{
    // The row's values stay as they are now while it is edited: its write is checked
    // against them, however far the grid scrolls meanwhile.
    m_source.holdRow(isNew ? -1 : row);
    Pending p;
    p.row = row;
    p.isNew = isNew;
    for (int c = 0; c < ColumnCount; ++c)
        p.values[c] = storedValue(row, c);
    m_pending = p;
}

bool StationModel::leavePending()
{
    // An installed leaver decides alone. Without one, a DataError from commitPending() passes to
    // the caller: setData() turns it into writeFailed(), while a direct call of startNewRow() lets
    // it out.
    if (m_leave)
        return m_leave();
    commitPending();
    return true;
}

int StationModel::startNewRow()
{
    if (pendingIsNew())
        return m_pending->row;
    if (m_pending && !leavePending())
        return -1;
    const int row = m_source.recordCount();
    // The old new-row line becomes the new row; a fresh new-row line follows it.
    beginInsertRows({}, row + 1, row + 1);
    // Must run between begin and end: rowCount() grows by one as soon as m_pending is a new row,
    // which is the insertion being announced.
    beginPending(row, true);
    endInsertRows();
    Q_EMIT headerDataChanged(Qt::Vertical, row, row + 1);
    return row;
}

bool StationModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.column() >= ColumnCount || !m_source.writable())
        return false;
    int row = index.row();
    const int column = index.column();
    // Writing the row being left can throw, but a view calling setData() expects a plain false, so
    // the failure is told by signal.
    try {
        if (m_pending && m_pending->row != row && !leavePending())
            return false;
        if (row == newRowLine() && !pendingIsNew() && (row = startNewRow()) < 0)
            return false;
    } catch (const DataError& e) {
        Q_EMIT writeFailed(e.message());
        return false;
    }
    const QString text = value.toString();
    // Confirming a cell without changing its text (F2 then Enter) writes nothing: the
    // value stays exactly as stored, however many digits or characters it has.
    if (!pendingIsNew() && !(m_pending && m_pending->row == row && m_pending->changed[column])
        && text == data(index, Qt::EditRole).toString())
        return true;
    // Opened only past the check above, so confirming an unchanged cell of a stored row leaves no
    // row pending.
    if (!m_pending)
        beginPending(row, false);
    Pending& p = *m_pending;
    // The same refused text again (an editor closing on it) is not told twice.
    if (p.refused[column] && p.values[column].toString() == text)
        return true;
    bool refused = false;
    QString problem;
    if (isNumeric(column)) {
        // An accepted input may carry a null value, which skips the sign check. "-2" parses as a
        // number but is then replaced by a refusal with its own message.
        NumberInput n = parseNumber(text, m_locale);
        // A drainage area or a flow below zero means nothing (and would give a negative
        // specific discharge); zero stays allowed.
        if (n.ok && !n.value.isNull() && n.value.toDouble() < 0)
            n = {false, {}, QStringLiteral("\"%1\" é negativo; área e vazão não podem ser negativas").arg(text)};
        refused = !n.ok;
        problem = n.problem;
        p.values[column] = n.ok ? n.value : QVariant(text);
    } else if (column == 0) {
        // The set the row goes to, under the name the lookup finds it by; the set shown
        // keeps the name as the file holds it (its accents apart, as another program
        // may have written it).
        const QString name = store::setName(text);
        const QString shown = m_source.recordSource();
        p.values[column] = name == store::setName(shown) ? shown : name;
    } else {
        p.values[column] = text;
    }
    // Set on each edit, so a corrected value clears the earlier refusal. The cell counts as
    // changed even when refused; commitPending() stops on the refusal before it gathers changes.
    p.refused[column] = refused;
    p.changed[column] = true;
    const QModelIndex changed = this->index(row, column);
    Q_EMIT dataChanged(changed, changed);
    Q_EMIT headerDataChanged(Qt::Vertical, row, row);
    if (refused) {
        // simplified() strips the padding the header caption carries: column 4 reads "Vazão
        // (m³/s)" in the message.
        Q_EMIT valueRefused(changed, QStringLiteral("A coluna \"%1\" não aceita este valor: %2.\n"
                                                    "Corrija o valor ou apague-o.")
                                         .arg(caption(column).simplified(), problem));
    }
    // True even for a refused value, since the text was kept in the cell; fillIn() therefore looks
    // at the refused flag itself.
    return true;
}

int StationModel::refusedColumn() const
{
    if (!m_pending)
        return -1;
    for (int c = 0; c < ColumnCount; ++c) {
        if (m_pending->refused[c])
            return c;
    }
    return -1;
}

bool StationModel::fillIn(const QModelIndex& index, const QString& text)
{
    if (!setData(index, text, Qt::EditRole))
        return false;
    // Records the value as setData() stored it, not the text passed in, because pendingIsBlank()
    // compares against the stored form. The index still fits, as startNewRow() turns the new-row
    // line into the new row in place.
    if (m_pending && m_pending->isNew && m_pending->row == index.row() && !m_pending->refused[index.column()])
        m_pending->filledIn[index.column()] = m_pending->values[index.column()];
    return true;
}

bool StationModel::pendingIsBlank() const
{
    if (!m_pending || !m_pending->isNew)
        return false;
    for (int c = 0; c < ColumnCount; ++c) {
        const QVariant& v = m_pending->values[c];
        // Refused text was typed by someone, so the row is not blank and commitPending() reports
        // it instead of dropping it.
        if (m_pending->refused[c])
            return false;
        const std::optional<QVariant>& filled = m_pending->filledIn[c];
        // A filled-in value left alone does not count. If it was changed to other text the row is
        // not blank; if it was cleared, the test below takes it as empty.
        if (filled && filled->isNull() == v.isNull() && filled->toString() == v.toString())
            continue;
        if (!v.isNull() && !v.toString().isEmpty())
            return false;
    }
    return true;
}

void StationModel::commitPending()
{
    if (!m_pending)
        return;
    // A new row the user typed nothing into is no station: writing it would leave a
    // set of one blank station, or make one, for every lookup after.
    if (pendingIsBlank()) {
        discardPending();
        return;
    }
    if (const int c = refusedColumn(); c >= 0) {
        throw DataError(QStringLiteral("A coluna \"%1\" não aceita o valor \"%2\"; a linha não foi gravada.")
                            .arg(caption(c).simplified(), m_pending->values[c].toString()));
    }
    QVariantMap changes;
    for (int c = 0; c < ColumnCount; ++c) {
        if (m_pending->changed[c])
            changes.insert(stationColumns().at(c), m_pending->values[c]);
    }
    const int row = m_pending->row;
    // Read ahead of the write, as rowWritten() needs the values from before it.
    const Row before = m_pending->isNew ? Row{} : m_source.row(row);
    if (m_pending->isNew)
        m_source.insertRow(changes); // appended at `row`: no row moves
    else
        m_source.updateRow(row, changes);
    // Reached only when the write succeeded, so a throw above keeps the edits pending. For a new
    // row no insertion is announced: 10 stored rows, the pending one and the new-row line make 12,
    // and so do 11 stored rows and the line.
    m_pending.reset();
    Q_EMIT rowWritten(before, m_source.row(row));
    m_source.holdRow(-1);
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    Q_EMIT headerDataChanged(Qt::Vertical, row, row);
}

void StationModel::discardPending()
{
    if (!m_pending)
        return;
    const int row = m_pending->row;
    const bool isNew = m_pending->isNew;
    if (isNew) {
        beginRemoveRows({}, row + 1, row + 1);
        m_pending.reset();
        endRemoveRows();
    } else {
        m_pending.reset();
    }
    m_source.holdRow(-1);
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    Q_EMIT headerDataChanged(Qt::Vertical, row, rowCount() - 1);
}

void StationModel::deleteRows(const QList<int>& rows, QVector<store::Row>* removed)
{
    deleteStored(rows, [&](const QList<int>& stored) { m_source.deleteRows(stored, removed); });
}

void StationModel::deleteRows(const QList<int>& rows, store::PackedRows* removed)
{
    deleteStored(rows, [&](const QList<int>& stored) { m_source.deleteRows(stored, removed); });
}

void StationModel::deleteStored(const QList<int>& rows, const std::function<void(const QList<int>&)>& remove)
{
    QList<int> stored;
    bool dropsNew = false;
    for (int r : rows) {
        if (r >= 0 && r < m_source.recordCount())
            stored << r;
        else if (pendingIsNew() && r == m_pending->row)
            dropsNew = true;
    }
    // Dropped while its index still follows the stored rows; the indexes in `stored` are all
    // lower, so they do not move.
    if (dropsNew)
        discardPending();
    if (stored.isEmpty())
        return;
    // Runs before the reset opens, so a DataError leaves no reset half done and a pending edit of
    // a stored row intact.
    remove(stored);
    beginResetModel();
    // The edit is forgotten even if its row was not deleted, since its index may now name another
    // row.
    m_pending.reset();
    m_source.holdRow(-1);
    endResetModel();
}

QVariant StationModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return caption(section);
    return selector(section);
}

QString StationModel::selector(int row) const
{
    // The order sets which glyph wins: a row that is both pending and current shows the pencil.
    if (m_pending && m_pending->row == row)
        return QStringLiteral("✎");
    if (row == m_currentRow)
        return QStringLiteral("▶");
    if (row == newRowLine())
        return QStringLiteral("*");
    return {};
}

void StationModel::setCurrentRow(int row)
{
    if (row == m_currentRow)
        return;
    const int old = m_currentRow;
    // Stored before the signals, because a view answering them asks selector() again.
    m_currentRow = row;
    // The old row may be -1 or lie past the end after rows have left.
    if (old >= 0 && old < rowCount())
        Q_EMIT headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0 && row < rowCount())
        Q_EMIT headerDataChanged(Qt::Vertical, row, row);
}

Qt::ItemFlags StationModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A database this user may only read takes no edits.
    if (!m_source.writable())
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// Keeps m_currentRow, unlike onRefreshed(), so the marker stays at the same index.
void StationModel::reload()
{
    beginResetModel();
    m_pending.reset();
    endResetModel();
}

void StationModel::onRowReread(int index)
{
    // What the user typed stays; the other cells show what the file holds now.
    if (m_pending && !m_pending->isNew && m_pending->row == index) {
        for (int c = 0; c < ColumnCount; ++c) {
            // Refused cells count as changed, so their text survives too.
            if (!m_pending->changed[c])
                m_pending->values[c] = storedValue(index, c);
        }
    }
    Q_EMIT dataChanged(this->index(index, 0), this->index(index, ColumnCount - 1));
}

bool StationModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_pending && m_source.canFetchMore();
}

void StationModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    try {
        m_source.fetchMore();
    } catch (const DataError& e) {
        Q_EMIT writeFailed(e.message());
    }
}

void StationModel::fetchAll()
{
    if (!canFetchMore({}))
        return;
    try {
        m_source.fetchAll();
    } catch (const DataError& e) {
        Q_EMIT writeFailed(e.message());
    }
}

void StationModel::onRowsAboutToBeFetched(int first, int last)
{
    // Kept for onRowsFetched(), which is given no range of its own.
    m_fetchFirst = first;
    m_fetching = last - first + 1;
    beginInsertRows({}, first, last);
}

void StationModel::onRowsFetched()
{
    // Rows read in go before the rows added since the lookup (and the new-row line).
    if (m_pending && m_pending->row >= m_fetchFirst)
        m_pending->row += m_fetching;
    // If rows 100 to 149 come in, a cursor at 100 moves to 150 and one at 99 stays. This is done
    // before endInsertRows(), when views start asking for rows by their new indexes.
    if (m_currentRow >= m_fetchFirst)
        m_currentRow += m_fetching;
    m_fetching = 0;
    endInsertRows();
}

void StationModel::onRowsAboutToGo(int first, int last)
{
    m_goFirst = first;
    m_going = last - first + 1;
    beginRemoveRows({}, first, last);
}

void StationModel::onRowsGone()
{
    // Rows others deleted leave; the row being edited is never among them (it is held).
    const int last = m_goFirst + m_going - 1;
    // If rows 5 to 7 leave, a pending row at 9 becomes 6. A current row at 6 is gone and turns to
    // -1, and one at 3 stays.
    if (m_pending && m_pending->row > last)
        m_pending->row -= m_going;
    if (m_currentRow > last)
        m_currentRow -= m_going;
    else if (m_currentRow >= m_goFirst)
        m_currentRow = -1; // the view tells the row it is on now
    m_going = 0;
    endRemoveRows();
}

void StationModel::onRefreshed()
{
    beginResetModel();
    m_pending.reset();
    // The old index means nothing in the refreshed set, so no row is marked until setCurrentRow()
    // is called.
    m_currentRow = -1;
    endResetModel();
}

} // namespace ui
