// SPDX-License-Identifier: GPL-3.0-or-later
// Which rows' values the cache keeps after a sequence of reads, holds and drops: pages of
// two rows, two pages at most, no file.
#include "store/rowcache.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

/// The ids of four pages of two rows, in grid order.
const QVector<qint64> order{10, 11, 20, 21, 30, 31, 40, 41};

struct Sequence {
    const char* name;
    /// Steps, separated by spaces: "pN" reads page N (puts its rows, then marks it used),
    /// "tN" marks page N used, "cID" makes ID the current record ("c" alone: none),
    /// "hID" holds ID ("h" alone: none), "gID" keeps ID as gone, "rID" removes ID,
    /// "d" drops all but the pinned rows, "x" clears everything.
    const char* steps;
    std::vector<qint64> kept;
    std::vector<qint64> gone;
};

void PrintTo(const Sequence& s, std::ostream* out) { *out << s.name; }

std::optional<qint64> idOf(const QString& step)
{
    return step.size() > 1 ? std::optional<qint64>(step.mid(1).toLongLong()) : std::nullopt;
}

class RowCacheSequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(RowCacheSequence, KeepsTheRowsItShould)
{
    store::RowCache cache(2, 2);
    std::optional<qint64> current;
    for (const QString& step : QString::fromLatin1(GetParam().steps).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int page = step.mid(1).toInt();
        switch (step.at(0).toLatin1()) {
        case 'p':
            for (int i = page * 2; i < page * 2 + 2; ++i)
                cache.put(order.at(i), {QVariant(order.at(i))});
            cache.touch(page, order, current);
            break;
        case 't':
            cache.touch(page, order, current);
            break;
        case 'c':
            current = idOf(step);
            break;
        case 'h':
            cache.hold(idOf(step));
            break;
        case 'g':
            cache.put(*idOf(step), {QVariant()}, true);
            break;
        case 'r':
            cache.remove(*idOf(step));
            break;
        case 'd':
            cache.drop(current);
            break;
        case 'x':
            cache.clear();
            break;
        default:
            FAIL() << "unknown step " << step.toStdString();
        }
    }
    std::vector<qint64> kept, gone;
    for (qint64 id : order) {
        if (cache.contains(id)) {
            kept.push_back(id);
            ASSERT_NE(cache.find(id), nullptr);
        } else {
            EXPECT_EQ(cache.find(id), nullptr) << id;
        }
        if (cache.gone(id))
            gone.push_back(id);
    }
    EXPECT_EQ(kept, GetParam().kept);
    EXPECT_EQ(gone, GetParam().gone);
    EXPECT_EQ(cache.size(), int(kept.size()));
}

INSTANTIATE_TEST_SUITE_P(
    RowCache, RowCacheSequence,
    ::testing::Values(
        Sequence{"TwoPagesFit", "p0 p1", {10, 11, 20, 21}, {}},
        Sequence{"ThirdPageDropsTheOldest", "p0 p1 p2", {20, 21, 30, 31}, {}},
        Sequence{"UseRenewsAPage", "p0 p1 t0 p2", {10, 11, 30, 31}, {}},
        Sequence{"NewestUsedAgainStaysNewest", "p0 p1 t1 t1 p2", {20, 21, 30, 31}, {}},
        Sequence{"PageUsedAgainAfterAnother", "p0 p1 t0 t1 t0 p2", {10, 11, 30, 31}, {}},
        Sequence{"HeldRowSurvivesItsPage", "p0 h10 p1 p2 p3", {10, 30, 31, 40, 41}, {}},
        Sequence{"HeldRowGoneOnceReleased", "p0 h10 p1 h p2", {20, 21, 30, 31}, {}},
        Sequence{"CurrentRecordSurvivesItsPage", "c11 p0 p1 p2", {11, 20, 21, 30, 31}, {}},
        Sequence{"CurrentRecordThatMovedOnIsNotPinned", "c11 p0 c20 p1 p2", {20, 21, 30, 31}, {}},
        Sequence{"DropKeepsOnlyThePinned", "p0 p1 h10 c21 d", {10, 21}, {}},
        Sequence{"DropForgetsTheUseOfPages", "p0 p1 d p2 p3 p0", {10, 11, 40, 41}, {}},
        Sequence{"RowReadAsGone", "p0 g10", {10, 11}, {10}},
        Sequence{"GoneRowReadAgain", "g10 p0", {10, 11}, {}},
        Sequence{"GoneRowDroppedWithItsPage", "p0 g10 p1 p2", {20, 21, 30, 31}, {}},
        Sequence{"GoneRowDroppedByDrop", "p0 g11 c10 d", {10}, {}},
        Sequence{"HeldGoneRowStaysGone", "p0 g10 h10 p1 p2", {10, 20, 21, 30, 31}, {10}},
        Sequence{"RemoveTakesEvenTheHeldRow", "p0 h10 r10", {11}, {}},
        Sequence{"ClearReleasesTheHeldRow", "h10 p0 x p0 p1 p2", {20, 21, 30, 31}, {}},
        Sequence{"PageBeyondTheRows", "p0 p1 t7 t6", {}, {}}),
    [](const ::testing::TestParamInfo<Sequence>& row) { return std::string(row.param.name); });

TEST(RowCache, KeepsTheValuesPutLast)
{
    store::RowCache cache(2, 2);
    cache.put(10, {QVariant(1), QVariant(QStringLiteral("a"))});
    cache.put(10, {QVariant(2), QVariant()});
    ASSERT_NE(cache.find(10), nullptr);
    EXPECT_EQ(*cache.find(10), (QVector<QVariant>{QVariant(2), QVariant()}));
}

} // namespace
