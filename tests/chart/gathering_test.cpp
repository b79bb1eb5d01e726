// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/exporterror.h"
#include "chart/stations.h"
#include "fakerecordset.h"

#include <gtest/gtest.h>

using chart::ExportError;
using chart::gatherStations;

namespace {

// Feeds in-memory station sets to gatherStations and checks what it copies, what it computes and
// where it leaves the cursor. Walk covers sets that can be read: slots count from 1, specific
// discharge is flow × 1000 / area, and a null stays null. WalkFailure covers sets that must stop
// with an ExportError, compared by its full text. Two single tests then check the value types
// delivered and the cursor position after a refusal.
const QVariant Null;

struct WalkCase {
    const char* name;
    std::vector<QVariantMap> records;
    int startAt;                    // position of the data source at the click
    std::vector<QVariant> specific; // expected specific discharge of slots 1..n
};

// Cases print as their names, so test names stay the same from run to run.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class Walk : public testing::TestWithParam<WalkCase> {};

TEST_P(Walk, ReadsEveryStationFromTheFirstAndEndsPastTheLast)
{
    const WalkCase& c = GetParam();
    FakeRecordset Data1(c.records);
    // The fake opens on record 0, or at -1 when empty. Moving it first shows that the result does
    // not depend on where the user left the data source.
    Data1.moveTo(c.startAt);

    const chart::StationData data = gatherStations(Data1);

    ASSERT_EQ(data.count, int(c.records.size()));
    EXPECT_TRUE(Data1.eof());
    // The fake throws on moveFirst when it holds no records, so an empty set must be recognised
    // before rewinding. A set with records is rewound exactly once.
    EXPECT_EQ(Data1.moveFirstCalls, c.records.empty() ? 0 : 1);
    // Slot 0 is never filled: station k sits in slot k, which is why the loop below reads
    // records[k - 1].
    EXPECT_FALSE(data.area[0].isValid());
    for (int k = 1; k <= data.count; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(data.area[k], c.records[k - 1].value("area"));
        EXPECT_EQ(data.flow[k], c.records[k - 1].value("vazao"));
        const QVariant& expected = c.specific[k - 1];
        // A null QVariant converts to 0.0, so comparing numbers alone would let a computed zero
        // pass for a missing value.
        if (expected.isNull())
            EXPECT_TRUE(data.specific[k].isNull());
        else
            EXPECT_DOUBLE_EQ(data.specific[k].toDouble(), expected.toDouble());
    }
    // The arrays have room for 100 stations, and the slots after the last one read must stay
    // invalid.
    for (int k = data.count + 1; k <= 100; ++k)
        EXPECT_FALSE(data.area[k].isValid()) << k;
}

// Turns the flows of powerStations back into specific discharge, multiplying by 1000 before
// dividing by the area, as in the MultipliesBeforeDividing row.
std::vector<QVariant> powerSpecific(int count)
{
    std::vector<QVariant> q;
    for (const QVariantMap& r : powerStations(count))
        q.push_back(r.value("vazao").toDouble() * 1000.0 / r.value("area").toDouble());
    return q;
}

// In ThreeStations, 50 × 1000 / 1000 = 50, 2 × 1000 / 250 = 8 and 3 × 1000 / 80 = 37.5. A null on
// either side gives a null result, even when the area is zero, and the walk continues to the next
// record.
INSTANTIATE_TEST_SUITE_P(
    Gathering, Walk,
    testing::Values(
        WalkCase{"EmptySet", {}, -1, {}},
        WalkCase{"ThreeStations",
                 {station(1000.0, 50.0), station(250.0, 2.0), station(80, 3)},
                 0,
                 {50.0, 8.0, 37.5}},
        WalkCase{"StartedOnTheThirdRecord",
                 {station(1000.0, 50.0), station(250.0, 2.0), station(10.0, 1.0), station(20.0, 1.0)},
                 2,
                 {50.0, 8.0, 100.0, 50.0}},
        WalkCase{"StartedPastTheLastRecord", {station(1000.0, 50.0), station(250.0, 2.0)}, 2, {50.0, 8.0}},
        WalkCase{"NullsGiveNullAndTheWalkGoesOn",
                 {station(Null, 5.0), station(100.0, Null), station(0.0, Null), station(Null, Null),
                  station(3.0, 0.3)},
                 0,
                 {Null, Null, Null, Null, 100.0}},
        WalkCase{"MultipliesBeforeDividing", {station(3.0, 0.1)}, 0, {0.1 * 1000.0 / 3.0}},
        WalkCase{"ExactlyOneHundred", powerStations(100), 0, powerSpecific(100)}),
    [](const testing::TestParamInfo<WalkCase>& param) { return std::string(param.param.name); });

struct FailureCase {
    const char* name;
    std::vector<QVariantMap> records;
    const char* message;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class WalkFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(WalkFailure, StopsWithAMessageNamingTheStation)
{
    const FailureCase& c = GetParam();
    FakeRecordset Data1(c.records);
    try {
        gatherStations(Data1);
        // Reached only if gathering accepted the set; without it, a missing error would let the
        // test pass.
        FAIL() << "no error";
    } catch (const ExportError& e) {
        EXPECT_EQ(e.message().toStdString(), c.message);
    }
}

// Takes the records by value and returns them with one more, so that a table row can build its set
// in a single expression.
std::vector<QVariantMap> withExtra(std::vector<QVariantMap> records, const QVariantMap& extra)
{
    records.push_back(extra);
    return records;
}

// Removes the key instead of setting it to null: a null flow is a valid empty field, while a
// missing key makes the fake's field() throw.
QVariantMap withoutFlow()
{
    QVariantMap r = station(10.0, 1.0);
    r.remove("vazao");
    return r;
}

// In the overflow row, 1e10 × 1000 / 1e-300 would be 1e313, beyond the largest double of about
// 1.8e308. A zero area is an error once there is a flow, even a flow of 0. Text in the flow is
// reported although the area beside it is null. The name in brackets is left out when the station
// has none.
INSTANTIATE_TEST_SUITE_P(
    Gathering, WalkFailure,
    testing::Values(
        FailureCase{"OneHundredAndOneStations",
                    withExtra(powerStations(100), station(10.0, 1.0, "Ponte Alta")),
                    "O conjunto tem mais de 100 postos e o gráfico aceita no máximo 100: o posto 101 (Ponte Alta) já não "
                    "cabe. Nada foi exportado."},
        FailureCase{"SpecificDischargePastTheLargestNumber",
                    {station(1e-300, 1e10, "Ponte Alta")},
                    "Posto 1 (Ponte Alta): a vazão específica (10000000000 × 1000 / 1e-300) passa do maior número que se pode "
                    "guardar."},
        FailureCase{"ZeroAreaUnderAFlow",
                    {station(10.0, 1.0), station(0.0, 2.5, "Ponte Alta")},
                    "Posto 2 (Ponte Alta): a área de drenagem é zero, e não se calcula a vazão específica."},
        FailureCase{"ZeroAreaUnderAZeroFlow", {station(0, 0)},
                    "Posto 1: a área de drenagem é zero, e não se calcula a vazão específica."},
        FailureCase{"TextArea", {station(10.0, 1.0), station("dez", 2.0, "Foz")},
                    "Posto 2 (Foz): a área de drenagem não é um número (\"dez\")."},
        FailureCase{"TextFlowBesideANullArea", {station(Null, "muita")}, "Posto 1: a vazão não é um número (\"muita\")."},
        // The second part is the fake data source's own text.
        FailureCase{"DataSourceError", {withoutFlow()}, "Erro do banco de dados ao ler o posto 1: Campo desconhecido: vazao"}),
    [](const testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.name); });

// The area goes in as an int and must come out as one, while the computed value is a double: 50 ×
// 1000 / 1000 = 50.
TEST(Gathering, KeepsTheFieldValuesAsTheDataSourceDeliversThem)
{
    FakeRecordset Data1({station(1000, 50)});
    const chart::StationData data = gatherStations(Data1);
    EXPECT_EQ(data.area[1].metaType().id(), QMetaType::Int);
    EXPECT_EQ(data.specific[1].metaType().id(), QMetaType::Double);
    EXPECT_EQ(data.specific[1].toDouble(), 50.0);
}

// Positions count from 0, so 100 is the 101st record. The cursor must still stand there after the
// error, not one further on.
TEST(Gathering, StopsAtTheHundredAndFirstStationWithoutMovingOn)
{
    FakeRecordset Data1(powerStations(101));
    EXPECT_THROW(gatherStations(Data1), ExportError);
    EXPECT_EQ(Data1.position(), 100);
}

} // namespace
