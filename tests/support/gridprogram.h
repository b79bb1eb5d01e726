// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One running copy of the program's store and grid, for tests in which another program
// (a second copy, a process, the sqlite3 tool) changes the file meanwhile. Header only:
// a test using it links ui, store and Qt Test.

#include "store/datasource.h"
#include "support/fakemessages.h"
#include "ui/grid.h"
#include "ui/stationmodel.h"

#include <QItemSelectionModel>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

/// The data source on the file and its grid, shown offscreen, with everything it tells
/// the user collected in `told`.
class GridProgram {
public:
    GridProgram(const QString& path, const QString& set)
    {
        source.setDatabaseName(path);
        source.setRecordSource(set);
        source.refresh();
        grid = std::make_unique<ui::Grid>(source);
        grid->setMessages(messages);
        grid->resize(500, 300);
        grid->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(grid.get())) << "the grid shown";
    }

    ui::StationModel* model() const { return grid->model(); }
    QString cell(int row, int column) const { return model()->data(model()->index(row, column)).toString(); }
    /// Moves the current cell, as a click does. Leaving a row that cannot be written
    /// tells the user why, and the grid goes back to the row after the move.
    void go(int row, int column)
    {
        const qsizetype before = told.size();
        grid->view()->setCurrentIndex(model()->index(row, column));
        if (told.size() > before) {
            ASSERT_TRUE(QTest::qWaitFor([this] { return grid->view()->currentIndex().row() == model()->pendingRow(); }))
                << "back on the row that was not written";
        }
    }
    /// Puts a text into a cell as the cell editor does when the user confirms it.
    void edit(int row, int column, const QString& text)
    {
        go(row, column);
        model()->setData(model()->index(row, column), text);
    }
    /// Fills the new-row line with a station of `set`; it stays pending.
    void addRow(const QString& set, const QString& posto, const QString& rio = QStringLiteral("rio"))
    {
        const int row = model()->newRowLine();
        edit(row, 0, set);
        edit(row, 1, posto);
        edit(row, 2, rio);
    }
    /// Selects whole rows and presses Del, as the user does.
    void del(const QList<int>& rows)
    {
        QTableView* view = grid->view();
        view->clearSelection();
        for (int r : rows)
            view->selectionModel()->select(model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const qsizetype before = told.size();
        const int shown = source.recordCount();
        QTest::keyClick(view, Qt::Key_Delete);
        ASSERT_TRUE(QTest::qWaitFor([&] { return source.recordCount() < shown || told.size() > before; }))
            << "the rows deleted, or the user told why not";
    }

    store::DataSource source; // declared before the grid, which refers to it
    std::unique_ptr<ui::Grid> grid;
    FakeMessages messages;
    QStringList& told = messages.told;
};

} // namespace testsupport
