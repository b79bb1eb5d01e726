// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/grid.h"

#include "ui/clipboard.h"
#include "store/datasource.h"
#include "store/undo.h"
#include "ui/gridview.h"
#include "ui/pasteplan.h"
#include "ui/rowcopy.h"
#include "ui/stationmodel.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <utility>

namespace ui {

using store::DataSource;
using store::DataError;
using store::Row;
using store::UndoRecord;
using store::UndoResult;
using store::applyUndo;

Grid::Grid(DataSource& source, QWidget* parent)
    : QFrame(parent)
    , m_source(&source)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setLineWidth(1);
    m_model = new StationModel(source, this);
    m_caption = new QLabel(QStringLiteral("Tabela de Quelvar"), this);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setAutoFillBackground(true);
    m_caption->setBackgroundRole(QPalette::Button);
    m_caption->setFrameShape(QFrame::StyledPanel);
    m_view = new GridView(*this, *m_model);
    m_model->setRowLeaver([this] { return leaveRow(Leaving::BeforeOtherWork, {}); });
    connect(m_model, &StationModel::rowWritten, this, [this](const Row& before, const Row& after) {
        UndoRecord record;
        record.set = m_source->recordSource();
        record.action = QStringLiteral("a edição");
        if (before.rowid == 0)
            record.added << after;
        else
            record.changed.push_back({before, after});
        remember(std::move(record));
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(m_caption);
    layout->addWidget(m_view, 1);
    setFocusProxy(m_view);
    setFocusPolicy(Qt::StrongFocus);
    m_view->setAccessibleName(QStringLiteral("Tabela de Quelvar"));
    setAccessibleName(QStringLiteral("Tabela de Quelvar"));
    // Leaving the grid for another control of the window is leaving the row: the row
    // is written then (after the focus change, so a click on a button still lands).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (!old || !isAncestorOf(old) || !now || isAncestorOf(now) || now->window() != window())
            return;
        m_leaving = true;
        QTimer::singleShot(0, this, &Grid::writeOnLeaving);
    });
    // Told once the write that left the log is over, not in the middle of it.
    connect(&source, &DataSource::logLeftBehind, this, [this](const QString& message) {
        if (!m_noticeShown || !m_noticeShown(message))
            report(message);
    }, Qt::QueuedConnection);
    connect(&source, &DataSource::refreshed, this, [this] {
        // A lookup that read another file (another path, a file put in place, an older
        // copy of this one) ends the history: its records belong to a file no longer there.
        // A server's database stays the same one under its name.
        if (!store::isServerName(m_source->databaseName()))
            m_history.keepOnlyFile(store::markOf(m_source->databaseName()));
        if (m_model->rowCount() > 0)
            m_view->setCurrentIndex(m_model->index(0, std::max(m_view->currentIndex().column(), 0)));
    });
}

Grid::~Grid() = default;

QTableView* Grid::view() const
{
    return m_view;
}

int Grid::col() const
{
    return std::max(m_view->currentIndex().column(), 0);
}

void Grid::setCol(int column)
{
    const int row = std::max(m_view->currentIndex().row(), 0);
    m_view->setCurrentIndex(m_model->index(row, column));
}

QString Grid::text() const
{
    return m_model->data(m_view->currentIndex(), Qt::EditRole).toString();
}

void Grid::setText(const QString& text)
{
    QModelIndex index = m_view->currentIndex();
    if (!index.isValid())
        index = m_model->index(0, 0);
    if (index.row() == m_model->newRowLine() && !m_model->pendingIsNew()) {
        // Writing into the new-row line starts a row, as typing there does.
        try {
            if (m_model->startNewRow() < 0)
                return; // the row being edited could not be left; the user was told
        } catch (const DataError& e) {
            report(e.message());
            return;
        }
        const QPersistentModelIndex target(index);
        Q_EMIT OnAddNew();
        index = target;
    }
    m_model->fillIn(index, text);
}

void Grid::writeOnLeaving()
{
    // The command the user left the grid for (a lookup, the chart, Sair) may have
    // tried the write already, and told why it failed.
    if (!std::exchange(m_leaving, false))
        return;
    const QWidget* focus = QApplication::focusWidget();
    if (focus && isAncestorOf(focus))
        return; // back in the grid
    leaveRow(Leaving::OutOfTheGrid, {});
}

bool Grid::leaveRow(Leaving how, const QModelIndex& from)
{
    const int pending = m_model->pendingRow();
    if (pending < 0)
        return true;
    if (how != Leaving::OutOfTheGrid)
        m_leaving = false; // the write on leaving the grid is this one
    if (const int column = m_model->refusedColumn(); column >= 0 && how != Leaving::BeforeOtherWork) {
        // Told when it was typed, and it stays in its cell, red, when the focus left.
        if (how == Leaving::ToAnotherRow && !m_view->reopening()) {
            report(QStringLiteral("A coluna \"%1\" não aceita o valor digitado; corrija-o antes de sair da linha.")
                       .arg(StationModel::caption(column).simplified()));
            m_view->reopen(m_model->index(pending, column));
        }
        return false;
    }
    try {
        m_model->commitPending(); // refuses, naming it, a value its column refused
        return true;
    } catch (const DataError& e) {
        report(e.message());
        if (const int column = m_model->refusedColumn(); column >= 0)
            m_view->reopen(m_model->index(m_model->pendingRow(), column));
        else if (how == Leaving::ToAnotherRow)
            m_view->reopen(from.isValid() ? from : m_model->index(pending, 1), false);
        return false;
    }
}

