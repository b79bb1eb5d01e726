// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/grid.h"

#include "ui/clipboard.h"
#include "store/datasource.h"
#include "store/number.h"
#include "store/undo.h"
#include "ui/stationmodel.h"
#include "ui/twips.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
#include <limits>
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
using store::followRowids;
using store::stationColumns;

namespace {
/// Cell editor factory that remembers the one open editor.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        auto* editor = new QLineEdit(parent);
        editor->setFrame(true);
        editor->setMaxLength(std::numeric_limits<int>::max()); // never cut a long text
        Q_UNUSED(option);
        Q_UNUSED(index);
        m_editor = editor;
        return editor;
    }
    QWidget* editor() const { return m_editor; }
    /// Called after Enter has closed the editor.
    void setOnEnter(std::function<void()> onEnter) { m_onEnter = std::move(onEnter); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The current cell shows as selected only while the grid has the focus.
        auto* view = qobject_cast<QAbstractItemView*>(parent());
        if ((option.state & QStyle::State_Selected) && view && index == view->currentIndex() && !hasFocusWithin(view)) {
            QStyleOptionViewItem plain(option);
            plain.state &= ~QStyle::State_Selected;
            painter->fillRect(option.rect, option.palette.brush(QPalette::Base)); // over the row's highlight
            QStyledItemDelegate::paint(painter, plain, index);
            return;
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

    static bool hasFocusWithin(const QWidget* view)
    {
        const QWidget* focus = QApplication::focusWidget();
        return focus && (focus == view || view->isAncestorOf(focus));
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // Tab leaves the grid for the next control instead of moving between cells.
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                auto* editor = qobject_cast<QWidget*>(object);
                QWidget* view = editor ? editor->parentWidget() : nullptr;
                while (view && !qobject_cast<QAbstractItemView*>(view))
                    view = view->parentWidget();
                Q_EMIT commitData(editor);
                Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
                // At once, not after the events waiting: a key typed ahead goes to the
                // control Tab leads to, not back into the cell just left.
                if (view) {
                    QKeyEvent tab(QEvent::KeyPress, key->key(), key->modifiers());
                    QCoreApplication::sendEvent(view, &tab);
                }
                return true;
            }
            // Enter takes the text into the cell and closes the editor at once. Qt would
            // do it after the events already waiting, so keys typed ahead while the program
            // was busy (Enter, Right, the next cell's text) would all land in this cell.
            // Then it moves on to the next cell, as a datasheet does.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (auto* editor = qobject_cast<QWidget*>(object)) {
                    Q_EMIT commitData(editor);
                    Q_EMIT closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
                    if (m_onEnter)
                        m_onEnter();
                    return true;
                }
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    mutable QPointer<QWidget> m_editor;
    std::function<void()> m_onEnter;
};
} // namespace

class GridView : public QTableView {
public:
    GridView(Grid& grid, StationModel& model)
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

    void setUpSelectors(QHeaderView* selectors, int rowHeight)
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

    void setSelectionModel(QItemSelectionModel* selection) override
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

    QWidget* openEditor() const
    {
        QWidget* e = m_delegate->editor();
        return (e && state() == QAbstractItemView::EditingState) ? e : nullptr;
    }

    /// Commits the open editor's text to the model and closes the editor.
    void finishEditing()
    {
        if (QWidget* e = openEditor()) {
            commitData(e);
            closeEditor(e, QAbstractItemDelegate::NoHint);
        }
    }

    /// Goes back to a cell (after the current event) and opens its editor.
    void reopen(const QModelIndex& index, bool withEditor = true)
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

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override
    {
        if (index.isValid() && index.row() == m_model.newRowLine() && !m_model.pendingIsNew()
            && (editTriggers() & trigger) && state() != QAbstractItemView::EditingState) {
            try {
                m_model.startNewRow();
            } catch (const DataError& e) {
                m_grid.report(e.message());
                return false;
            }
            Q_EMIT m_grid.OnAddNew(); // its handler may fill cells and move the current cell
            return QTableView::edit(currentIndex(), trigger, event);
        }
        return QTableView::edit(index, trigger, event);
    }

