// The member table: the published names letter for letter, calls by name, by-reference
// arguments and the members this version does not offer.
#include "library/members.h"
#include "common/files.h"
#include "library_fixture.h"

using namespace korval::library;
using korval::library::testing::LibraryTest;

TEST(MemberTable, PublishedNamesInTheirOrderAndSpelling)
{
    const QStringList published = {
        "LMSetDataPath", "SetDataKey", "GetVersion", "SetHomePostCode", "SetResellerID",
        "SearchForFullAddressWithDialogue", "SearchForFullAddressWithDialogueAdv", "GetThoroughfareAddressRecord",
        "GetFullAddressToList", "GetFullAddressToListAdv", "GetFullAddressLineForSelectionAdv",
        "GetFullAddressLineForSelection", "GetFullAddressRecord", "GetFullAddressRecordByAddressID",
        "GetPostZonAddressLongLat", "GetPostZonAddressRecord", "ShowAccountAdminPage",
        "OpenAnAccountAndLinkToResellerForInternalUse", "OpenAnAccountAndLinkToResellerForWebUse",
        "OpenAnAccountAndLinkToResellerForWebAndInternalUse", "GetUrlDirectoryOfService", "DisplayDirectoryOfService",
        "GetUrlforPrefuredMapArea", "GetUrlforPrefuredMapStreet", "GetUrlforPrefuredMapDistrict",
        "DisplayPrefuredMapArea", "DisplayPrefuredMapStreet", "DisplayPrefuredMapDistrict", "GetBetweenTags",
        "DisplayWebPage", "GetDataFromHTTPRequest", "GetComputerName", "FormatPostCode", "LMUpdateData", "GetDistance",
        "LMGetLastUpdateDate", "Nearest_StartList", "Nearest_AddToList", "Nearest_GetNumberOfRecordsReturned",
        "Nearest_GetRecord", "Nearest_EndList", "SetServiceURL",
        // result properties
        "ServerURL", "General_Pop_Message", "General_LookupListVersion", "General_confirm", "General_accountadminpage",
        "General_errormessage", "RecordCount", "PostZon_postcode", "Address_Id", "Address_Organisation", "Address_Line1",
        "Address_Line2", "Address_Line3", "Address_Town", "Address_County", "Address_Postcode", "Address_Country",
        "Address_Deliverypointsuffix", "Address_NoHouseHolds", "Address_Smallorg", "Address_PoBox", "Address_Rawpostcode",
        "Address_Mailsort", "Address_Unique", "Address_UDPRN", "Address_Spare", "PostZon_IntroductionDate",
        "PostZon_Gridrefeast", "PostZon_Gridrefnorth", "PostZon_County", "PostZon_District", "PostZon_Ward",
        "PostZon_Usertype", "PostZon_Gridstatus", "PostZon_Country", "PostZon_Wardstatus", "PostZon_NHS_code",
        "PostZon_NHS_region", "PostZon_Latitude_wgs84", "PostZon_Longitude_wgs84", "PostZon_OSreference",
        "PostZon_DistanceToHomePostcode", "ShowHTTPcallsInDetailFlg", "ExtraParms", "GetCountryData",
        "GetCountryLanguage", "Extra1", "Extra2", "Extra3", "Extra4", "Extra5"};
    QStringList table;
    for (const MemberInfo &m : MemberTable())
        table << QString::fromLatin1(m.name);
    EXPECT_EQ(table, published);
    // Argument names of the members a caller passes most.
    const MemberInfo *tags = FindMember("getbetweentags");
    ASSERT_NE(tags, nullptr);
    QStringList names;
    for (const ParamInfo &p : tags->params)
        names << p.name;
    EXPECT_EQ(names, (QStringList{"AttributeName", "html", "ToEndChr", "ConsumeHTMLBefore", "DefaultValue"}));
    const MemberInfo *distance = FindMember("GetDistance");
    names.clear();
    for (const ParamInfo &p : distance->params)
        names << p.name;
    EXPECT_EQ(names, (QStringList{"Latitude1", "Longtitude1", "Latitude2", "Longtitude2"}));
}

class Members : public LibraryTest {};

