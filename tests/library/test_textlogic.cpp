// Reply reading, the tag extractor, the text routines, the postcode key form, distances and
// the substitution table.
#include "library/demodata.h"
#include "library/distance.h"
#include "library/localdata.h"
#include "library/reply.h"
#include "library/tavolypostcode.h"

#include <gtest/gtest.h>

using namespace korval::library;

namespace {

const QString FullReply = QStringLiteral(
    "<confirm>yes</confirm><pop_message>Hello</pop_message><lookuplistversion>7</lookuplistversion>"
    "<accountadminpage>https://a/b</accountadminpage><errormessage></errormessage><id>77</id>"
    "<organisation>  Acme Ltd  </organisation><line1></line1><line2> A </line2><line3>B</line3>"
    "<town>Dunmere</town><county>Westmoor</county><postcode>KV1 2AB</postcode><country>England</country>"
    "<deliverypointsuffix> 1A </deliverypointsuffix><nohouseholds>3</nohouseholds><smallorg>Y</smallorg>"
    "<pobox>PO 9</pobox><rawpostcode>KV12AB</rawpostcode><pz_mailsort>51252</pz_mailsort><unique>u</unique>"
    "<udprn>123</udprn><spare>s</spare><pz_latitude_wgs84>53.1</pz_latitude_wgs84>");

} // namespace

TEST(ReplyParsing, ConfirmedReplyFillsEveryPropertyAndClosesUpLines)
{
    TavolyPostCode o;
    o.ParseReplyXml(FullReply, true);
    EXPECT_TRUE(o.General_confirm);
    EXPECT_EQ(o.General_Pop_Message, "Hello");
    EXPECT_EQ(o.General_LookupListVersion, "7");
    EXPECT_EQ(o.General_accountadminpage, "https://a/b");
    EXPECT_EQ(o.Address_Id, "77");
    EXPECT_EQ(o.Address_Organisation, "Acme Ltd");
    EXPECT_EQ(o.Address_Line1, "A");
    EXPECT_EQ(o.Address_Line2, "B");
    EXPECT_EQ(o.Address_Line3, "");
    EXPECT_EQ(o.Address_Deliverypointsuffix, " 1A ");  // kept as is
    EXPECT_EQ(o.Address_Mailsort, "51252");
    EXPECT_EQ(o.Address_UDPRN, "123");
    EXPECT_EQ(o.PostZon_Latitude_wgs84, "53.1");
    EXPECT_EQ(o.PostZon_Longitude_wgs84, "");
    EXPECT_EQ(o.PostZon_DistanceToHomePostcode, "0");
}

TEST(ReplyParsing, Cases)
{
    struct Case {
        const char *name;
        QString reply;
        bool local;
        bool postcodeRequired;
        bool confirm;
        QString error;
        QString line1;
        QString postcode;
    };
    const Case cases[] = {
        {"lower-case yes confirms", "<confirm>yes</confirm><line1>x</line1><postcode>P</postcode>", false, true, true, "", "x", "P"},
        {"No still fills the rest", "<confirm>No</confirm><line1>x</line1><errormessage>bad</errormessage>", false, false, false, "bad", "x", ""},
        {"capitalised Confirm is no reply", "<Confirm>Yes</Confirm><line1>x</line1>", false, false, false,
         "<Confirm>Yes</Confirm><line1>x</line1>", "previous", "previous"},
        {"web: the whole reply is the error", "Sorry your internet connection timed out.", false, false, false,
         "Sorry your internet connection timed out.", "previous", "previous"},
        {"local: only the error tag", "<errormessage>gone</errormessage> and more", true, false, false, "gone", "previous", "previous"},
        {"local: no error tag leaves it empty", "nothing", true, false, false, "", "previous", "previous"},
        {"postcode required but missing", "<confirm>Yes</confirm><line1>x</line1>", false, true, false, "", "x", ""},
        {"pz_postcode only: unconfirmed when required", "<confirm>Yes</confirm><pz_postcode>KV1 2AB</pz_postcode>", false, true,
         false, "", "", "KV1 2AB"},
        {"pz_postcode only: confirmed when not required", "<confirm>Yes</confirm><pz_postcode>KV1 2AB</pz_postcode>", false, false,
         true, "", "", "KV1 2AB"},
        {"empty, empty, X closes up to empty, X, empty", "<confirm>Yes</confirm><line3>X</line3>", false, false, true, "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TavolyPostCode o;
        if (c.local)
            o.LMSetDataPath(QStringLiteral("/nonexistent"));
        o.Address_Line1 = o.Address_Postcode = QStringLiteral("previous");
        o.General_errormessage = QStringLiteral("earlier");
        o.ParseReplyXml(c.reply, c.postcodeRequired);
        EXPECT_EQ(o.General_confirm, c.confirm);
        EXPECT_EQ(o.General_errormessage, c.error);
        EXPECT_EQ(o.Address_Line1, c.line1);
        EXPECT_EQ(o.Address_Postcode, c.postcode);
    }
    TavolyPostCode o;
    o.ParseReplyXml(QStringLiteral("<confirm>Yes</confirm><line3>X</line3>"), false);
    EXPECT_EQ(o.Address_Line2, "X");
    EXPECT_EQ(o.Address_Line3, "");
}

TEST(ReplyParsing, ConfirmedReplyWithoutALineEmptiesIt)
{
    TavolyPostCode o;
    o.Address_Line3 = QStringLiteral("old");
    o.ParseReplyXml(QStringLiteral("<confirm>Yes</confirm><line1>a</line1><line2>b</line2>"), false);
    EXPECT_EQ(o.Address_Line3, "");
}

TEST(LibraryGetBetweenTags, DefaultAndRemoval)
{
    TavolyPostCode o;
    struct Case {
        QString html;
        QString start, end;
        int16_t consume;
        QString def;
        QString value;
        QString htmlAfter;
    };
    const Case cases[] = {
        {"", "<a>", "</a>", 0, "x", "x", ""},                  // empty text gives the default
        {"no tag here", "<a>", "</a>", 0, "x", "x", "no tag here"},
        {"<a>v</a>", "<a>", "</a>", 0, "x", "v", "<a>v</a>"},
        {"<a></a>", "<a>", "</a>", 0, "x", "x", "<a></a>"},
        {"p<a>v</a>rest", "<a>", "</a>", 1, "", "v", "rest"},
        {"<a>tail", "<a>", "</a>", 1, "", "tail", ""},
        {"</a>x<a>1</a>", "<a>", "</a>", 0, "", "1", "</a>x<a>1</a>"},
        {"<a>v</a>", "<a>", "", 0, "", "", "<a>v</a>"},        // no end tag given: empty value
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.html));
        QString html = c.html;
        EXPECT_EQ(o.GetBetweenTags(c.start, html, c.end, c.consume, c.def), c.value);
        EXPECT_EQ(html, c.htmlAfter);
    }
}

