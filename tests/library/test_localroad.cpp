// The local and demonstration roads on real SQLite data files.
#include "library_fixture.h"
#include "tools/databuilder/builder.h"

#include <QFile>
#include <sys/stat.h>

using namespace korval::library;
using korval::library::testing::FixtureFile;
using korval::library::testing::LibraryTest;

namespace {

const char *const Premises =
    "|12!"                // 1: the last field is 12
    "|12 The Terrace!"    // 2: a field beginning with 12 and a blank
    "|12-14!"             // 3: a range
    "|112!"               // 4
    "|120!"               // 5
    "Acme Ltd|3!"         // 6: an organisation
    "|Flat 2|7!"          // 7
    "|Rose Cottage|!";    // 8: ends with an empty field
const char *const Common = "Hollin Road|Ferry Bank|Dunmere|Westmoor|ZZ98 7XY|ZZ987XY|England||8||51252|";

class LocalRoad : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        {
            FixtureFile full(DataFile(FullDataFile), FullSchemaSql);
            full.Address("PAF_FULLAddress", "ZZ987XY", QStringLiteral("{%1}%2").arg(QLatin1String(Premises), QLatin1String(Common)));
            full.Address("PAF_FULLAddress", "KV1 3NP", "no premise block|Dunmere|");
            QString many;
            for (int n = 1; n <= 150; ++n)
                many += QStringLiteral("|%1!").arg(n);
            full.Address("PAF_FULLAddress", "KV1 9MM", QStringLiteral("{%1}Long Street||Dunmere|Westmoor|KV1 9MM|KV19MM|England||150||1|").arg(many));
            full.Address("PAF_FULLAddress", "KV1 4TT", "{|\t5!}Tab Street||Dunmere|Westmoor|KV1 4TT|KV14TT|England||1||1|");
            full.Insert("version", {"id", "Text"}, {"2", "20261201"});
        }
        {
            FixtureFile street(DataFile(ThoroughfareDataFile), ThoroughfareSchemaSql);
            street.Address("PAF_StreetAddress", "ZZ987XY", "|Hollin Road|Ferry Bank|Dunmere|Westmoor|ZZ98 7XY|England|ZZ987XY|51252");
        }
        {
            FixtureFile pz(DataFile(PostZonDataFile), PostZonSchemaSql);
            const QStringList cols = {"PZ_Postcode", "PZ_IntroductionDate", "PZ_County", "PZ_Lat", "PZ_Long", "PZ_OSRef"};
            pz.Insert("PAF_PostZon", cols, {"KV1 2AB", "199801", "Westmoor", "53", "-1", "SK 10000 20000"}, {3, 4});
            pz.Insert("PAF_PostZon", cols, {"KV1 2AC", "199802", "Westmoor", "53.05", "-1", "SK 10000 25000"}, {3, 4});
            pz.Insert("PAF_PostZon", cols, {"KV9 9ZZ", "199803", "Norbury", "54", "-1", "SK 10000 90000"}, {3, 4});
            pz.Insert("PAF_PostZon", {"PZ_Postcode", "PZ_County"}, {"KV5 5NN", "Norbury"});  // no position
        }
        o.LMSetDataPath(DataFolder());
    }

    QStringList Lines()
    {
        QStringList lines;
        for (QString line = o.GetFullAddressLineForSelection(); !line.isEmpty(); line = o.GetFullAddressLineForSelection())
            lines << line;
        return lines;
    }
    TavolyPostCode o;
};

} // namespace

