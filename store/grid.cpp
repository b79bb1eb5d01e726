#include "store/grid.h"

#include "store/datasource.h"
#include "store/stationmodel.h"
#include "ui/twips.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace store {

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
                if (view)
                    QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, key->key(), key->modifiers()));
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    mutable QPointer<QWidget> m_editor;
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
            if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
                deleteSelectedRows();
                event->accept();
                return;
            }
            // Ctrl+End goes to the set's last row, not to the last row read so far.
            if (event->matches(QKeySequence::MoveToEndOfDocument) || event->matches(QKeySequence::SelectEndOfDocument))
                m_model.fetchAll();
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

private:
    void deleteSelectedRows()
    {
        QList<int> rows;
        for (const QModelIndex& i : selectionModel()->selectedRows())
            rows << i.row();
        if (rows.isEmpty())
            return;
        const int pending = m_model.pendingRow();
        if (pending >= 0 && !rows.contains(pending) && !m_grid.commitPending())
            return;
        try {
            m_model.deleteRows(rows);
        } catch (const DataError& e) {
            m_grid.report(e.message());
            return;
        }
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
};

Grid::Grid(DataSource& source, QWidget* parent)
    : QFrame(parent)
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
        QTimer::singleShot(0, this, &Grid::writeOnLeaving);
    });
    connect(&source, &DataSource::refreshed, this, [this] {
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
    m_model->setData(index, text, Qt::EditRole);
}

void Grid::writeOnLeaving()
{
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

void Grid::setReporter(std::function<void(const QString&)> reporter)
{
    m_reporter = std::move(reporter);
}

void Grid::report(const QString& message) const
{
    if (m_reporter)
        m_reporter(message);
    else
        QMessageBox::warning(window(), QStringLiteral("Quelvar"), message);
}

} // namespace store