TEST_F(Members, CallsByNameWithoutRegardToCase)
{
    TavolyPostCode o;
    QVariant result;
    QVariantList args{QStringLiteral("ab\tc")};
    EXPECT_EQ(InvokeMember(o, "setdatakey", InvokeKind::Method, args, result).status, InvokeStatus::Ok);
    EXPECT_EQ(o.DataKey(), "ABC");
    args = {};
    EXPECT_EQ(InvokeMember(o, "GETVERSION", InvokeKind::Method, args, result).status, InvokeStatus::Ok);
    EXPECT_EQ(result.toString(), "2.7.2");
    // Properties: put, get, and a method-kind read.
    args = {QStringLiteral("7")};
    EXPECT_EQ(InvokeMember(o, "recordcount", InvokeKind::Put, args, result).status, InvokeStatus::Ok);
    EXPECT_EQ(o.RecordCount, 7);
    args = {};
    EXPECT_EQ(InvokeMember(o, "RecordCount", InvokeKind::Method, args, result).status, InvokeStatus::Ok);
    EXPECT_EQ(result.toInt(), 7);
    args = {QStringLiteral("seven")};
    EXPECT_EQ(InvokeMember(o, "RecordCount", InvokeKind::Put, args, result).status, InvokeStatus::WrongArguments);
    args = {70000};
    EXPECT_EQ(InvokeMember(o, "ShowHTTPcallsInDetailFlg", InvokeKind::Put, args, result).status, InvokeStatus::WrongArguments);
    args = {true};
    EXPECT_EQ(InvokeMember(o, "General_confirm", InvokeKind::Put, args, result).status, InvokeStatus::Ok);
    EXPECT_TRUE(o.General_confirm);
    // Unknown members, wrong counts, put on a method.
    args = {};
    EXPECT_EQ(InvokeMember(o, "NoSuchMember", InvokeKind::Method, args, result).status, InvokeStatus::UnknownMember);
    EXPECT_EQ(InvokeMember(o, "FormatPostCode", InvokeKind::Method, args, result).status, InvokeStatus::WrongArguments);
    args = {1, 2};
    EXPECT_EQ(InvokeMember(o, "FormatPostCode", InvokeKind::Method, args, result).status, InvokeStatus::WrongArguments);
    args = {QStringLiteral("x")};
    EXPECT_EQ(InvokeMember(o, "FormatPostCode", InvokeKind::Put, args, result).status, InvokeStatus::UnknownMember);
    args = {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"), QStringLiteral("w")};
    EXPECT_EQ(InvokeMember(o, "GetDistance", InvokeKind::Method, args, result).status, InvokeStatus::WrongArguments);
}

TEST_F(Members, ByReferenceArgumentsComeBackRewritten)
{
    TavolyPostCode o;
    QVariant result;
    // The library's GetBetweenTags consumes its html argument; optional arguments may be left out.
    QVariantList args{QStringLiteral("<a>"), QStringLiteral("x<a>1</a>rest"), QStringLiteral("</a>"), 1};
    ASSERT_EQ(InvokeMember(o, "GetBetweenTags", InvokeKind::Method, args, result).status, InvokeStatus::Ok);
    EXPECT_EQ(result.toString(), "1");
    EXPECT_EQ(args[1].toString(), "rest");
    args = {QStringLiteral("<a>"), QString(), QStringLiteral("</a>"), 0, QStringLiteral("dflt")};
    ASSERT_EQ(InvokeMember(o, "GetBetweenTags", InvokeKind::Method, args, result).status, InvokeStatus::Ok);
    EXPECT_EQ(result.toString(), "dflt");
    // A by-value argument is not written back.
    args = {QStringLiteral("ZZ98 7XY")};
    ASSERT_EQ(InvokeMember(o, "FormatPostCode", InvokeKind::Method, args, result).status, InvokeStatus::Ok);
    EXPECT_EQ(result.toString(), "ZZ987XY");
    EXPECT_EQ(args[0].toString(), "ZZ98 7XY");
    // The demonstration record takes its id apart.
    o.LMSetDataPath(DataFolder());
    {
        korval::library::testing::FixtureFile full(DataFile(FullDataFile), FullSchemaSql);
    }
    args = {QStringLiteral("ZZ99_5_F")};
    ASSERT_EQ(InvokeMember(o, "GetFullAddressRecordByAddressID", InvokeKind::Method, args, result).status, InvokeStatus::Ok);
    EXPECT_TRUE(result.toBool());
    EXPECT_EQ(args[0].toString(), "F");
    EXPECT_EQ(o.Address_Line1, "5 Hollin Rd");
    // Numbers for text parameters are written in the C locale.
    args = {12.5};
    ASSERT_EQ(InvokeMember(o, "FormatPostCode", InvokeKind::Method, args, result).status, InvokeStatus::Ok);
    EXPECT_EQ(result.toString(), "12.5");
}

TEST_F(Members, AnUntrappedFailureFailsToItsCaller)
{
    TavolyPostCode o;
    QVariant result;
    // GetPostZonAddressLongLat is not trapped: in web mode it fails to its caller.
    QVariantList args{-1.0, 53.0, QString()};
    EXPECT_EQ(InvokeMember(o, "GetPostZonAddressLongLat", InvokeKind::Method, args, result).status, InvokeStatus::CallFailed);
}

TEST_F(Members, SettersAndRoads)
{
    TavolyPostCode o;
    o.LMSetDataPath(DataFolder());
    EXPECT_EQ(korval::ProgramFolder(), DataFolder());
    EXPECT_EQ(o.DataPath(), DataFolder());
    o.LMSetDataPath(QString());
    EXPECT_EQ(o.DataPath(), "");
    o.SetResellerID(17);
    EXPECT_EQ(o.ResellerID(), 17);
    o.SetDataKey(QStringLiteral("ik\u0001e\ty"));
    EXPECT_EQ(o.DataKey(), "IKEY");
    EXPECT_TRUE(o.UserNameKey().startsWith("&username="));
    o.SetDataKey(QStringLiteral("key"));
    EXPECT_EQ(o.UserNameKey(), "");
}
