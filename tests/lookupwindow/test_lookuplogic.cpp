// The lookup window's rules without a window: demonstration data, the address list, the record
// reply, the street panel, the case switches, the answer line and the version rule.
#include "lookupwindow/lookuplogic.h"
#include "lookupwindow/programidentity.h"

#include <gtest/gtest.h>

using namespace korval::lookupwindow;

TEST(DemonstrationData, NineteenLinesInOrder)
{
    const QStringList lines = DemonstrationLines();
    ASSERT_EQ(lines.size(), 19);
    EXPECT_EQ(lines.at(0), "1 Hollin Rd Ferry Bank Dunmere Westmoor ZZ99 4IU");
    EXPECT_EQ(lines.at(8), "9 Hollin Rd Ferry Bank Dunmere Westmoor ZZ99 4IU");
    EXPECT_EQ(lines.at(9), "Line 1 Town ZZ99 4IU");
    EXPECT_EQ(lines.at(13), "Line 1 Line 2 Line 3 Town County ZZ99 4IU");
    EXPECT_EQ(lines.at(18), "Company Name Line 1 Line 2 Line 3 Town County Postcode");
    EXPECT_TRUE(IsDemonstrationSearch("zz99"));
    EXPECT_TRUE(IsDemonstrationSearch("Zz99 1AA"));
    EXPECT_FALSE(IsDemonstrationSearch(" ZZ99"));
    EXPECT_FALSE(IsDemonstrationSearch("ZZ9"));
}

TEST(DemonstrationData, Records)
{
    const AddressRecord street = DemonstrationRecord(3, DemonstrationLines().at(3));
    EXPECT_EQ(street, (AddressRecord{"", "4 Hollin Rd", "Ferry Bank", "", "Dunmere", "Westmoor", "ZZ99 4IU", "UK"}));
    const AddressRecord layout = DemonstrationRecord(15, "Company Name Line 1 Line 2 Town Postcode");
    EXPECT_EQ(layout, (AddressRecord{"CompanyName", "Line 1", "Line 2", "", "Town", "", "Postcode", "Country"}));
    const AddressRecord county = DemonstrationRecord(12, DemonstrationLines().at(12));
    EXPECT_EQ(county.County, "County");
    EXPECT_EQ(county.Company, "");
    const AddressRecord zip = ZipDemonstrationRecord(2, "USA");
    EXPECT_EQ(zip, (AddressRecord{"", "3 5th Avenue", "Ferry Bank", "", "Manhattan", "NY", "99999-9999", "USA"}));
}

TEST(AddressListReply, LinesIdsAndStreetLevel)
{
    const AddressList plain = ParseAddressList(
        "<maxresults>5</maxresults><record><id>A1</id><Line>  1 High St  </Line></record>junk"
        "<record><Line>early</Line><id>A2</id><Line>2 High St</Line></record>");
    EXPECT_EQ(plain.Lines, (QStringList{"1 High St", "2 High St"}));
    EXPECT_EQ(plain.RecordIds, (QStringList{"A1", "A2"}));
    EXPECT_FALSE(plain.StreetLevel);

    const AddressList street = ParseAddressList(
        "<record><id>S1</id><Line>High St|Ferry|||Town|AB1 2CD|UK</Line></record>"
        "<record><id>A9</id><Line>9 High St</Line><PZ_ward>W</PZ_ward></record>");
    EXPECT_TRUE(street.StreetLevel);
    EXPECT_EQ(street.StreetId, "S1");
    EXPECT_TRUE(street.Lines.isEmpty());
    EXPECT_EQ(street.PendingRecord, "<record><id>A9</id><Line>9 High St</Line><PZ_ward>W</PZ_ward></record>");
}

TEST(AddressListReply, EveryLineKeepsItsId)
{
    QString data;
    for (int i = 0; i < 2502; ++i)
        data += QString("<record><id>R%1</id><Line>%1 Long Rd</Line></record>").arg(i);
    const AddressList list = ParseAddressList(data);
    ASSERT_EQ(list.Lines.size(), 2502);
    ASSERT_EQ(list.RecordIds.size(), 2502);
    EXPECT_EQ(list.RecordIds.at(2501), "R2501");
}