TEST_F(LocalRoad, HouseFiltersAndMarkers)
{
    struct Case {
        QString search;
        QString postcodeAfter;
        QStringList line1s;  // Address_Line1 of each listed premise, in order
    };
    const Case cases[] = {
        {"ZZ98 7XY", "ZZ98 7XY",
         {"12 Hollin Road", "12 The Terrace Hollin Road", "12-14 Hollin Road", "112 Hollin Road", "120 Hollin Road",
          "3 Hollin Road", "Flat 2", "Rose Cottage"}},
        {"ZZ98 7XY,12", "ZZ98 7XY", {"12 Hollin Road", "12 The Terrace Hollin Road", "12-14 Hollin Road"}},
        {"ZZ98 7XY, 12", "ZZ98 7XY", {"12 Hollin Road", "12 The Terrace Hollin Road", "12-14 Hollin Road"}},
        {"12,ZZ98 7XY", "ZZ98 7XY", {"12 Hollin Road", "12 The Terrace Hollin Road", "12-14 Hollin Road"}},
        {"12, ZZ98 7XY", "ZZ98 7XY", {"12 Hollin Road", "12 The Terrace Hollin Road", "12-14 Hollin Road"}},
        {"ZZ98 7XY,", "ZZ98 7XY", {"12-14 Hollin Road", "Rose Cottage"}},
        {"ZZ98 7XY,FLAT", "ZZ98 7XY", {"Flat 2"}},
        {"ZZ98 7XY,acme", "ZZ98 7XY", {"3 Hollin Road"}},
        {"ZZ98 7XY[", "ZZ98 7XY",
         {"12 Hollin Road", "12 The Terrace Hollin Road", "12-14 Hollin Road", "112 Hollin Road", "120 Hollin Road", "Flat 2",
          "Rose Cottage"}},
        {"ZZ98 7XY]", "ZZ98 7XY", {"3 Hollin Road"}},
        {"zz98 7xy,112", "zz98 7xy", {"112 Hollin Road"}},
        {"Q1 4EF,3", "3", {}},        // a one-letter area fails the test: 3 is taken as the postcode
        {"KV1 3NP", "KV1 3NP", {}},   // a row without a premise block
        {"KV7 7QQ", "KV7 7QQ", {}},   // not in the file
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.search));
        QString text = c.search;
        EXPECT_TRUE(o.GetFullAddressToList(text));
        EXPECT_EQ(text, c.postcodeAfter);
        EXPECT_EQ(o.RecordCount, c.line1s.size());
        const QStringList lines = Lines();
        ASSERT_EQ(lines.size(), c.line1s.size());
        QStringList fetched;
        for (int i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(o.GetFullAddressRecord(i)) << i;
            fetched << o.Address_Line1;
        }
        EXPECT_EQ(fetched, c.line1s);
    }
}

TEST_F(LocalRoad, ListLinesAndIdsCountEveryPremise)
{
    QString text = QStringLiteral("ZZ98 7XY,12");
    ASSERT_TRUE(o.GetFullAddressToList(text));
    const QStringList lines = Lines();
    EXPECT_EQ(lines.first(), "12 Hollin Road Ferry Bank Dunmere Westmoor ZZ98");
    // The ids number every premise, kept or skipped.
    QString id = QStringLiteral("ZZ98 7XY_3_F");
    ASSERT_TRUE(o.GetFullAddressRecordByAddressID(id));
    EXPECT_EQ(o.Address_Line1, "12-14 Hollin Road");
    text = QStringLiteral("ZZ98 7XY]");
    ASSERT_TRUE(o.GetFullAddressToList(text));
    EXPECT_EQ(o.GetFullAddressLineForSelection(), "Acme Ltd 3 Hollin Road Ferry Bank Dunmere Westmoor ZZ98");
    // A line loses the blanks at its ends, not other white space.
    text = QStringLiteral("KV1 4TT");
    ASSERT_TRUE(o.GetFullAddressToList(text));
    EXPECT_EQ(o.GetFullAddressLineForSelection(), "\t5 Tab Street Dunmere Westmoor KV1");
}

