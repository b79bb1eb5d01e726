// SPDX-License-Identifier: GPL-3.0-or-later
// The order of a set's rows as pages are read, rows are added, deleted and put back: the
// ids in the grid, where the current record ends up, and the indices given back.
#include "store/roworder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using store::RowOrder;

// Runs RowOrder through a table of cases: each gives reset a first page, makes one change, and
// compares the ids, the position, the loaded count and the returned indices. The change gets the
// position by reference, since forget, place, add and insertLoaded shift it along with the rows.
// The indices hold whatever a case wants compared, so some cases put flags or sizes there as ints.
struct Change {
    const char* name;
    QVector<qint64> firstPage;
    bool more;
    // Index of the current record; an index equal to the number of ids means past the end, as 2
    // does for {1, 2}.
    int position;
    std::function<QVector<int>(RowOrder&, int&)> change;
    QVector<qint64> ids;
    int positionAfter;
    // Counts the rows that belong to the pages, not those appended after them: {1, 3, 10, 11, 12}
    // with 10, 11 and 12 added gives 2.
    int loaded;
    QVector<int> indices;
};

void PrintTo(const Change& c, std::ostream* out) { *out << c.name; }

class RowOrderChange : public ::testing::TestWithParam<Change> {};

TEST_P(RowOrderChange, LeavesTheRowsInGridOrder)
{
    const Change& c = GetParam();
    RowOrder order;
    order.reset(c.firstPage, c.more);
    int position = c.position;
    const QVector<int> indices = c.change(order, position);
    EXPECT_EQ(order.ids(), c.ids);
    EXPECT_EQ(position, c.positionAfter);
    EXPECT_EQ(order.loaded(), c.loaded);
    EXPECT_EQ(indices, c.indices);
}

QVector<int> none(RowOrder&, int&) { return {}; }

INSTANTIATE_TEST_SUITE_P(
    RowOrder, RowOrderChange,
    ::testing::Values(
        Change{"FirstPage", {1, 2, 3}, false, 0, none, {1, 2, 3}, 0, 3, {}},
        Change{"DeleteBeforeTheCurrent", {1, 2, 3, 4}, false, 2,
               [](RowOrder& o, int& p) { o.forget({0}, p); return QVector<int>(); }, {2, 3, 4}, 1, 3, {}},
        Change{"DeleteTheCurrentGoesToTheNext", {1, 2, 3, 4}, false, 1,
               [](RowOrder& o, int& p) { o.forget({1, 2}, p); return QVector<int>(); }, {1, 4}, 1, 2, {}},
        Change{"DeleteTheLastLeavesPastTheEnd", {1, 2, 3}, false, 2,
               [](RowOrder& o, int& p) { o.forget({2}, p); return QVector<int>(); }, {1, 2}, 2, 2, {}},
        Change{"DeleteAnAddedRow", {1, 2}, true, 0,
               [](RowOrder& o, int& p) {
                   o.append(9);
                   // Takes an index, not an id: index 2 is the appended 9.
                   o.forget({2}, p);
                   return QVector<int>{o.addedHere(9)};
               },
               {1, 2}, 0, 2, {0}},
        Change{"PutBackAmongThePages", {1, 3, 5}, false, 1, [](RowOrder& o, int& p) { return o.place({4, 2}, p); },
               {1, 2, 3, 4, 5}, 2, 5, {3, 1}},
        Change{"PutBackAmongTheAdded", {1, 3}, true, 2,
               [](RowOrder& o, int& p) {
                   o.append(10);
                   o.append(12);
                   // Position 2 was past the end of {1, 3} until 10 took that index. Id 11 goes
                   // between the added 10 and 12, at index 3, so the position stays on 10.
                   return o.place({11}, p);
               },
               {1, 3, 10, 11, 12}, 2, 2, {3}},
        Change{"PutBackPastTheEndStaysPastTheEnd", {1, 3}, false, 2, [](RowOrder& o, int& p) { return o.place({2}, p); },
               {1, 2, 3}, 3, 3, {1}},
        Change{"NewRowsPlacedAndAppended", {2, 4}, false, 0,
               [](RowOrder& o, int& p) { return o.add({9, 3, 8}, {false, true, false}, p); }, {2, 3, 4, 9, 8}, 0, 3,
               {3, 1, 4}},
        Change{"PageGoesBeforeTheAddedRows", {1, 2}, true, 2,
               [](RowOrder& o, int& p) {
                   o.append(9);
                   o.paged(4, false);
                   // Ids 3 and 4 go in ahead of 9, so the position moves from 2 to 4 and still
                   // points at 9.
                   o.insertLoaded({3, 4}, p);
                   return QVector<int>();
               },
               {1, 2, 3, 4, 9}, 4, 4, {}},
        Change{"RestLeavesOutTheAddedRows", {1, 2}, true, 0,
               [](RowOrder& o, int& p) {
                   o.append(9);
                   const QVector<qint64> rest = o.rest({3, 9});
                   o.insertLoaded(rest, p);
                   // Expects {1, 0, 0}: of 3 and 9 just 3 was new, no more pages follow, and 9 no
                   // longer counts as added here.
                   return QVector<int>{int(rest.size()), o.more(), o.addedHere(9)};
               },
               {1, 2, 3, 9}, 0, 3, {1, 0, 0}}),
    [](const ::testing::TestParamInfo<Change>& row) { return std::string(row.param.name); });

} // namespace