TEST(RecordReply, ElementsInAnyOrderAndZipAttributes)
{
    const QString record = RecordText(
        "<Confirm>Yes</Confirm><record><town>Leeds</town><line1>1 A St</line1><organisation>Org</organisation>"
        "<county>West</county><postcode>LS1 1AA</postcode><country>England</country>"
        "<x city=\"Boston\" state=\"MA\" zip4=\"02110-1234\"/></record><record><line1>other</line1></record>");
    const AddressRecord uk = AddressFromRecord(record, false, "YES", "United Kingdom");
    EXPECT_EQ(uk, (AddressRecord{"Org", "1 A St", "", "", "Leeds", "West", "LS1 1AA", "England"}));
    const AddressRecord ukCountry = AddressFromRecord(record, false, "NO", "United Kingdom");
    EXPECT_EQ(ukCountry.Country, "United Kingdom");
    const AddressRecord us = AddressFromRecord(record, true, "YES", "United Kingdom");
    EXPECT_EQ(us.Town, "Boston");
    EXPECT_EQ(us.County, "MA");
    EXPECT_EQ(us.Postcode, "02110-1234");
    EXPECT_EQ(AttributeValue("a city=", "city"), "");
}

TEST(RecordRequest, KeysInOrderWithScrambledAccount)
{
    RecordRequest r;
    r.AdminServerURL = "http://127.0.0.1:1";
    r.COID = 42;
    r.CO_Password = "pw";
    r.UserName = "ann";
    r.DefinitionID = 7;
    r.GetGeoData = true;
    r.GeoHomePostcode = "AB1 2CD";
    r.AddressID = "id&1";
    const QString url = RecordRequestUrl(r);
    ASSERT_TRUE(url.startsWith("http://127.0.0.1:1/AppQueryGetRecord.aspx?co="));
    const QStringList keys = {"?co=", "&ps=", "&us=", "&ap=7", "&cu=UK", "&sv=2.0702", "&ho=AB1%20", "&ex=PZ", "&id=id%261"};
    int at = 0;
    for (const QString &key : keys) {
        const int found = url.indexOf(key, at);
        ASSERT_GE(found, at) << key.toStdString();
        at = found;
    }
    EXPECT_FALSE(url.contains("ann"));
    EXPECT_FALSE(url.contains("=42"));
}

struct StreetCase {
    const char *countryUS;
    const char *record;
    AddressRecord boxes;
    const char *addressText;
};

TEST(StreetPanel, FillsBoxesAndAddressText)
{
    const StreetCase cases[] = {
        {"NO", "High St|Ferry||Dunmere|Westmoor|AB1 2CD|England",
         {"", "High St", "Ferry", "", "Dunmere", "Westmoor", "AB1 2CD", "United Kingdom"},
         "Ferry\r\nDunmere\r\nWestmoor\r\nAB1 2CD\r\nUnited Kingdom\r\n"},
        {"YES", "High St|Ferry||Dunmere|Westmoor|AB1 2CD|England",
         {"", "High St", "Ferry", "", "Dunmere", "Westmoor", "AB1 2CD", "England"},
         "Ferry\r\nDunmere\r\nWestmoor\r\nAB1 2CD\r\nEngland\r\n"},
        {"NO", "High St|Ferry|Town", {"", "High St", "Ferry", "Town", "", "", "", "United Kingdom"}, "Ferry\r\nTown\r\n"},
    };
    for (const StreetCase &c : cases) {
        const StreetPanelFill fill = FillStreetPanel(c.record, c.countryUS, "United Kingdom");
        EXPECT_EQ(fill.Boxes, c.boxes) << c.record;
        EXPECT_EQ(fill.AddressText, c.addressText) << c.record;
        EXPECT_EQ(fill.Street, "High St");
    }
}

TEST(StreetPanel, ComposesLines)
{
    struct Case {
        const char *building, *number, *street;
        AddressRecord expected;
    } cases[] = {
        {"Rose House", "12", "High St", {"", "Rose House", "12 High St", "Ferry", "", "", "", ""}},
        {"", "12", "High St", {"", "12 High St", "Ferry", "Old 3", "", "", "", ""}},
        {"Rose House", "", " ", {"", "Rose House", "Ferry", "Old 3", "", "", "", ""}},
        {"  ", "", "", {"", "  ", "Ferry", "Old 3", "", "", "", ""}},
        {"", " ", "", {"", "High St", "Ferry", "Old 3", "", "", "", ""}},
    };
    for (const Case &c : cases) {
        AddressRecord r{"", "High St", "Ferry", "Old 3", "", "", "", ""};
        ComposeStreetLines(c.building, c.number, c.street, r);
        EXPECT_EQ(r, c.expected) << c.building << "/" << c.number << "/" << c.street;
    }
}

