// Distances and the nearest-points list on a real PostZon file.
#include "common/text.h"
#include "library/distance.h"
#include "library/members.h"
#include "library_fixture.h"

#include <cmath>

using namespace korval::library;
using korval::LeadingNumber;
using korval::library::testing::FixtureFile;
using korval::library::testing::LibraryTest;

namespace {

class Nearest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        {
            FixtureFile pz(DataFile(PostZonDataFile), PostZonSchemaSql);
            const QStringList cols = {"PZ_Postcode", "PZ_Lat", "PZ_Long"};
            pz.Insert("PAF_PostZon", cols, {"KV1 2AB", "52", "0"}, {1, 2});
            pz.Insert("PAF_PostZon", cols, {"KV9 9ZZ", "54", "-1"}, {1, 2});
            pz.Insert("PAF_PostZon", {"PZ_Postcode", "PZ_County"}, {"KV5 5NN", "Norbury"});  // no position
        }
        o.LMSetDataPath(DataFolder());
    }
    bool Start(const QString &postcode, double km)
    {
        QString target = postcode;
        double longitude = -99, latitude = -99, difference = -99;
        return o.Nearest_StartList(target, km, longitude, latitude, difference);
    }
    struct Record {
        bool ok = false;
        double distance = -1, longitude = -1, latitude = -1;
        QString d1 = "x", d2 = "x", d3 = "x";
    };
    Record Get(int x)
    {
        Record r;
        r.ok = o.Nearest_GetRecord(x, r.distance, r.longitude, r.latitude, r.d1, r.d2, r.d3);
        return r;
    }
    TavolyPostCode o;
};

// One degree of latitude along a meridian, in kilometres.
const double DegreeKm = 60 * 1.1515 * 1.609344;

} // namespace

TEST(Distance, UnitsAndIdenticalPoints)
{
    EXPECT_EQ(TavolyPostCode::GetDistance(53.12315, -1.282382, 53.12315, -1.282382), 0.0);
    EXPECT_NEAR(TavolyPostCode::GetDistance(52, 0, 53, 0), DegreeKm, 1e-6);
    EXPECT_NEAR(DegreeKm, 111.19, 0.01);
    EXPECT_NEAR(zDistance::distance(52, 0, 53, 0, "n"), 60 * 1.1515 * 0.8684, 1e-6);
    EXPECT_NEAR(zDistance::distance(52, 0, 53, 0, "M"), 60 * 1.1515, 1e-6);
    EXPECT_DOUBLE_EQ(zDistance::acos(1.0000000002), 0.0);
    EXPECT_DOUBLE_EQ(zDistance::acos(-1.0000000002), 3.14159265358979);
}

TEST(Distance, SortAndLeadingNumbers)
{
    QStringList list = {"b", "", "B", "a", "00010.00|x", "00002.50|y", "a"};
    QuickSortStrings(list, 0, int(list.size()) - 1);
    EXPECT_EQ(list, QStringList({"", "00002.50|y", "00010.00|x", "B", "a", "a", "b"}));
    QStringList part = {"z", "c", "b", "a"};
    QuickSortStrings(part, 1, 2);
    EXPECT_EQ(part, QStringList({"z", "b", "c", "a"}));
    // Many equal entries sort without trouble.
    QStringList same(200000, QStringLiteral("00001.00|same"));
    QuickSortStrings(same, 0, int(same.size()) - 1);
    EXPECT_EQ(same.first(), "00001.00|same");

    struct Case {
        const char *text;
        double value;
    };
    for (const Case &c : {Case{"00123.46", 123.46}, Case{"-1.5abc", -1.5}, Case{"", 0}, Case{"x1", 0}, Case{"2.5.6", 2.5},
                          Case{"+7", 7}, Case{"-", 0}}) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(LeadingNumber(QString::fromLatin1(c.text)), c.value);
    }
}