    void focusInEvent(QFocusEvent* event) override
    {
        QTableView::focusInEvent(event);
        viewport()->update(); // the current cell shows as selected again
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QTableView::focusOutEvent(event);
        viewport()->update();
    }

    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        QTableView::currentChanged(current, previous); // commits an open editor's text
        m_model.setCurrentRow(current.row());
        const int pending = m_model.pendingRow();
        if (m_reverting || pending < 0 || current.row() == pending)
            return;
        if (const int column = m_model.refusedColumn(); column >= 0) {
            if (!m_reopenQueued) {
                m_grid.report(QStringLiteral("A coluna \"%1\" não aceita o valor digitado; corrija-o antes de sair da linha.")
                                  .arg(StationModel::caption(column).simplified()));
                reopen(m_model.index(pending, column));
            }
            return;
        }
        try {
            m_model.commitPending();
        } catch (const DataError& e) {
            m_grid.report(e.message());
            reopen(previous.isValid() ? previous : m_model.index(pending, 1), false);
        }
    }

    void keyPressEvent(QKeyEvent* event) override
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
                deleteSelectedRows();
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

    /// A data grid never jumps to another row on a typed letter.
    void keyboardSearch(const QString& search) override { Q_UNUSED(search); }

    void inputMethodEvent(QInputMethodEvent* event) override
    {
        // A character composed by the input method (a dead key and a letter, compose, an
        // input method's commit) opens the cell as a plain letter does, and arrives in it.
        if (state() != QAbstractItemView::EditingState && !event->commitString().isEmpty()
            && event->preeditString().isEmpty() && openEditorWith(event))
            return;
        QTableView::inputMethodEvent(event);
    }

private:
    static bool typesText(const QKeyEvent& event)
    {
        if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        const QString text = event.text();
        return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
    }

    /// Opens the current cell's editor and hands it `event` (a key or a composed text).
    /// A click on the current cell leaves Qt waiting for a possible double click before it
    /// opens the editor, and meanwhile it would not open one for a key: the wait ends here.
    bool openEditorWith(QEvent* event)
    {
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

    /// Enter goes to the next cell on the right; from the last column to the station of
    /// the next row (the new-row line after the last row).
    void moveAfterEnter()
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

    void deleteSelectedRows()
    {
        const QList<int> rows = m_grid.selectedRowIndices(); // a new row being typed among them
        if (rows.isEmpty())
            return;
        const int pending = m_model.pendingRow();
        if (pending >= 0 && !rows.contains(pending) && !m_grid.commitPending())
            return;
        UndoRecord record;
        record.set = m_grid.m_source->recordSource();
        record.action = QStringLiteral("a exclusão");
        try {
            // The rows as the delete found them in the file, for Ctrl+Z.
            m_model.deleteRows(rows, &record.removed);
        } catch (const DataError& e) {
            m_grid.report(e.message());
            return;
        }
        if (!record.removed.isEmpty())
            m_grid.remember(std::move(record));
        clearSelection();
        const int row = std::min(*std::min_element(rows.begin(), rows.end()), m_model.newRowLine());
        setCurrentIndex(m_model.index(row, std::max(currentIndex().column(), 0)));
    }

    Grid& m_grid;
    StationModel& m_model;
    CellDelegate* m_delegate = nullptr;
    bool m_reverting = false;
    bool m_reopenQueued = false;
    bool m_wasBig = false; ///< the set before the reset was a big one
    QPointer<QItemSelectionModel> m_captionSelection; ///< the column captions' own, empty
};