TEST_F(LocalRoad, RecordById)
{
    struct Case {
        QString id;
        bool found;
        QString org, line1, line2, line3, postcode;
    };
    const Case cases[] = {
        {"ZZ98 7XY_6_F", true, "Acme Ltd", "3 Hollin Road", "Ferry Bank", "", "ZZ98 7XY"},
        {"zz98 7xy_6_F", true, "Acme Ltd", "3 Hollin Road", "Ferry Bank", "", "ZZ98 7XY"},  // lower-case id
        {"ZZ987XY_8_F", true, "", "Rose Cottage", "Hollin Road", "Ferry Bank", "ZZ98 7XY"},
        {"ZZ98 7XY_9_F", false, "", "", "", "", ""},
        {"ZZ98 7XY_6_X", false, "", "", "", "", ""},
        {"KV7 7QQ_1_F", false, "", "", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.id));
        QString id = c.id;
        o.Address_Line1 = QStringLiteral("before");
        EXPECT_EQ(o.GetFullAddressRecordByAddressID(id), c.found);
        EXPECT_EQ(o.General_errormessage, "");
        if (!c.found) {
            EXPECT_EQ(o.Address_Line1, "before");
            continue;
        }
        EXPECT_EQ(o.Address_Organisation, c.org);
        EXPECT_EQ(o.Address_Line1, c.line1);
        EXPECT_EQ(o.Address_Line2, c.line2);
        EXPECT_EQ(o.Address_Line3, c.line3);
        EXPECT_EQ(o.Address_Town, "Dunmere");
        EXPECT_EQ(o.Address_Postcode, c.postcode);
        EXPECT_EQ(o.Address_Country, "England");
        EXPECT_EQ(o.Address_NoHouseHolds, "8");
        EXPECT_EQ(o.Address_Mailsort, "51252");
    }
}

TEST_F(LocalRoad, OneHundredAndOneLinesAllFetchable)
{
    QString text = QStringLiteral("KV1 9MM");
    ASSERT_TRUE(o.GetFullAddressToList(text));
    EXPECT_EQ(o.RecordCount, 150);
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 101);
    EXPECT_EQ(o.GetFullAddressLineForSelection(), "");
    EXPECT_TRUE(o.GetFullAddressRecord(100));  // the last line handed out
    EXPECT_EQ(o.Address_Line1, "101 Long Street");
    EXPECT_FALSE(o.GetFullAddressRecord(101));
    EXPECT_FALSE(o.GetFullAddressRecord(-1));
}

TEST_F(LocalRoad, IdsOfAnEarlierListCannotBeFetched)
{
    QString text = QStringLiteral("KV1 9MM");
    ASSERT_TRUE(o.GetFullAddressToList(text));
    ASSERT_EQ(Lines().size(), 101);
    text = QStringLiteral("ZZ98 7XY,12");
    ASSERT_TRUE(o.GetFullAddressToList(text));
    EXPECT_FALSE(o.GetFullAddressRecord(0));  // nothing handed out yet
    ASSERT_EQ(Lines().size(), 3);
    EXPECT_TRUE(o.GetFullAddressRecord(2));
    EXPECT_FALSE(o.GetFullAddressRecord(3));   // held an id of the first list before
    EXPECT_FALSE(o.GetFullAddressRecord(50));
}

TEST_F(LocalRoad, Demonstration)
{
    QString text = QStringLiteral("zz99");
    ASSERT_TRUE(o.GetFullAddressToList(text));
    EXPECT_EQ(o.RecordCount, 0);
    EXPECT_EQ(o.General_accountadminpage, AccountLoginPage());
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines.first(), "1 Hollin Road Ferry Bank Demo Data Dunmere");
    EXPECT_EQ(lines.last(), "19 Hollin Road Ferry Bank Demo Data Dunmere");
    // A pick of the same line twice works: the fetch takes apart a copy of the id.
    for (int pick = 0; pick < 2; ++pick) {
        EXPECT_TRUE(o.GetFullAddressRecord(0));
        EXPECT_EQ(o.Address_Organisation, "Demo Data Company");
        EXPECT_EQ(o.Address_Line1, "1 Hollin Rd");
    }
    EXPECT_TRUE(o.GetFullAddressRecord(13));
    EXPECT_EQ(o.Address_Line1, "19 Hollin Rd");
    EXPECT_EQ(o.Address_Id, "");

    QString id = QStringLiteral("ZZ99_abc_F");
    EXPECT_TRUE(o.GetFullAddressRecordByAddressID(id));
    EXPECT_EQ(o.Address_Line1, "abc Hollin Rd");
    EXPECT_EQ(id, "F");

    QString street = QStringLiteral("Zz99");
    EXPECT_TRUE(o.GetThoroughfareAddressRecord(street));
    EXPECT_EQ(o.Address_Line1, "Hollin Rd");
    EXPECT_EQ(o.Address_Line2, "Ferry bank");
    EXPECT_EQ(o.Address_Line3, "");
    EXPECT_EQ(o.Address_Mailsort, "51252");
    EXPECT_EQ(o.Address_Postcode, "ZZ99");
}