TEST(TextRoutines, SeparatorsAndCounts)
{
    EXPECT_EQ(LeftOfNthSeparator("a|b|c|d", "|", 2), "a|b");
    EXPECT_EQ(LeftOfNthSeparator("a|b|c|d", "|", 5), "a|b|c|d");
    EXPECT_EQ(LeftOfNthSeparator("a|b|c|d", "|", 0), "a|b|c|d");
    EXPECT_EQ(LeftOfNthSeparator("a||b", "||", 1), "a||b");
    EXPECT_EQ(GetAfterLast("http://h/x/UPDATE_F_20260101.zip", u'/'), "UPDATE_F_20260101.zip");
    EXPECT_EQ(GetAfterLast("abc", u'/'), "abc");
    EXPECT_EQ(GetAfterLast("abc/", u'/'), "");
    EXPECT_EQ(CountOccurrences("aaa", "aa"), 2);
    EXPECT_EQ(CountOccurrences("a|b|", "|"), 2);
    EXPECT_EQ(CountOccurrences("AaA", "a"), 1);
}

TEST(FormatPostCodeRule, Cases)
{
    const std::pair<QString, QString> cases[] = {
        {"", ""},
        {"ZZ98 7XY", "ZZ987XY"},       // eight characters: the blank goes
        {"KV1 2AB", "KV1 2AB"},        // seven characters stay
        {"K1 2AB", "K1  2AB"},         // six: a second blank after a two-character outward code
        {"KV12AB", "KV1 2AB"},         // six without a blank
        {"KV1  2AB", "KV1 2AB"},       // a double blank becomes one
        {"ZZ(* &XY", "ZZ9*7XY"},       // shifted digits, "*" stays
        {"KV!  \"AB", "KV1 2AB"},
        {"\u00A3$%^)", "34560"},
        {"kv1 2ab", "kv1 2ab"},        // no case change
        {"ABCDEFGHIJ", "ABCDEFGHIJ"},  // other lengths stay
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(TavolyPostCode::FormatPostCode(in), out) << qPrintable(in);
}

TEST(Distance, LawOfCosines)
{
    EXPECT_DOUBLE_EQ(TavolyPostCode::GetDistance(53.1, -1.2, 53.1, -1.2), 0.0);
    EXPECT_NEAR(TavolyPostCode::GetDistance(52, 0, 53, 0), 60 * 1.1515 * 1.609344, 1e-6);
    EXPECT_NEAR(zDistance::distance(52, 0, 53, 0, "n"), 60 * 1.1515 * 0.8684, 1e-6);
    EXPECT_NEAR(zDistance::distance(52, 0, 53, 0, "M"), 60 * 1.1515, 1e-6);
    EXPECT_DOUBLE_EQ(zDistance::acos(-1), 3.14159265358979);
    EXPECT_DOUBLE_EQ(zDistance::acos(1.0000001), 0.0);
}

TEST(LocalText, NumericAndPostcodeTests)
{
    EXPECT_TRUE(IsAllNumeric(""));
    EXPECT_TRUE(IsAllNumeric("0123"));
    EXPECT_FALSE(IsAllNumeric("12A"));
    EXPECT_FALSE(IsAllNumeric(" 12"));
    EXPECT_TRUE(StartsLetterLetterDigit("ZZ98 7XY"));
    EXPECT_FALSE(StartsLetterLetterDigit("Q1 4EF"));
    EXPECT_FALSE(StartsLetterLetterDigit("12"));
    EXPECT_FALSE(StartsLetterLetterDigit("AB"));
    EXPECT_EQ(DateFromYYYYMMDD("20091231"), (SimpleDate{2009, 12, 31}));
    EXPECT_EQ(DateFromYYYYMMDD(" "), (SimpleDate{1900, 1, 1}));
    EXPECT_EQ(DateFromYYYYMMDD("2009xx31"), SimpleDate{});
}

TEST(LocalText, PadAddressFields)
{
    // Two premise fields and ten separators after the street: two empty fields between.
    QString premise = QStringLiteral("Acme|12"), common = QStringLiteral("Hollin Road|Dunmere|Westmoor|KV1 2AB|x|England|d|n|s|m|sp|");
    EXPECT_EQ(PadAddressFields(premise, common), "Acme|12 Hollin Road|||Dunmere|Westmoor|KV1 2AB|x|England|d|n|s|m|sp|");
    EXPECT_EQ(CountOccurrences(PadAddressFields(premise = "Acme|12", common = "St|a|b|c|d|e|f|g|h|i|j|"), "|"), 14);
    // Sixteen separators in all: the first two common fields after the street go.
    premise = QStringLiteral("A|B||C|D|E");  // "||" counts once
    common = QStringLiteral("St|l1|l2|t|c|p|x|co|d|n|s|m|");
    EXPECT_EQ(PadAddressFields(premise, common), "A|B|C|D|E St|t|c|p|x|co|d|n|s|m|");
}

TEST(ScrambleTableData, BuiltInTableRoundTripsAndBadTablesAreRefused)
{
    const ScrambleTable &t = ScrambleTable::BuiltIn();
    const QString plain = QStringLiteral("{|12 Hollin Road!}Dunmere|KV1 2AB|Caf\u00e9 & Co.|");
    const QString stored = t.Scramble(plain);
    EXPECT_NE(stored, plain);
    EXPECT_EQ(t.Unscramble(stored), plain);
    EXPECT_EQ(UnscrambleText(stored), plain);
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const QChar p = plain[i], s = stored[i];
        if (p.isDigit())
            EXPECT_TRUE(s.isDigit());
        else if (p.unicode() < 128 && p.isLetter())
            EXPECT_TRUE(s.isLetter());
        else
            EXPECT_EQ(s, p);
    }
    QString error;
    EXPECT_FALSE(ScrambleTable::Parse("0123456789=0123456780", &error));  // 0 twice
    EXPECT_FALSE(ScrambleTable::Parse("0123456789=A123456789", &error));  // digit to letter
    EXPECT_FALSE(ScrambleTable::Parse("0123456789=9876543210", &error));  // letters missing
}