TEST(SwitchCase, LinesOnlyForCaps1AndNeverThePostcode)
{
    ProgramIdentityClass w;
    w.CAPS1 = "1";
    AddressRecord r{"co", "l1", "l2", "l3", "town", "county", "ab1 2cd", "uk"};
    SwitchCase(r, w);
    EXPECT_EQ(r, (AddressRecord{"co", "L1", "L2", "L3", "town", "county", "ab1 2cd", "uk"}));
    w.CAPS0 = w.CAPS2 = w.CAPS3 = w.CAPS4 = "1";
    SwitchCase(r, w);
    EXPECT_EQ(r, (AddressRecord{"CO", "L1", "L2", "L3", "TOWN", "COUNTY", "ab1 2cd", "UK"}));
}

TEST(AnswerLine, TwentySevenFields)
{
    const AddressRecord r{"Co", "L1", "L2", "", "Town", "County", "AB1 2CD", "UK"};
    const QString plain = ReturnedAddressLine(r, "<PZ_ward>W</PZ_ward>", false);
    EXPECT_EQ(plain, "Co|L1|L2||Town|County|AB1 2CD|UK" + QString(19, '|'));
    EXPECT_EQ(plain.split('|').size(), 27);

    const QString geo = ReturnedAddressLine(
        r, "<PZ_GeoDistanceToHomePostcode>3.5</PZ_GeoDistanceToHomePostcode><PZ_ward>W</PZ_ward>"
           "<PZ_mailsort>123</PZ_mailsort><smallorg>Y</smallorg>", true);
    const QStringList fields = geo.split('|');
    ASSERT_EQ(fields.size(), 27);
    EXPECT_EQ(fields.at(8), "123");
    EXPECT_EQ(fields.at(11), "Y");
    EXPECT_EQ(fields.at(23), "W");
    EXPECT_EQ(fields.at(26), "3.5");
}

TEST(AnswerLine, BarInsideAValueBecomesABlank)
{
    const AddressRecord r{"A|B Ltd", "L1", "", "", "T", "", "P", "UK"};
    const QStringList fields = ReturnedAddressLine(r, "<PZ_ward>X|Y</PZ_ward>", true).split('|');
    ASSERT_EQ(fields.size(), 27);
    EXPECT_EQ(fields.at(0), "A B Ltd");
    EXPECT_EQ(fields.at(1), "L1");
    EXPECT_EQ(fields.at(23), "X Y");
}

TEST(UpgradeOffer, VersionRule)
{
    EXPECT_DOUBLE_EQ(OwnVersionNumber(2, 7, 2), 2.0702);
    EXPECT_DOUBLE_EQ(OwnVersionNumber(2, 10, 15), 2.1015);
    EXPECT_FALSE(UpgradeOffered(OwnVersionNumber(2, 7, 2), 2.0702));
    EXPECT_TRUE(UpgradeOffered(OwnVersionNumber(2, 7, 2), 2.0703));
    EXPECT_FALSE(UpgradeOffered(OwnVersionNumber(2, 7, 2), 2.07));
    EXPECT_FALSE(UpgradeOffered(OwnVersionNumber(2, 7, 2), 0));
    EXPECT_DOUBLE_EQ(OwnVersionNumber(), 2.0702);
}

TEST(ServiceLinks, OnlyWebAddressesOpen)
{
    EXPECT_TRUE(IsWebLink("http://www.example.com/page"));
    EXPECT_TRUE(IsWebLink("HTTPS://example.com"));
    EXPECT_FALSE(IsWebLink("file:///etc/passwd"));
    EXPECT_FALSE(IsWebLink("javascript:alert(1)"));
    EXPECT_FALSE(IsWebLink("/usr/bin/xterm"));
    EXPECT_FALSE(IsWebLink(""));
}
