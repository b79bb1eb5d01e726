// SPDX-License-Identifier: GPL-3.0-or-later
// The undo history on its own: which action an undo takes, what the limit drops, and
// which actions a lookup of another file (or of an older copy of this one) ends.

#include "store/undohistory.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

using store::FileMark;
using store::UndoHistory;
using store::UndoRecord;

namespace {

/// The file with inode `inode`, its header's change counter at `counter`.
FileMark mark(std::uint64_t inode, quint32 counter)
{
    // The first number is fixed at 1, so two marks made here name different files only when their
    // inodes differ.
    return FileMark{{1, inode}, counter};
}

// One call on the history. The kind decides which fields count: Push reads all three, Take the set
// and action, KeepOnlyFile the file alone, and Clear none.
struct Step {
    enum Kind { Push, Take, KeepOnlyFile, Clear } kind;
    const char* set = "";
    const char* action = ""; // Push: the action; Take: the one taken ("" for none)
    // Push: the file the action was done on; KeepOnlyFile: the file now at the path. Empty means
    // there was no file.
    std::optional<FileMark> file;
};

// Rows that leave out the file push everything on inode 7 at counter 1, so a row about files or
// counters should pass its own mark.
Step push(const char* set, const char* action, std::optional<FileMark> file = mark(7, 1))
{
    return {Step::Push, set, action, file};
}
Step take(const char* set, const char* expected) { return {Step::Take, set, expected, {}}; }
Step keepOnly(std::optional<FileMark> now) { return {Step::KeepOnlyFile, "", "", now}; }
Step clear() { return {Step::Clear, "", "", {}}; }

// The steps run in order on one fresh history. The last two fields are compared only after the
// final step, so what happens in between shows only through Take steps.
struct HistoryCase {
    const char* row;
    int limit;
    std::vector<Step> steps;
    QStringList left;    // "set action", oldest first
    // The state at the end, not whether a drop ever happened: a push after the drop is expected to
    // turn it back to false, while a take leaves it true.
    bool droppedOtherFile;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HistoryCase.
void PrintTo(const HistoryCase& c, std::ostream* out) { *out << c.row; }

class History : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(History, KeepsWhatCanStillBeUndoneHere)
{
    const HistoryCase& c = GetParam();
    UndoHistory history(c.limit);
    for (const Step& s : c.steps) {
        switch (s.kind) {
        case Step::Push: {
            UndoRecord r;
            r.set = QString::fromUtf8(s.set);
            r.action = QString::fromUtf8(s.action);
            history.push(std::move(r), s.file);
            break;
        }
        case Step::Take: {
            const std::optional<UndoRecord> r = history.takeLast(QString::fromUtf8(s.set));
            // A null QString equals an empty one, so "" matches when nothing was taken. A pushed
            // action therefore needs a non-empty name, or taking it would look the same as taking
            // nothing.
            EXPECT_EQ(r ? r->action : QString(), QString::fromUtf8(s.action)) << "undo in set " << s.set;
            break;
        }
        case Step::KeepOnlyFile:
            history.keepOnlyFile(s.file);
            break;
        case Step::Clear:
            history.clear();
            break;
        }
    }
    QStringList left;
    for (const UndoRecord& r : history.records())
        left << r.set + QLatin1Char(' ') + r.action;
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(history.droppedOtherFile(), c.droppedOtherFile);
}

// Worked row, the older copy: "a" is done at counter 1 and "b" at 3, then the file is found at 2.
// "b" goes because 3 is past 2, "a" stays and is taken, so nothing is left and the flag is true.
// An equal counter keeps the action. The row names become test names, so they must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Undo, History,
    ::testing::Values(
        HistoryCase{"UndoTakesTheNewestOfTheSetShown", 100,
                    {push("s", "a"), push("t", "b"), push("s", "c"), take("s", "c"), take("s", "a"), take("s", "")},
                    {"t b"}, false},
        HistoryCase{"NothingToUndoInAnotherSet", 100, {push("s", "a"), take("t", "")}, {"s a"}, false},
        HistoryCase{"TheLimitDropsTheOldest", 2, {push("s", "a"), push("s", "b"), push("s", "c")}, {"s b", "s c"}, false},
        HistoryCase{"TheLimitCountsEverySet", 2, {push("s", "a"), push("t", "b"), push("s", "c"), take("s", "c"),
                                                  take("s", "")},
                    {"t b"}, false},
        HistoryCase{"TheSameFileWrittenOnKeepsEveryAction", 100,
                    {push("s", "a", mark(7, 1)), push("s", "b", mark(7, 2)), keepOnly(mark(7, 9))}, {"s a", "s b"}, false},
        HistoryCase{"AnOlderCopyOfTheFileEndsTheActionsDoneSince", 100,
                    {push("s", "a", mark(7, 1)), push("s", "b", mark(7, 3)), keepOnly(mark(7, 2)), take("s", "a")}, {},
                    true},
        HistoryCase{"AnotherFileAtThePathEndsEveryAction", 100,
                    {push("s", "a", mark(7, 1)), keepOnly(mark(8, 5)), take("s", "")}, {}, true},
        HistoryCase{"NoFileAtThePathEndsEveryAction", 100, {push("s", "a"), keepOnly(std::nullopt)}, {}, true},
        HistoryCase{"AnActionDoneWhereNoFileWasIsNeverKept", 100,
                    {push("s", "a", std::nullopt), push("s", "b"), keepOnly(mark(7, 1))}, {"s b"}, true},
        HistoryCase{"AnActionAfterTheLookupIsUndoneAsUsual", 100,
                    {push("s", "a", mark(7, 1)), keepOnly(mark(8, 1)), push("s", "b", mark(8, 2))}, {"s b"}, false},
        HistoryCase{"ALookupOfTheSameFileSaysNothing", 100,
                    {push("s", "a", mark(7, 1)), keepOnly(mark(8, 1)), push("s", "b", mark(8, 2)), keepOnly(mark(8, 2)),
                     take("s", "b"), take("s", "")},
                    {}, false},
        HistoryCase{"ClearForgetsEveryActionAndWhy", 100, {push("s", "a"), keepOnly(mark(9, 1)), push("s", "b"), clear()},
                    {}, false}),
    [](const ::testing::TestParamInfo<HistoryCase>& row) { return std::string(row.param.row); });

// An undo stored deleted rows again under new rowids: older actions on those rows find them.
TEST(History, OlderActionsFollowTheRowidsOfRowsStoredAgain)
{
    UndoHistory history;
    UndoRecord edit;
    edit.set = QStringLiteral("s");
    // Both rows of the pair carry rowid 4, so both have to be renumbered.
    edit.changed.push_back({store::Row{4, {}}, store::Row{4, {}}});
    // Rowid 5 is not in the map given below and must come through unchanged.
    edit.added << store::Row{5, {}};
    UndoRecord other;
    other.set = QStringLiteral("s");
    other.removed << store::Row{6, {}};
    history.push(edit, mark(7, 1));
    history.push(other, mark(7, 1));
    // Pairs of old and new rowid, applied to records already in the history: 4 becomes 40 in the
    // first, 6 becomes 60 in the second.
    history.followRowids({{4, 40}, {6, 60}});
    // Stops the test here if a record is lost, since the lines below index both.
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history.records().at(0).changed.at(0).first.rowid, 40);
    EXPECT_EQ(history.records().at(0).changed.at(0).second.rowid, 40);
    EXPECT_EQ(history.records().at(0).added.at(0).rowid, 5);
    EXPECT_EQ(history.records().at(1).removed.at(0).rowid, 60);
}

} // namespace