TEST_F(LocalRoad, DemonstrationListAfterAnotherListStartsAtZero)
{
    QString text = QStringLiteral("ZZ98 7XY");
    ASSERT_TRUE(o.GetFullAddressToList(text));
    ASSERT_EQ(Lines().size(), 8);
    text = QStringLiteral("ZZ99");
    ASSERT_TRUE(o.GetFullAddressToList(text));
    ASSERT_FALSE(o.GetFullAddressLineForSelection().isEmpty());
    ASSERT_TRUE(o.GetFullAddressRecord(0));
    EXPECT_EQ(o.Address_Line1, "1 Hollin Rd");
}

TEST_F(LocalRoad, StreetRecord)
{
    QString pc = QStringLiteral("ZZ98 7XY");
    ASSERT_TRUE(o.GetThoroughfareAddressRecord(pc));
    EXPECT_EQ(o.Address_Organisation, "");
    EXPECT_EQ(o.Address_Line1, "Hollin Road");  // the empty first field closes up
    EXPECT_EQ(o.Address_Line2, "Ferry Bank");
    EXPECT_EQ(o.Address_Town, "Dunmere");
    EXPECT_EQ(o.Address_Postcode, "ZZ98 7XY");
    EXPECT_EQ(o.Address_Mailsort, "51252");

    pc = QStringLiteral("KV7 7QQ");
    o.Address_Line1 = QStringLiteral("kept");
    EXPECT_FALSE(o.GetThoroughfareAddressRecord(pc));
    EXPECT_EQ(o.General_errormessage, "");
    EXPECT_EQ(o.Address_Line1, "kept");

    for (const QString &bad : {QStringLiteral("ZZ9"), QStringLiteral("ZZ98 7XYZ")}) {
        pc = bad;
        EXPECT_FALSE(o.GetThoroughfareAddressRecord(pc));
        EXPECT_EQ(o.General_errormessage, "Please specify Postcode");
    }
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(LocalRoad, MissingOrDamagedDataFiles)
{
    ASSERT_TRUE(QFile::remove(DataFile(FullDataFile)));
    QString text = QStringLiteral("ZZ98 7XY");
    EXPECT_FALSE(o.GetFullAddressToList(text));
    const QString message = QStringLiteral("Data file does not exist ") + DataFile(FullDataFile);
    EXPECT_EQ(o.General_errormessage, message);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].prompt, message);
    EXPECT_EQ(boxes[0].buttons, 16);
    EXPECT_EQ(boxes[0].title, "Tavoly Postcode Lookup");
    // The street lookup does not need the full file; the missing-file box comes before the length check.
    text = QStringLiteral("ZZ98 7XY");
    EXPECT_TRUE(o.GetThoroughfareAddressRecord(text));
    ASSERT_TRUE(QFile::remove(DataFile(ThoroughfareDataFile)));
    text = QStringLiteral("ZZ9");
    EXPECT_FALSE(o.GetThoroughfareAddressRecord(text));
    EXPECT_TRUE(o.General_errormessage.startsWith("Data file does not exist "));
    // An empty file counts as missing; a damaged one fails with an error text naming it.
    QFile empty(DataFile(FullDataFile));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_FALSE(o.CheckDataFile(false, FullDataFile));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.write("this is not a database file at all, just some bytes");
    empty.close();
    boxes.clear();
    EXPECT_TRUE(o.CheckDataFile(true, FullDataFile));
    text = QStringLiteral("ZZ98 7XY");
    EXPECT_FALSE(o.GetFullAddressToList(text));
    EXPECT_EQ(o.General_errormessage, "The data file could not be read: " + DataFile(FullDataFile) + " (file is not a database)");
    QString id = QStringLiteral("ZZ98 7XY_1_F");
    EXPECT_FALSE(o.GetFullAddressRecordByAddressID(id));
    EXPECT_TRUE(o.General_errormessage.startsWith("The data file could not be read: " + DataFile(FullDataFile)));
    for (const QString &file : {ThoroughfareDataFile, PostZonDataFile}) {
        SCOPED_TRACE(qPrintable(file));
        QFile::remove(DataFile(file));
        QFile::copy(DataFile(FullDataFile), DataFile(file));
        text = QStringLiteral("ZZ98 7XY");
        EXPECT_FALSE(file == ThoroughfareDataFile ? o.GetThoroughfareAddressRecord(text) : o.GetPostZonAddressRecord(text));
        EXPECT_TRUE(o.General_errormessage.startsWith("The data file could not be read: " + DataFile(file)))
            << qPrintable(o.General_errormessage);
    }
    text = QStringLiteral("-1|53");
    EXPECT_FALSE(o.GetPostZonAddressRecord(text));
    EXPECT_TRUE(o.General_errormessage.startsWith("The data file could not be read: " + DataFile(PostZonDataFile)));
    EXPECT_TRUE(boxes.isEmpty());
    // The web road checks nothing.
    o.LMSetDataPath(QString());
    EXPECT_TRUE(o.CheckDataFile(true, FullDataFile));
}

