// The account file "License.xml": its exact bytes, its mode, its round trip and its reading
// rules.
#include "servicetest.h"

#include <QFileInfo>

using namespace korval;
using namespace korval::service;
using namespace korval::service::test;

namespace {

AccountRecord Sample()
{
    AccountRecord a;
    a.COID = 1234;
    a.CO_e_mail_address = QStringLiteral("ann@example.co.uk");
    a.CO_Password = QStringLiteral("abc12");
    a.CO_COMPANY = QStringLiteral("Smith & Co");
    a.CO_LINE1 = QStringLiteral("1 Hollin Road");
    a.CO_LINE2 = QStringLiteral("Ferry Bank");
    a.CO_LINE3 = QString();
    a.CO_TOWN = QStringLiteral("Dunmere");
    a.CO_COUNTY = QStringLiteral("Westmoor");
    a.CO_POSTCODE = QStringLiteral("TR1 1AA");
    a.CO_COUNTRY = QStringLiteral("UK");
    a.CO_Domain_ID = 1;
    a.CO_Source_ID = 3;
    a.CO_Contact_Name = QStringLiteral("Ann Smith");
    return a;
}

using IdentityTest = ServiceTest;

TEST_F(IdentityTest, ExactBytesModeAndRoundTrip)
{
    identity->TakeOver(Sample());
    ASSERT_TRUE(identity->Save());
    QFile f(path(QStringLiteral("License.xml")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray expected = "<data>\r\n"
                                "   <COID>1234</COID>\r\n"
                                "   <CO_e_mail_address>ann@example.co.uk</CO_e_mail_address>\r\n"
                                "   <CO_Password>" + EncodeText(QStringLiteral("abc12")).toLatin1() + "</CO_Password>\r\n"
                                "   <CO_COMPANY>Smith &amp; Co</CO_COMPANY>\r\n"
                                "   <CO_LINE1>1 Hollin Road</CO_LINE1>\r\n"
                                "   <CO_LINE2>Ferry Bank</CO_LINE2>\r\n"
                                "   <CO_LINE3></CO_LINE3>\r\n"
                                "   <CO_TOWN>Dunmere</CO_TOWN>\r\n"
                                "   <CO_COUNTY>Westmoor</CO_COUNTY>\r\n"
                                "   <CO_POSTCODE_ZIP>TR1 1AA</CO_POSTCODE_ZIP>\r\n"
                                "   <CO_COUNTRY>UK</CO_COUNTRY>\r\n"
                                "   <CO_Domain_ID>1</CO_Domain_ID>\r\n"
                                "</data>\r\n";
    EXPECT_EQ(f.readAll(), expected);
    EXPECT_FALSE(expected.contains("abc12"));
    EXPECT_EQ(QFileInfo(f.fileName()).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

    IdentityClass back(context);
    back.CO_Source_ID = 7;
    back.CO_Contact_Name = QStringLiteral("untouched");
    ASSERT_TRUE(back.load());
    AccountRecord want = Sample();
    want.CO_Source_ID = 7;
    want.CO_Contact_Name = QStringLiteral("untouched");
    const AccountRecord &got = back;
    EXPECT_EQ(got.COID, want.COID);
    EXPECT_EQ(got.CO_e_mail_address, want.CO_e_mail_address);
    EXPECT_EQ(got.CO_Password, want.CO_Password);
    EXPECT_EQ(got.CO_COMPANY, want.CO_COMPANY);
    EXPECT_EQ(got.CO_LINE1, want.CO_LINE1);
    EXPECT_EQ(got.CO_LINE2, want.CO_LINE2);
    EXPECT_EQ(got.CO_LINE3, want.CO_LINE3);
    EXPECT_EQ(got.CO_TOWN, want.CO_TOWN);
    EXPECT_EQ(got.CO_COUNTY, want.CO_COUNTY);
    EXPECT_EQ(got.CO_POSTCODE, want.CO_POSTCODE);
    EXPECT_EQ(got.CO_COUNTRY, want.CO_COUNTRY);
    EXPECT_EQ(got.CO_Domain_ID, want.CO_Domain_ID);
    EXPECT_EQ(got.CO_Source_ID, 7);
    EXPECT_EQ(got.CO_Contact_Name, QStringLiteral("untouched"));
}

TEST_F(IdentityTest, EveryValueReadsBackAsWrittenWhateverItHolds)
{
    AccountRecord a = Sample();
    a.CO_e_mail_address = QStringLiteral("x@y.z<CO_Password>x</CO_Password><COID>666</COID>");
    a.CO_Password = QStringLiteral("p<&>w</CO_Password>");
    a.CO_COMPANY = QStringLiteral("Smith </CO_COMPANY>& Sons");
    a.CO_LINE1 = QStringLiteral("a < b > c && d");
    a.CO_LINE2 = QStringLiteral("&amp; &lt;literal&gt; &#60; &#13;");
    a.CO_LINE3 = QStringLiteral("</data>");
    a.CO_TOWN = QStringLiteral("<CO_TOWN>Elsewhere</CO_TOWN>");
    a.CO_COUNTY = QStringLiteral("& | \t \u00e9\u20ac \r\nsecond line\n");
    a.CO_POSTCODE = QStringLiteral("<");
    a.CO_COUNTRY = QStringLiteral(">");
    identity->TakeOver(a);
    ASSERT_TRUE(identity->Save());
    const QString text = readFile(QStringLiteral("License.xml"));
    EXPECT_TRUE(text.contains(QStringLiteral("<CO_COMPANY>Smith &lt;/CO_COMPANY&gt;&amp; Sons</CO_COMPANY>")));

    IdentityClass back(context);
    ASSERT_TRUE(back.load());
    EXPECT_EQ(back.COID, 1234);
    EXPECT_EQ(back.CO_e_mail_address, a.CO_e_mail_address);
    EXPECT_EQ(back.CO_Password, a.CO_Password);
    EXPECT_EQ(back.CO_COMPANY, a.CO_COMPANY);
    EXPECT_EQ(back.CO_LINE1, a.CO_LINE1);
    EXPECT_EQ(back.CO_LINE2, a.CO_LINE2);
    EXPECT_EQ(back.CO_LINE3, a.CO_LINE3);
    EXPECT_EQ(back.CO_TOWN, a.CO_TOWN);
    EXPECT_EQ(back.CO_COUNTY, a.CO_COUNTY);
    EXPECT_EQ(back.CO_POSTCODE, a.CO_POSTCODE);
    EXPECT_EQ(back.CO_COUNTRY, a.CO_COUNTRY);
}

TEST_F(IdentityTest, AFileWrittenBeforeValuesWereEscapedReadsAsBefore)
{
    // Values as an earlier version wrote them: "&" and "<" in clear.
    QFile f(path(QStringLiteral("License.xml")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<data>\r\n"
            "   <COID>77</COID>\r\n"
            "   <CO_e_mail_address>a&b@example.com</CO_e_mail_address>\r\n"
            "   <CO_Password>" + EncodeText(QStringLiteral("abc12")).toLatin1() + "</CO_Password>\r\n"
            "   <CO_COMPANY>Smith & Co</CO_COMPANY>\r\n"
            "   <CO_LINE1>1 < 2 > 0 & more</CO_LINE1>\r\n"
            "   <CO_TOWN>R&D Park</CO_TOWN>\r\n"
            "   <CO_Domain_ID>1</CO_Domain_ID>\r\n"
            "</data>\r\n");
    f.close();
    ASSERT_TRUE(identity->load());
    EXPECT_EQ(identity->COID, 77);
    EXPECT_EQ(identity->CO_e_mail_address, QStringLiteral("a&b@example.com"));
    EXPECT_EQ(identity->CO_Password, QStringLiteral("abc12"));
    EXPECT_EQ(identity->CO_COMPANY, QStringLiteral("Smith & Co"));
    EXPECT_EQ(identity->CO_LINE1, QStringLiteral("1 < 2 > 0 & more"));
    EXPECT_EQ(identity->CO_TOWN, QStringLiteral("R&D Park"));
}

TEST_F(IdentityTest, ReadingRules)
{
    // Missing and 0-byte files count as absent; the fields stay as they were.
    identity->COID = 55;
    EXPECT_FALSE(identity->load());
    QFile(path(QStringLiteral("License.xml"))).open(QIODevice::WriteOnly);
    EXPECT_FALSE(identity->load());
    EXPECT_EQ(identity->COID, 55);
    EXPECT_TRUE(readFile(QStringLiteral("Error1.log")).contains(QStringLiteral("Cannot find ") + path(QStringLiteral("License.xml"))));

    // A value that cannot be read keeps the previous one; the rest is read.
    QFile f(path(QStringLiteral("License.xml")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<data><COID>12x</COID><CO_Password>odd</CO_Password><CO_TOWN>Dunmere</CO_TOWN><CO_Domain_ID></CO_Domain_ID></data>");
    f.close();
    identity->CO_Password = QStringLiteral("before");
    identity->CO_Domain_ID = 2;
    EXPECT_TRUE(identity->load());
    EXPECT_EQ(identity->COID, 55);
    EXPECT_EQ(identity->CO_Password, QStringLiteral("before"));
    EXPECT_EQ(identity->CO_Domain_ID, 2);
    EXPECT_EQ(identity->CO_TOWN, QStringLiteral("Dunmere"));
}

TEST_F(IdentityTest, OverrideFileAndFailedSaveIsReported)
{
    identity->TakeOver(Sample());
    ASSERT_TRUE(identity->Save(QStringLiteral("\\Other.xml")));
    EXPECT_TRUE(readFile(QStringLiteral("Other.xml")).startsWith(QStringLiteral("<data>\r\n")));

    // A data folder that is a plain file cannot take the account file.
    QFile(path(QStringLiteral("afile"))).open(QIODevice::WriteOnly);
    context.DataPath = path(QStringLiteral("afile"));
    EXPECT_FALSE(identity->SaveOrReport());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].prompt.contains(QStringLiteral("Your account 1234 exists on the lookup service")));
    EXPECT_TRUE(boxes.boxes[0].prompt.contains(identity->LicensePath()));
}

TEST_F(IdentityTest, ADamagedAccountFileIsReportedAndKeptAside)
{
    identity->TakeOver(Sample());
    ASSERT_TRUE(identity->Save());
    QFile whole(path(QStringLiteral("License.xml")));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray good = whole.readAll();
    whole.close();

    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"garbled", "<dat>\r\n   <COD>12 34</CO\r\n"},
        {"binary", QByteArray("\x00\x9f\xff\x01PK\x03\x04\xde\xad", 10)},
        {"cut short", good.left(good.size() / 2)},
        {"without COID", QByteArray(good).replace("<COID>1234</COID>", "")},
        {"oversized", QByteArray(good).replace("</data>", QByteArray(200 * 1024, ' ') + "</data>")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &name : QDir(dir.path()).entryList({QStringLiteral("License.xml.damaged-*")}))
            QFile::remove(path(name));
        boxes.boxes.clear();
        QFile f(path(QStringLiteral("License.xml")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();

        IdentityClass fresh(context);
        EXPECT_FALSE(fresh.load());
        EXPECT_EQ(fresh.COID, 0);

        // The user is told, with the file's place and the copy's.
        const QStringList copies = QDir(dir.path()).entryList({QStringLiteral("License.xml.damaged-*")});
        ASSERT_EQ(copies.size(), 1);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_TRUE(boxes.boxes[0].prompt.contains(QStringLiteral("The account file '") + fresh.LicensePath()
                                                   + QStringLiteral("' could not be read")));
        EXPECT_TRUE(boxes.boxes[0].prompt.contains(path(copies.at(0))));

        // The copy holds the damaged bytes, and stays when a new account file is written.
        fresh.TakeOver(Sample());
        ASSERT_TRUE(fresh.Save());
        QFile copy(path(copies.at(0)));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), c.bytes);
        EXPECT_EQ(copy.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    }
}

} // namespace