TEST_F(Nearest, StartReturnsTheTargetAndTheRadiusInDegrees)
{
    QString target = QStringLiteral("kv1 2ab");
    double longitude = 9, latitude = 9, difference = 9;
    ASSERT_TRUE(o.Nearest_StartList(target, 100, longitude, latitude, difference));
    EXPECT_DOUBLE_EQ(longitude, 0);
    EXPECT_DOUBLE_EQ(latitude, 52);
    EXPECT_DOUBLE_EQ(difference, 100 * 0.0091);
    EXPECT_EQ(o.Nearest_GetNumberOfRecordsReturned(), 0);
    EXPECT_EQ(o.NearestCapacity(), 1000);
}

TEST_F(Nearest, PointsWithinTheRadiusNearestFirst)
{
    ASSERT_TRUE(Start("KV1 2AB", DegreeKm));
    // 123.456 km north of the target, exactly on the radius, just beyond it, and at the target.
    const double north = 123.456 / DegreeKm;
    EXPECT_TRUE(o.Nearest_AddToList(0, 52 + north * 0.5, "half", "b", "c"));
    EXPECT_TRUE(o.Nearest_AddToList(0, 53, "edge", "", ""));
    EXPECT_FALSE(o.Nearest_AddToList(0, 53 + 0.01 / DegreeKm, "beyond", "", ""));
    EXPECT_TRUE(o.Nearest_AddToList(0, 52, "here", "2", "3"));
    EXPECT_TRUE(o.Nearest_AddToList(-0.25, 52.1, "west", "", ""));
    ASSERT_EQ(o.Nearest_GetNumberOfRecordsReturned(), 4);

    const Record here = Get(1);
    ASSERT_TRUE(here.ok);
    EXPECT_EQ(here.distance, 0);
    EXPECT_EQ(here.d1, "here");
    EXPECT_EQ(here.d2, "2");
    EXPECT_EQ(here.d3, "3");
    EXPECT_EQ(here.latitude, 52);
    EXPECT_EQ(here.longitude, 0);
    EXPECT_EQ(Get(2).d1, "west");
    const Record half = Get(3);
    EXPECT_EQ(half.d1, "half");
    EXPECT_DOUBLE_EQ(half.distance, 61.73);  // rounded to two places in the entry
    EXPECT_NEAR(half.latitude, 52 + north * 0.5, 1e-9);
    EXPECT_EQ(Get(4).d1, "edge");
    EXPECT_NEAR(Get(4).distance, 111.19, 1e-9);

    // Position 0 is the empty slot; one above the count is refused and leaves the outputs.
    const Record empty = Get(0);
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.distance, 0);
    EXPECT_EQ(empty.d1, "");
    EXPECT_EQ(empty.latitude, 0);
    EXPECT_TRUE(Get(-3).ok);
    const Record over = Get(5);
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.distance, -1);
    EXPECT_EQ(over.d1, "x");
}

TEST_F(Nearest, EntryTextBeginsWithTheZeroPaddedDistance)
{
    ASSERT_TRUE(Start("KV1 2AB", 1000));
    o.Nearest_AddToList(0, 52 + 999.996 / DegreeKm, "far", "", "");
    o.Nearest_AddToList(0, 52 + 123.456 / DegreeKm, "a", "b", "c");
    // The distance leads the entry as 00123.46, which sorts before 01000.00.
    ASSERT_EQ(o.Nearest_GetNumberOfRecordsReturned(), 2);
    EXPECT_EQ(Get(1).d1, "a");
    EXPECT_DOUBLE_EQ(Get(1).distance, 123.46);
    EXPECT_EQ(Get(2).d1, "far");
    EXPECT_DOUBLE_EQ(Get(2).distance, 1000.0);
    // A point added after the count is stored at position count, over the farthest entry.
    o.Nearest_AddToList(0, 52, "late", "", "");
    ASSERT_EQ(o.Nearest_GetNumberOfRecordsReturned(), 3);
    EXPECT_EQ(Get(1).d1, "");
    EXPECT_EQ(Get(2).d1, "late");
    EXPECT_EQ(Get(3).d1, "a");
}