TEST_F(LocalRoad, PostZonByPostcodeReferenceAndPosition)
{
    struct Case {
        QString query;
        bool found;
        QString postcode;    // Address_Postcode afterwards
        QString argument;    // the caller's text afterwards
    };
    const Case cases[] = {
        {"KV1 2AB", true, "KV1 2AB", "KV1 2AB"},
        {"kv1 2ac", true, "KV1 2AC", "kv1 2ac"},
        {"SK 10000 90000", true, "KV9 9ZZ", "SK 10000 90000"},
        {"sk 10000 90000", true, "KV9 9ZZ", "sk 10000 90000"},
        {"-1.0|53.01", true, "KV1 2AB", "KV1 2AB"},
        {"-1.001|53.04|", true, "KV1 2AC", "KV1 2AC"},
        {"-1.0|53.2", false, "", ""},          // nothing within the box
        {"-1.0|north", false, "", "-1.0|north"},
        {"KV7 7QQ", false, "", "KV7 7QQ"},
        {"KV1", false, "", "KV1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.query));
        QString text = c.query;
        o.Address_Postcode = QStringLiteral("before");
        EXPECT_EQ(o.GetPostZonAddressRecord(text), c.found);
        EXPECT_EQ(text, c.argument);
        if (c.found) {
            EXPECT_EQ(o.Address_Postcode, c.postcode);
            EXPECT_EQ(o.Address_Line1, "");
            EXPECT_EQ(o.PostZon_DistanceToHomePostcode, "0");  // no home postcode
            EXPECT_EQ(o.General_errormessage, "");
        } else {
            EXPECT_EQ(o.Address_Postcode, "before");
            EXPECT_EQ(o.General_errormessage, c.query == "KV1" ? "Please specify Postcode" : "");
        }
    }
    QString text = QStringLiteral("KV1 2AB");
    ASSERT_TRUE(o.GetPostZonAddressRecord(text));
    EXPECT_EQ(o.PostZon_IntroductionDate, "199801");
    EXPECT_EQ(o.PostZon_County, "Westmoor");
    EXPECT_EQ(o.PostZon_Latitude_wgs84, "53");
    EXPECT_EQ(o.PostZon_Longitude_wgs84, "-1");
    EXPECT_EQ(o.PostZon_OSreference, "SK 10000 20000");
    EXPECT_EQ(o.PostZon_Ward, "");
}

TEST_F(LocalRoad, DistanceToTheHomePostcode)
{
    o.SetHomePostCode(QStringLiteral("kv9 9zz"));
    QString text = QStringLiteral("KV1 2AB");
    ASSERT_TRUE(o.GetPostZonAddressRecord(text));
    EXPECT_EQ(o.PostZon_DistanceToHomePostcode, "111");  // one degree of latitude
    // A home postcode missing from the file has no position: no distance (not one from 0N 0E).
    o.SetHomePostCode(QStringLiteral("XX1 1XX"));
    ASSERT_TRUE(o.GetPostZonAddressRecord(text));
    EXPECT_EQ(o.PostZon_DistanceToHomePostcode, "0");
    // Nor does a postcode of the file that has no position, at either end.
    o.SetHomePostCode(QStringLiteral("KV5 5NN"));
    ASSERT_TRUE(o.GetPostZonAddressRecord(text));
    EXPECT_EQ(o.PostZon_DistanceToHomePostcode, "0");
    o.SetHomePostCode(QStringLiteral("KV1 2AB"));
    text = QStringLiteral("KV5 5NN");
    ASSERT_TRUE(o.GetPostZonAddressRecord(text));
    EXPECT_EQ(o.PostZon_County, "Norbury");
    EXPECT_EQ(o.PostZon_Latitude_wgs84, "");
    EXPECT_EQ(o.PostZon_DistanceToHomePostcode, "0");
}

TEST_F(LocalRoad, NearestPostcodeBoxSearch)
{
    QString failure;
    EXPECT_EQ(o.GetPostZonAddressLongLat(-1.0, 53.024, "", &failure), "KV1 2AB");
    EXPECT_EQ(o.GetPostZonAddressLongLat(-1.0, 53.026, "", &failure), "KV1 2AC");
    EXPECT_EQ(o.GetPostZonAddressLongLat(-1.092, 53.0, "", &failure), "");  // just outside in longitude
    EXPECT_EQ(o.GetPostZonAddressLongLat(-1.09, 53.0, "", &failure), "KV1 2AB");
    EXPECT_TRUE(failure.isEmpty());
    TavolyPostCode web;
    EXPECT_EQ(web.GetPostZonAddressLongLat(-1.0, 53.0, "", &failure), "");
    EXPECT_FALSE(failure.isEmpty());
}

TEST_F(LocalRoad, SampleDataBuiltByTheBuilder)
{
    TavolyPostCode s;
    s.LMSetDataPath(QStringLiteral(KORVAL_SAMPLE_DATA_DIR));
    QString text = QStringLiteral("KV1 2AB, 12");
    ASSERT_TRUE(s.GetFullAddressToList(text));
    EXPECT_EQ(text, "KV1 2AB");
    ASSERT_EQ(s.GetFullAddressLineForSelection(), "12 Hollin Road Ferry Bank Dunmere Westmoor KV1 2AB");
    EXPECT_EQ(s.GetFullAddressLineForSelection(), "");
    ASSERT_TRUE(s.GetFullAddressRecord(0));
    EXPECT_EQ(s.Address_Line1, "12 Hollin Road");
    EXPECT_EQ(s.Address_Line2, "Ferry Bank");
    EXPECT_EQ(s.Address_Town, "Dunmere");
    EXPECT_EQ(s.Address_County, "Westmoor");
    EXPECT_EQ(s.Address_Postcode, "KV1 2AB");
    EXPECT_EQ(s.Address_Country, "England");
    text = QStringLiteral("KV12 3CD");
    ASSERT_TRUE(s.GetThoroughfareAddressRecord(text));
    EXPECT_EQ(s.Address_Line1, "Mill Lane");
    EXPECT_EQ(s.Address_Town, "Harrowfield");
    text = QStringLiteral("Q1 4EF");
    s.SetHomePostCode(QStringLiteral("KV12 3CD"));
    ASSERT_TRUE(s.GetPostZonAddressRecord(text));
    EXPECT_EQ(s.PostZon_DistanceToHomePostcode, "1");
    EXPECT_EQ(s.Address_Postcode, "Q1  4EF");
}

TEST_F(LocalRoad, BuilderRefusesBadInputAndKeepsFilesWhole)
{
    const QString csv = TempPath("bad.csv");
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("postcode,number,street\nKV1 2AB,1,\"Quoted, Street\"\nNOT A POSTCODE AT ALL,2,x\n");
    f.close();
    korval::databuilder::BuildOptions options{csv, QString(), TempPath("out"), "20261201"};
    auto result = korval::databuilder::BuildDataFiles(options);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, csv + ", line 3: not a postcode: \"NOT A POSTCODE AT ALL\"");
    EXPECT_FALSE(QFile::exists(TempPath("out/PAF_FULL.dat")));
    options.date = "2026-12-01";
    EXPECT_FALSE(korval::databuilder::BuildDataFiles(options).ok);

    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("street,postcode,number\r\n\"Quoted, \"\"Street\"\"\",kv12ab,7\r\n");
    f.close();
    options.date = "20261201";
    result = korval::databuilder::BuildDataFiles(options);
    ASSERT_TRUE(result.ok) << qPrintable(result.error);
    EXPECT_EQ(result.addressRows, 1);
    TavolyPostCode s;
    s.LMSetDataPath(TempPath("out"));
    QString text = QStringLiteral("KV1 2AB");
    ASSERT_TRUE(s.GetFullAddressToList(text));
    EXPECT_FALSE(s.GetFullAddressLineForSelection().isEmpty());
    ASSERT_TRUE(s.GetFullAddressRecord(0));
    EXPECT_EQ(s.Address_Line1, "7 Quoted, \"Street\"");
    EXPECT_EQ(korval::databuilder::PostcodeKey("kv12 3ab"), "KV123AB");
    EXPECT_EQ(korval::databuilder::PostcodeKey("K1 2AB"), "K1  2AB");
    EXPECT_EQ(korval::databuilder::PostcodeKey("K1"), "");
}

