// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/gridview.h"

#include "store/datasource.h"
#include "ui/celldelegate.h"
#include "ui/clipboard.h"
#include "ui/grid.h"
#include "ui/stationmodel.h"
#include "ui/twips.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPersistentModelIndex>
#include <QTimer>

#include <algorithm>

namespace ui {

using store::DataError;
using store::DataSource;

GridView::GridView(Grid& grid, StationModel& model)
    : QTableView(&grid)
    , m_grid(grid)
    , m_model(model)
{
    setItemDelegate(m_delegate = new CellDelegate(this));
    m_delegate->setOnEnter([this] { moveAfterEnter(); });
    setModel(&model);
    setTabKeyNavigation(false); // Tab leaves the grid for the next control
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                    | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Sideways by whole columns, so no column is shown cut at the left edge.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setGridStyle(Qt::SolidLine);
    setStyleSheet(QStringLiteral("QTableView { gridline-color: #808080; }"));
    setCornerButtonEnabled(false);

    auto* header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    const int widths[] = {1545, 1545, 1545, 1470, 1245};
    for (int c = 0; c < StationModel::ColumnCount; ++c)
        setColumnWidth(c, ui::twips(widths[c]));
    // Two text lines of header.
    header->setFixedHeight(2 * header->fontMetrics().lineSpacing() + 8);

    setUpSelectors(verticalHeader(), fontMetrics().height() + 6);
    // The row headers keep the room of every row they ever had: after a big set, the
    // next set gets headers of its own and the big set's room goes back.
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { m_wasBig = verticalHeader()->count() > DataSource::BigSet; });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] {
        if (!m_wasBig)
            return;
        m_wasBig = false;
        const int height = verticalHeader()->defaultSectionSize();
        auto* selectors = new QHeaderView(Qt::Vertical, this);
        selectors->setHighlightSections(true); // as the table view makes its own
        setVerticalHeader(selectors); // deletes the old headers
        setUpSelectors(selectors, height);
        // A child made after its window was shown stays hidden until shown: the cells
        // would take the selectors' room, and rows could no longer be selected.
        selectors->show();
        updateGeometries();
    });

    connect(&model, &StationModel::valueRefused, this, [this](const QModelIndex& index, const QString& message) {
        m_grid.report(message);
        reopen(index);
    });
    connect(&model, &StationModel::writeFailed, this, [this](const QString& message) { m_grid.report(message); });
}

void GridView::setUpSelectors(QHeaderView* selectors, int rowHeight)
{
    selectors->setSectionResizeMode(QHeaderView::Interactive); // the user may change the row height
    selectors->setSectionsClickable(true);
    selectors->setDefaultAlignment(Qt::AlignCenter);
    selectors->setFixedWidth(ui::twips(240));
    selectors->setDefaultSectionSize(rowHeight);
    // One height for every row, as the user sets it on any of them.
    connect(selectors, &QHeaderView::sectionResized, this, [selectors](int, int, int size) {
        if (selectors->defaultSectionSize() != size)
            selectors->setDefaultSectionSize(size);
    });
}

void GridView::setSelectionModel(QItemSelectionModel* selection)
{
    QTableView::setSelectionModel(selection);
    // The column captions show no selection, yet a header asks whether each of its
    // sections is selected whenever it paints, and a column's answer walks every row
    // of it: with a whole set of a million rows selected, a long wait at each paint.
    // The captions get a selection of their own, always empty.
    if (!m_captionSelection || m_captionSelection->model() != selection->model())
        m_captionSelection = new QItemSelectionModel(selection->model(), this);
    horizontalHeader()->setSelectionModel(m_captionSelection);
}

QWidget* GridView::openEditor() const
{
    QWidget* e = m_delegate->editor();
    return (e && state() == QAbstractItemView::EditingState) ? e : nullptr;
}

void GridView::finishEditing()
{
    if (QWidget* e = openEditor()) {
        commitData(e);
        closeEditor(e, QAbstractItemDelegate::NoHint);
    }
}

void GridView::reopen(const QModelIndex& index, bool withEditor)
{
    if (m_reopenQueued)
        return;
    m_reopenQueued = true;
    const QPersistentModelIndex target(index);
    QTimer::singleShot(0, this, [this, target, withEditor] {
        m_reopenQueued = false;
        if (!target.isValid())
            return;
        m_reverting = true;
        setCurrentIndex(target);
        m_reverting = false;
        if (withEditor)
            QTableView::edit(target, QAbstractItemView::AllEditTriggers, nullptr);
    });
}

bool GridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (index.isValid() && index.row() == m_model.newRowLine() && !m_model.pendingIsNew()
        && (editTriggers() & trigger) && state() != QAbstractItemView::EditingState) {
        try {
            if (m_model.startNewRow() < 0)
                return false; // the row being edited could not be left; the user was told
        } catch (const DataError& e) {
            m_grid.report(e.message());
            return false;
        }
        Q_EMIT m_grid.OnAddNew(); // its handler may fill cells and move the current cell
        return QTableView::edit(currentIndex(), trigger, event);
    }
    return QTableView::edit(index, trigger, event);
}