TEST_F(Nearest, TheListGrowsByAThousand)
{
    ASSERT_TRUE(Start("KV1 2AB", 500));
    for (int i = 0; i < 1001; ++i)
        ASSERT_TRUE(o.Nearest_AddToList(0, 52 + (1000 - i) * 0.001, QString::number(i), "", ""));
    EXPECT_EQ(o.NearestCapacity(), 2000);
    ASSERT_EQ(o.Nearest_GetNumberOfRecordsReturned(), 1001);
    double previous = -1;
    for (int x = 1; x <= 1001; ++x) {
        const Record r = Get(x);
        ASSERT_TRUE(r.ok) << x;
        EXPECT_GE(r.distance, previous) << x;
        previous = r.distance;
    }
    EXPECT_EQ(Get(1).d1, "1000");
    EXPECT_EQ(Get(1001).d1, "0");
    EXPECT_FALSE(Get(1002).ok);
}

TEST_F(Nearest, ATargetNotFoundKeepsThePreviousList)
{
    ASSERT_TRUE(Start("KV1 2AB", 10));
    o.Nearest_AddToList(0, 52, "kept", "", "");
    EXPECT_FALSE(Start("KV7 7QQ", 10));
    EXPECT_FALSE(Start("KV5 5NN", 10));  // known, but without a position
    ASSERT_EQ(o.Nearest_GetNumberOfRecordsReturned(), 1);
    EXPECT_EQ(Get(1).d1, "kept");
    // A new target starts afresh.
    ASSERT_TRUE(Start("KV9 9ZZ", 10));
    EXPECT_EQ(o.Nearest_GetNumberOfRecordsReturned(), 0);
}

TEST_F(Nearest, EndedOrNeverStartedListsTakeNoPoints)
{
    TavolyPostCode fresh;
    EXPECT_FALSE(fresh.Nearest_AddToList(0, 0, "a", "", ""));
    EXPECT_EQ(fresh.Nearest_GetNumberOfRecordsReturned(), 0);
    ASSERT_TRUE(Start("KV1 2AB", 10));
    o.Nearest_AddToList(0, 52, "a", "", "");
    o.Nearest_AddToList(0, 52.01, "b", "", "");
    o.Nearest_EndList();
    EXPECT_FALSE(o.Nearest_AddToList(0, 52, "c", "", ""));
    // The count stays until the next start; its positions read as empty entries.
    EXPECT_EQ(o.Nearest_GetNumberOfRecordsReturned(), 2);
    const Record r = Get(2);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.d1, "");
}

TEST_F(Nearest, ByMemberNameTheOutputsComeBack)
{
    QVariant result;
    QVariantList start{QStringLiteral("KV9 9ZZ"), 20.0, QVariant(), QVariant(), QVariant()};
    ASSERT_EQ(InvokeMember(o, "nearest_startlist", InvokeKind::Method, start, result).status, InvokeStatus::Ok);
    EXPECT_TRUE(result.toBool());
    EXPECT_DOUBLE_EQ(start[2].toDouble(), -1);
    EXPECT_DOUBLE_EQ(start[3].toDouble(), 54);
    EXPECT_DOUBLE_EQ(start[4].toDouble(), 20 * 0.0091);
    QVariantList add{-1.0, 54.05, "one", "two", "three"};
    ASSERT_EQ(InvokeMember(o, "Nearest_AddToList", InvokeKind::Method, add, result).status, InvokeStatus::Ok);
    QVariantList none;
    ASSERT_EQ(InvokeMember(o, "Nearest_GetNumberOfRecordsReturned", InvokeKind::Method, none, result).status, InvokeStatus::Ok);
    EXPECT_EQ(result.toInt(), 1);
    QVariantList get{1, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()};
    ASSERT_EQ(InvokeMember(o, "Nearest_GetRecord", InvokeKind::Method, get, result).status, InvokeStatus::Ok);
    EXPECT_TRUE(result.toBool());
    EXPECT_NEAR(get[1].toDouble(), 0.05 * DegreeKm, 0.005);
    EXPECT_DOUBLE_EQ(get[2].toDouble(), -1);
    EXPECT_DOUBLE_EQ(get[3].toDouble(), 54.05);
    EXPECT_EQ(get[4].toString(), "one");
    EXPECT_EQ(get[6].toString(), "three");
    ASSERT_EQ(InvokeMember(o, "Nearest_EndList", InvokeKind::Method, none, result).status, InvokeStatus::Ok);
}