TEST(DemonstrationReplies, ExactTexts)
{
    const QString tail = QStringLiteral("<line2>Ferry bank</line2>\r\n<line3></line3>\r\n<town>Dunmere</town>\r\n"
                                        "<county>Westmoor</county>\r\n<postcode>ZZ99</postcode>\r\n<country>Country</country>\r\n"
                                        "<pz_mailsort>51252</pz_mailsort>\r\n<errormessage></errormessage>\r\n");
    EXPECT_EQ(DemoStreetReply(),
              "<confirm>Yes</confirm>\r\n<organisation></organisation>\r\n<line1>Hollin Rd</line1>\r\n" + tail);
    EXPECT_EQ(DemoRecordReply("7"),
              "<confirm>Yes</confirm>\r\n<organisation>Demo Data Company</organisation>\r\n<line1>7 Hollin Rd</line1>\r\n" + tail);
    const QString list = DemoListReply();
    EXPECT_TRUE(list.startsWith("<?xml version=\"1.0\" ?><data>\r\n<functionname>CustomerQuery</functionname>\r\n"
                                "<errormessage></errormessage>\r\n<confirm>Yes</confirm>\r\n<accountadminpage>"
                                + AccountLoginPage() + "</accountadminpage>\r\n<pop_message></pop_message>\r\n"
                                "<addressdata>\r\n<recordcount>40</recordcount>\r\n<records>\r\n"
                                "  <record>\r\n    <id>ZZ99_1_F</id>\r\n    <line>1 Hollin Road Ferry Bank Demo Data Dunmere</line>\r\n"
                                "  </record>\r\n  <record>\r\n    <id>ZZ99_3_F</id>\r\n"));
    EXPECT_TRUE(list.endsWith("    <id>ZZ99_19_F</id>\r\n    <line>19 Hollin Road Ferry Bank Demo Data Dunmere</line>\r\n"
                              "  </record>\r\n</records>\r\n</addressdata>\r\n</data>"));
    EXPECT_EQ(list.count("<record>"), 14);
}