TEST_F(LocalRoad, AFifoUnderADataFileNameIsRefusedAtOnce)
{
    // A FIFO (or a link to one) would block any reader that opened it; no member opens it.
    for (const QString &file : {PostZonDataFile, FullDataFile, ThoroughfareDataFile}) {
        ASSERT_TRUE(QFile::remove(DataFile(file)));
        ASSERT_EQ(mkfifo(QFile::encodeName(DataFile(file + ".fifo")).constData(), 0600), 0);
        ASSERT_TRUE(QFile::link(DataFile(file + ".fifo"), DataFile(file)));
    }
    QString failure;
    EXPECT_EQ(o.GetPostZonAddressLongLat(-1.0, 53.0, QString(), &failure), "");
    EXPECT_TRUE(failure.startsWith("The data file could not be read: " + DataFile(PostZonDataFile) + " (not a regular file)"))
        << qPrintable(failure);
    QString text = QStringLiteral("-1|53");
    EXPECT_FALSE(o.GetPostZonAddressRecord(text));
    text = QStringLiteral("ZZ98 7XY");
    EXPECT_FALSE(o.GetFullAddressToList(text));
    EXPECT_FALSE(o.GetThoroughfareAddressRecord(text));
    QString id = QStringLiteral("ZZ98 7XY_1_F");
    EXPECT_FALSE(o.GetFullAddressRecordByAddressID(id));
    EXPECT_EQ(o.LMGetLastUpdateDate("Z"), "");
}