Grid::Grid(DataSource& source, QWidget* parent)
    : QFrame(parent)
    , m_source(&source)
    , m_undo(std::make_unique<QVector<UndoRecord>>())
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
    connect(&source, &DataSource::logLeftBehind, this, [this](const QString& message) { report(message); },
            Qt::QueuedConnection);
    connect(&source, &DataSource::refreshed, this, [this] {
        forgetOtherFiles();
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
            m_model->startNewRow();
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
    // A value the column refused has been told already and stays in its cell, red.
    if (m_model->pendingRow() < 0 || m_model->refusedColumn() >= 0)
        return;
    try {
        m_model->commitPending();
    } catch (const DataError& e) {
        report(e.message());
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
    if (m_model->pendingRow() < 0)
        return true;
    try {
        m_model->commitPending();
        return true;
    } catch (const DataError& e) {
        report(e.message());
        if (const int column = m_model->refusedColumn(); column >= 0)
            m_view->reopen(m_model->index(m_model->pendingRow(), column));
        return false;
    }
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
    // Undone only in this file, as the action left it or written on since.
    record.file = store::markOf(m_source->databaseName());
    m_otherFile = false;
    constexpr int kept = 100; // the older ones are dropped
    if (m_undo->size() >= kept)
        m_undo->removeFirst();
    m_undo->push_back(std::move(record));
}

void Grid::forgetHistory()
{
    m_undo->clear();
    m_otherFile = false;
}

void Grid::forgetOtherFiles()
{
    // A lookup that read another file (another path, a file put in place, an older copy
    // of this one) ends the history: its records belong to a file no longer there.
    const std::optional<store::FileMark> now = store::markOf(m_source->databaseName());
    const qsizetype before = m_undo->size();
    m_undo->removeIf([&now](const UndoRecord& r) { return !now || !r.file || !r.file->continuedBy(*now); });
    if (m_undo->size() < before)
        m_otherFile = true;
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
        if (!copyRows(rows, text))
            return;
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

bool Grid::copyRows(const QVector<int>& rows, TabTextWriter& text)
{
    const QLocale locale;
    const int pending = m_model->pendingRow();
    const int count = m_source->recordCount();
    // A row being edited is copied as the grid shows it; the others as the file holds them.
    const auto fromGrid = [&](int r) {
        for (int c = 0; c < StationModel::ColumnCount; ++c)
            text.addField(m_model->data(m_model->index(r, c)).toString());
        text.endLine();
    };
    QVector<int> fromFile;
    fromFile.reserve(rows.size());
    for (int r : rows) {
        if (r < count && r != pending)
            fromFile.push_back(r);
    }
    std::array<int, StationModel::ColumnCount> columns{};
    for (int c = 0; c < StationModel::ColumnCount; ++c)
        columns[std::size_t(c)] = m_source->stationColumnIndex(c);

    // A long copy shows how far it got, keeps the window painted and stops on Esc.
    QProgressDialog progress(QStringLiteral("Copiando %1 linhas…").arg(rows.size()), QStringLiteral("Cancelar"), 0,
                             int(rows.size()), window());
    progress.setWindowTitle(QStringLiteral("Quelvar"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(m_progressAfter);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setValue(0);
    QElapsedTimer clock;
    clock.start();
    qint64 nextStep = std::min(m_progressAfter, m_progressEvery);
    int done = 0;
    auto next = rows.cbegin();
    const auto upTo = [&](int r) { // the rows the grid gives, before row r
        for (; next != rows.cend() && *next < r; ++next) {
            if (*next >= count || *next == pending) {
                fromGrid(*next);
                ++done;
            }
        }
    };
    try {
        QByteArray cell;
        const QByteArray decimal = locale.decimalPoint().toUtf8();
        m_source->readRows(fromFile, [&](int r, const store::RowCells* cells) {
            upTo(r);
            for (const int c : columns) {
                if (cells && c >= 0)
                    cells->text(c, cell, decimal);
                else
                    cell.resize(0);
                text.addUtf8Field(cell);
            }
            text.endLine();
            if (next != rows.cend() && *next == r)
                ++next;
            // Room for the rest, guessed from the first rows with a margin: room not written
            // to takes no memory, while a text grown past its room is copied whole.
            if (++done == 256 && text.size() > 0)
                text.reserve(text.size() / done * qsizetype(rows.size()) * 3 / 2 + text.size());
            if ((done & 1023) == 0 && clock.elapsed() >= nextStep) {
                const bool shown = progress.isVisible();
                progress.setValue(done); // paints the window, and takes Esc, once the dialog shows
                if (!shown) // till then the window paints, and nothing typed runs
                    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                nextStep = clock.elapsed() + m_progressEvery;
                if (progress.wasCanceled())
                    return false;
            }
            return true;
        });
    } catch (const DataError& e) {
        report(e.message());
        return false;
    }
    if (progress.wasCanceled()) {
        text.take();
        returnFreedMemory();
        return false;
    }
    upTo(INT_MAX);
    return true;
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
    const int count = m_source->recordCount();

    QVector<DataSource::RowUpdate> updates;
    QVector<QVariantMap> inserts;
    int overwritten = 0;
    for (qsizetype k = 0; k < pasted.rows.size(); ++k) {
        const auto& values = pasted.rows.at(k);
        const int r = onNewLine ? count : current.row() + int(k);
        if (r < count) {
            QVariantMap changes;
            for (int c = 1; c < StationModel::ColumnCount; ++c) {
                if (!values[c])
                    continue;
                const QString& name = stationColumns().at(c);
                const QVariant old = m_source->row(r).values.at(m_source->columnIndex(name));
                const QVariant& now = *values[c];
                if (old.isNull() == now.isNull() && (old.isNull() || old == now))
                    continue;
                if (!old.isNull() && !old.toString().isEmpty())
                    ++overwritten;
                changes.insert(name, now);
            }
            if (!changes.isEmpty())
                updates.push_back({r, changes});
        } else if (!pasted.blank.at(k)) { // a blank line between copied rows is no station
            // A new row belongs to the current set, as a row typed on the new-row line.
            QVariantMap row{{stationColumns().at(0), m_source->recordSource()}};
            for (int c = 1; c < StationModel::ColumnCount; ++c) {
                if (values[c] && !values[c]->isNull())
                    row.insert(stationColumns().at(c), *values[c]);
            }
            inserts << row;
        }
    }
    if (updates.isEmpty() && inserts.isEmpty())
        return false;
    if (overwritten > 0) {
        const QString question = overwritten == 1
            ? QStringLiteral("A colagem substitui 1 célula preenchida.\nSubstituir?")
            : QStringLiteral("A colagem substitui %1 células preenchidas.\nSubstituir?").arg(overwritten);
        const bool yes = m_messages->askYesNo(window(), QStringLiteral("Quelvar"), question,
                                              ui::Messages::Icon::Question, ui::Messages::Default::No);
        if (!yes)
            return false;
    }
    return writeRows(updates, inserts, QStringLiteral("a colagem"), current.column());
}

bool Grid::writeRows(const QVector<DataSource::RowUpdate>& updates, const QVector<QVariantMap>& inserts,
                     const QString& action, int column)
{
    if (updates.isEmpty() && inserts.isEmpty())
        return false;
    UndoRecord record;
    record.set = m_source->recordSource();
    record.action = action;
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
    const QString set = m_source->recordSource();
    auto last = std::find_if(m_undo->rbegin(), m_undo->rend(), [&](const UndoRecord& r) { return r.set == set; });
    if (last == m_undo->rend()) {
        report(m_otherFile ? QStringLiteral("Não há o que desfazer: o arquivo lido agora não é aquele em que as alterações "
                                            "foram feitas (foi substituído, por exemplo por uma cópia de segurança), e elas "
                                            "não são desfeitas nele.")
                           : QStringLiteral("Não há o que desfazer neste conjunto."));
        return false;
    }
    const UndoRecord record = *last;
    m_undo->erase(std::next(last).base());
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
    followRowids(*m_undo, result.rowids);
    m_model->reload();
    selectRows(result.rows, column);
    if (result.rows.isEmpty() && m_model->rowCount() > 0)
        m_view->setCurrentIndex(m_model->index(std::min(row, m_model->newRowLine()), column));
    if (!result.notice.isEmpty())
        report(result.notice);
    return true;
}

} // namespace ui