void Grid::finishEditing()
{
    m_view->finishEditing();
}

void Grid::editCell(int row, int column)
{
    m_view->reopen(m_model->index(row, column));
}

bool Grid::commitPending()
{
    m_leaving = false; // the write on leaving is this one
    m_view->finishEditing();
    return leaveRow(Leaving::BeforeOtherWork, {});
}

void Grid::setMessages(ui::Messages& messages)
{
    m_messages = &messages;
}

void Grid::report(const QString& message) const
{
    m_messages->tell(window(), QStringLiteral("Quelvar"), message, ui::Messages::Icon::Warning);
}

void Grid::remember(UndoRecord record)
{
    m_history.push(std::move(record), store::markOf(m_source->databaseName()));
}

void Grid::forgetHistory()
{
    m_history.clear();
}

void Grid::selectRows(const QVector<int>& rows, int column)
{
    m_view->clearSelection();
    if (rows.isEmpty())
        return;
    const auto [low, high] = std::minmax_element(rows.begin(), rows.end());
    m_view->setCurrentIndex(m_model->index(*low, std::max(column, 0)));
    m_view->selectionModel()->select(QItemSelection(m_model->index(*low, 0), m_model->index(*high, StationModel::ColumnCount - 1)),
                                     QItemSelectionModel::ClearAndSelect);
}

void Grid::setCopyProgress(int showAfterMs, int everyMs)
{
    m_progressAfter = showAfterMs;
    m_progressEvery = everyMs;
}