void GridView::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    viewport()->update(); // the current cell shows as selected again
}

void GridView::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous); // commits an open editor's text
    m_model.setCurrentRow(current.row());
    const int pending = m_model.pendingRow();
    if (m_reverting || pending < 0 || current.row() == pending)
        return;
    m_grid.leaveRow(Grid::Leaving::ToAnotherRow, previous);
}

void GridView::keyPressEvent(QKeyEvent* event)
{
    if (state() != QAbstractItemView::EditingState) {
        const auto mods = event->modifiers() & ~Qt::KeypadModifier;
        if (event->matches(QKeySequence::Copy) || (event->key() == Qt::Key_Insert && mods == Qt::ControlModifier)) {
            m_grid.copy();
            event->accept();
            return;
        }
        if (event->matches(QKeySequence::Paste) || (event->key() == Qt::Key_Insert && mods == Qt::ShiftModifier)) {
            if (const QMimeData* mime = QGuiApplication::clipboard()->mimeData(); mime && mime->hasText())
                m_grid.paste(mime->text());
            else if (mime && mime->hasFormat(QStringLiteral("text/csv")))
                m_grid.paste(QString::fromUtf8(mime->data(QStringLiteral("text/csv"))));
            else if (const QString table = mime && mime->hasHtml() ? tableTextFromHtml(mime->html()) : QString();
                     !table.isEmpty())
                m_grid.paste(table); // a table copied from a web page, offered only as HTML
            else
                m_grid.report(QStringLiteral("A área de transferência não contém texto para colar."));
            event->accept();
            return;
        }
        if (event->matches(QKeySequence::Undo)) {
            m_grid.undo();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
            m_grid.deleteSelectedRows();
            event->accept();
            return;
        }
        // The rest of the set is read only once the row being edited is written (its
        // index moves as rows are read in): Ctrl+A writes it first, as leaving it does.
        if (event->matches(QKeySequence::SelectAll) && m_model.pendingRow() >= 0 && m_grid.m_source->canFetchMore()
            && !m_grid.commitPending()) {
            event->accept();
            return;
        }
        // Ctrl+End goes to the set's last row, not to the last row read so far.
        // Ctrl+Shift+End and Ctrl+A take the whole set too: what they select is copied or deleted next.
        if (event->matches(QKeySequence::MoveToEndOfDocument) || event->matches(QKeySequence::SelectEndOfDocument)
            || event->matches(QKeySequence::SelectAll))
            m_model.fetchAll();
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (mods & ~Qt::ShiftModifier) == 0) {
            moveAfterEnter();
            event->accept();
            return;
        }
        if (typesText(*event) && openEditorWith(event))
            return;
        if (event->key() == Qt::Key_Escape && m_model.pendingRow() >= 0) {
            // Esc outside the editor undoes the row's edits, as grids do.
            const int column = currentIndex().column();
            const int row = m_model.pendingRow();
            m_model.discardPending();
            setCurrentIndex(m_model.index(std::min(row, m_model.newRowLine()), std::max(column, 0)));
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void GridView::inputMethodEvent(QInputMethodEvent* event)
{
    // A character composed by the input method (a dead key and a letter, compose, an
    // input method's commit) opens the cell as a plain letter does, and arrives in it.
    if (state() != QAbstractItemView::EditingState && !event->commitString().isEmpty()
        && event->preeditString().isEmpty() && openEditorWith(event))
        return;
    QTableView::inputMethodEvent(event);
}

bool GridView::typesText(const QKeyEvent& event)
{
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event.text();
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

bool GridView::openEditorWith(QEvent* event)
{
    // A click on the current cell leaves Qt waiting for a possible double click before it
    // opens the editor, and meanwhile it would not open one for a key: the wait ends here.
    const QModelIndex index = currentIndex();
    if (!index.isValid())
        return false;
    QTableView::edit(index, QAbstractItemView::CurrentChanged, nullptr); // ends the wait; opens nothing
    if (!edit(index, QAbstractItemView::AnyKeyPressed, nullptr))
        return false;
    QWidget* editor = openEditor();
    if (!editor)
        return false;
    QCoreApplication::sendEvent(editor->focusProxy() ? editor->focusProxy() : editor, event);
    event->accept();
    return true;
}

void GridView::moveAfterEnter()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || openEditor())
        return;
    const int last = StationModel::ColumnCount - 1;
    const QModelIndex next = current.column() < last ? m_model.index(current.row(), current.column() + 1)
                                                     : m_model.index(current.row() + 1, 1);
    if (next.isValid())
        setCurrentIndex(next);
}

} // namespace ui