QVector<int> Grid::selectedRowIndices() const
{
    // Whole rows come as ranges of the selection: a set of a million rows selected with
    // Ctrl+A is one range, never a list of a million indexes.
    const QItemSelection ranges = m_view->selectionModel()->selection();
    const int stored = m_model->newRowLine(); // the new-row line holds nothing to copy
    QVector<int> rows;
    const bool wholeRows = !ranges.isEmpty() && std::all_of(ranges.begin(), ranges.end(), [](const QItemSelectionRange& r) {
        return r.left() == 0 && r.right() == StationModel::ColumnCount - 1;
    });
    if (wholeRows) {
        for (const QItemSelectionRange& r : ranges) {
            for (int row = r.top(); row <= std::min(r.bottom(), stored - 1); ++row)
                rows.push_back(row);
        }
    } else {
        for (const QModelIndex& i : m_view->selectionModel()->selectedRows()) {
            if (i.row() < stored)
                rows.push_back(i.row());
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void Grid::copy()
{
    const QItemSelectionModel* selection = m_view->selectionModel();
    const int stored = m_model->newRowLine();
    TabTextWriter text;
    const QVector<int> rows = selectedRowIndices();
    if (!rows.isEmpty()) {
        QString error;
        if (!copyRows(*m_source, *m_model, rows, text, {window(), m_progressAfter, m_progressEvery}, &error)) {
            if (!error.isEmpty())
                report(error);
            return;
        }
    } else {
        QModelIndexList indexes = selection->selectedIndexes();
        if (indexes.isEmpty() && m_view->currentIndex().isValid())
            indexes << m_view->currentIndex();
        if (indexes.isEmpty())
            return;
        // A spreadsheet copies the rectangle around the selected cells.
        int top = INT_MAX, bottom = -1, left = INT_MAX, right = -1;
        for (const QModelIndex& i : indexes) {
            top = std::min(top, i.row());
            bottom = std::max(bottom, i.row());
            left = std::min(left, i.column());
            right = std::max(right, i.column());
        }
        for (int r = top; r <= bottom && r < stored; ++r) {
            for (int c = left; c <= right; ++c) {
                const QModelIndex i = m_model->index(r, c);
                text.addField((indexes.size() == 1 || selection->isSelected(i)) ? m_model->data(i).toString() : QString());
            }
            text.endLine();
        }
    }
    if (text.size() == 0)
        return;
    const bool big = rows.size() > DataSource::PageSize * DataSource::CachedPages;
    QGuiApplication::clipboard()->setMimeData(new CellsMimeData(text.take(), QLocale()));
    if (big) // what the reading used is given back, not kept for later
        returnFreedMemory();
}

bool Grid::paste(const QString& text)
{
    if (!commitPending())
        return false;
    QModelIndex current = m_view->currentIndex();
    if (!current.isValid())
        current = m_model->index(m_model->newRowLine(), 1);
    const bool onNewLine = current.row() >= m_source->recordCount();
    const PasteRows pasted = readPaste(text, current.column(), QLocale());
    if (!pasted.error.isEmpty()) {
        report(pasted.error);
        return false;
    }
    // Lines that reach past the rows read so far go over the set's next rows, as they
    // would if the user had scrolled down to them.
    while (!onNewLine && current.row() + pasted.rows.size() > m_source->recordCount() && m_model->canFetchMore({})) {
        const int before = m_source->recordCount();
        m_model->fetchMore({});
        if (m_source->recordCount() == before)
            break;
    }
    PasteTarget target;
    target.row = current.row();
    target.column = current.column();
    target.onNewLine = onNewLine;
    target.storedRows = m_source->recordCount();
    target.set = m_source->recordSource();
    target.stored = [this](int row, int column) { return m_model->storedValue(row, column); };
    PastePlan plan = planPaste(pasted, target);
    if (plan.isEmpty())
        return false;
    if (plan.overwritten > 0) {
        const QString question = plan.overwritten == 1
            ? QStringLiteral("A colagem substitui 1 célula preenchida.\nSubstituir?")
            : QStringLiteral("A colagem substitui %1 células preenchidas.\nSubstituir?").arg(plan.overwritten);
        const bool yes = m_messages->askYesNo(window(), QStringLiteral("Quelvar"), question,
                                              ui::Messages::Icon::Question, ui::Messages::Default::No);
        if (!yes)
            return false;
    }
    return write(plan.updates, plan.inserts, std::move(plan.undo), current.column());
}

bool Grid::writeRows(const QVector<DataSource::RowUpdate>& updates, const QVector<QVariantMap>& inserts,
                     const QString& action, int column)
{
    UndoRecord record;
    record.set = m_source->recordSource();
    record.action = action;
    return write(updates, inserts, std::move(record), column);
}

bool Grid::write(const QVector<DataSource::RowUpdate>& updates, const QVector<QVariantMap>& inserts, UndoRecord record,
                 int column)
{
    if (updates.isEmpty() && inserts.isEmpty())
        return false;
    // The rows as the file holds them at the write, before and after it.
    for (const DataSource::RowUpdate& u : updates)
        record.changed.push_back({m_source->row(u.index), Row{}});
    QVector<int> added;
    try {
        added = m_source->writeBatch(updates, {}, inserts);
    } catch (const DataError& e) {
        report(e.message());
        return false;
    }
    QVector<int> written;
    for (qsizetype k = 0; k < updates.size(); ++k) {
        record.changed[k].second = m_source->row(updates.at(k).index);
        written << updates.at(k).index;
    }
    for (int i : added) {
        record.added << m_source->row(i);
        written << i;
    }
    remember(std::move(record));
    m_model->reload();
    selectRows(written, column);
    return true;
}

bool Grid::undo()
{
    m_view->finishEditing();
    if (m_model->pendingRow() >= 0) {
        // Edits not yet written are undone by forgetting them, as Esc does.
        const int row = m_model->pendingRow();
        const int column = col();
        m_model->discardPending();
        m_view->setCurrentIndex(m_model->index(std::min(row, m_model->newRowLine()), column));
        return true;
    }
    const std::optional<UndoRecord> last = m_history.takeLast(m_source->recordSource());
    if (!last) {
        report(m_history.droppedOtherFile()
                   ? QStringLiteral("Não há o que desfazer: o arquivo lido agora não é aquele em que as alterações "
                                    "foram feitas (foi substituído, por exemplo por uma cópia de segurança), e elas "
                                    "não são desfeitas nele.")
                   : QStringLiteral("Não há o que desfazer neste conjunto."));
        return false;
    }
    const UndoRecord& record = *last;
    const int column = col();
    const int row = std::max(m_view->currentIndex().row(), 0);
    UndoResult result;
    try {
        result = applyUndo(*m_source, record);
    } catch (const DataError& e) {
        // Such a record can never be undone safely: it is dropped, and the user told.
        report(e.message());
        m_model->reload();
        return false;
    }
    m_history.followRowids(result.rowids);
    m_model->reload();
    selectRows(result.rows, column);
    if (result.rows.isEmpty() && m_model->rowCount() > 0)
        m_view->setCurrentIndex(m_model->index(std::min(row, m_model->newRowLine()), column));
    if (!result.notice.isEmpty())
        report(result.notice);
    return true;
}

void Grid::deleteSelectedRows()
{
    const QList<int> rows = selectedRowIndices(); // a new row being typed among them
    if (rows.isEmpty())
        return;
    const int pending = m_model->pendingRow();
    if (pending >= 0 && !rows.contains(pending) && !commitPending())
        return;
    UndoRecord record;
    record.set = m_source->recordSource();
    record.action = QStringLiteral("a exclusão");
    try {
        // The rows as the delete found them in the file, for Ctrl+Z, packed as it reads them.
        m_model->deleteRows(rows, &record.removed);
    } catch (const DataError& e) {
        report(e.message());
        return;
    }
    if (!record.removed.isEmpty())
        remember(std::move(record));
    m_view->clearSelection();
    const int row = std::min(*std::min_element(rows.begin(), rows.end()), m_model->newRowLine());
    m_view->setCurrentIndex(m_model->index(row, std::max(m_view->currentIndex().column(), 0)));
}

} // namespace ui
