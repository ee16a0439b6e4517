// Delivery to ACT!, Maximiser and GoldMine against a test peer that plays each package on its
// DDE topic and records every transfer in order.
#include "lookupwindow/crmdelivery.h"

#include "common/files.h"
#include "tests/support/crmpeer/crmpeer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korval;
using korval::testing::CrmPackage;
using korval::testing::CrmPeer;

namespace {

class CrmDeliveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime_.isValid());
        saved_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
        link_.SetTimeout(20000);
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", saved_); }

    static CrmAddress Address()
    {
        return {QStringLiteral("Acme Ltd"), QStringLiteral("Unit 4"), QStringLiteral("Mill Lane"),
                QStringLiteral("Northfield"), QStringLiteral("Leeds"), QStringLiteral("West Yorkshire"),
                QStringLiteral("LS1 4AB"), QStringLiteral("England")};
    }
    QString DataPath() const { return runtime_.path(); }

    QTemporaryDir runtime_{QStringLiteral("/tmp/crm-XXXXXX")};
    QByteArray saved_;
    CrmLink link_;
};

QStringList GoldmineReplaces(const CrmAddress &a, bool withCompany)
{
    QStringList expected{QStringLiteral("request [Open(Contact1)]"), QStringLiteral("request [UNLOCK(7)]"),
                         QStringLiteral("request Contact1->AccountNo")};
    for (int pass = 0; pass < 2; ++pass)
        expected << QStringLiteral("request [RANGE(7, \"A1\", \"A1\", CONTACC)]") << QStringLiteral("request [MOVE(7,TOP)]");
    auto replace = [&](const char *field, const QString &value) {
        expected << QStringLiteral("request [REPLACE(7, \"%1\", \"%2\")]").arg(QLatin1String(field), value);
    };
    if (withCompany)
        replace("Company", a.company);
    replace("Address1", a.line1);
    replace("Address2", a.line2);
    replace("Address3", a.line3);
    replace("City", a.town);
    replace("State", a.county);
    replace("ZIP", a.postcode);
    replace("Country", a.country);
    expected << QStringLiteral("request [UNLOCK(7)]") << QStringLiteral("request [RecordObj(Refresh)]")
             << QStringLiteral("request [CLOSE(7)]");
    return expected;
}

} // namespace

TEST_F(CrmDeliveryTest, ActMainAddressAsksForTheNameFirst)
{
    CrmPeer act(CrmPackage::Act);
    ASSERT_TRUE(act.Start());
    ASSERT_TRUE(SendToACT(link_, 1, Address())) << link_.ErrorText().toStdString();
    EXPECT_EQ(act.Received(),
              (QStringList{QStringLiteral("request Name"), QStringLiteral("poke Name=Acme Ltd"),
                           QStringLiteral("poke Address=Unit 4"), QStringLiteral("poke Addr1=Mill Lane"),
                           QStringLiteral("poke Addr2=Northfield"), QStringLiteral("poke City=Leeds"),
                           QStringLiteral("poke State=West Yorkshire"), QStringLiteral("poke Zip_code=LS1 4AB"),
                           QStringLiteral("poke Country=England")}));

    // A contact whose name is filled keeps it; the address fields are sent all the same.
    CrmPeer named(CrmPackage::Act);
    act.Stop();
    named.SetAnswer(QStringLiteral("Name"), QStringLiteral("Jo Bloggs"));
    ASSERT_TRUE(named.Start());
    ASSERT_TRUE(SendToACT(link_, 1, Address())) << link_.ErrorText().toStdString();
    const QStringList received = named.Received();
    ASSERT_EQ(received.size(), 8);
    EXPECT_EQ(received[0], QStringLiteral("request Name"));
    EXPECT_EQ(received[1], QStringLiteral("poke Address=Unit 4"));
}

TEST_F(CrmDeliveryTest, ActSecondButtonSendsTheAlternateAddressOnly)
{
    CrmPeer act(CrmPackage::Act);
    ASSERT_TRUE(act.Start());
    ASSERT_TRUE(SendToACT(link_, 2, Address()));
    EXPECT_EQ(act.Received(),
              (QStringList{QStringLiteral("poke ALT_ADDRESS1=Unit 4"), QStringLiteral("poke ALT_ADDRESS2=Mill Lane"),
                           QStringLiteral("poke Alt_City=Leeds"), QStringLiteral("poke Alt_State=West Yorkshire"),
                           QStringLiteral("poke Alt_Zip=LS1 4AB"), QStringLiteral("poke AltCountry=England")}));
}

TEST_F(CrmDeliveryTest, MaximiserJoinsLineThreeWithAComma)
{
    CrmPeer maximiser(CrmPackage::Maximiser);
    ASSERT_TRUE(maximiser.Start());
    CrmAddress address = Address();
    ASSERT_TRUE(SendToMaximiser(link_, 1, address));
    address.company.clear();
    address.line3.clear();
    ASSERT_TRUE(SendToMaximiser(link_, 1, address));
    ASSERT_TRUE(SendToMaximiser(link_, 2, address)) << "the second button sends nothing";
    EXPECT_EQ(maximiser.Received(),
              (QStringList{QStringLiteral("poke Company=Acme Ltd"), QStringLiteral("poke Address_Line_1=Unit 4"),
                           QStringLiteral("poke Address_Line_2=Mill Lane,Northfield"), QStringLiteral("poke Town=Leeds"),
                           QStringLiteral("poke State=West Yorkshire"), QStringLiteral("poke Postcode=LS1 4AB"),
                           QStringLiteral("poke Country=England"),
                           QStringLiteral("poke Company="), QStringLiteral("poke Address_Line_1=Unit 4"),
                           QStringLiteral("poke Address_Line_2=Mill Lane"), QStringLiteral("poke Town=Leeds"),
                           QStringLiteral("poke State=West Yorkshire"), QStringLiteral("poke Postcode=LS1 4AB"),
                           QStringLiteral("poke Country=England")}));
}

TEST_F(CrmDeliveryTest, GoldmineCommandsInOrder)
{
    CrmPeer goldmine(CrmPackage::Goldmine);
    ASSERT_TRUE(goldmine.Start());
    CrmAddress address = Address();
    ASSERT_TRUE(SendToGoldmine(link_, 1, address, DataPath())) << link_.ErrorText().toStdString();
    EXPECT_EQ(goldmine.Received(), GoldmineReplaces(Address(), true));
    EXPECT_EQ(goldmine.Record().value(QStringLiteral("Address3")), QStringLiteral("Northfield"));

    // An empty company is not replaced; empty fields are.
    CrmPeer second(CrmPackage::Goldmine);
    goldmine.Stop();
    ASSERT_TRUE(second.Start());
    CrmAddress bare = Address();
    bare.company.clear();
    bare.county.clear();
    ASSERT_TRUE(SendToGoldmine(link_, 1, bare, DataPath()));
    EXPECT_EQ(second.Received(), GoldmineReplaces(bare, false));
    ASSERT_TRUE(SendToGoldmine(link_, 2, bare, DataPath()));
    EXPECT_EQ(second.Received().size(), GoldmineReplaces(bare, false).size()) << "the second button sends nothing";
}

TEST_F(CrmDeliveryTest, GoldmineQuoteRuleAndNoAddress3Flag)
{
    CrmPeer goldmine(CrmPackage::Goldmine);
    goldmine.SetAnswer(QStringLiteral("Contact1->AccountNo"), QStringLiteral("A\"9"));
    ASSERT_TRUE(goldmine.Start());
    ASSERT_TRUE(WriteTextFile(JoinPath(DataPath(), GoldmineNoAddress3File), QStringLiteral("1")));
    CrmAddress address = Address();
    address.company = QStringLiteral("The \"Best\" Shop\")] [CLOSE(7)");
    ASSERT_TRUE(SendToGoldmine(link_, 1, address, DataPath()));
    const QStringList received = goldmine.Received();
    EXPECT_TRUE(received.contains(QStringLiteral("request [RANGE(7, \"A9\", \"A9\", CONTACC)]")));
    EXPECT_TRUE(received.contains(QStringLiteral("request [REPLACE(7, \"Company\", \"The Best Shop)] [CLOSE(7)\")]")));
    EXPECT_TRUE(received.contains(QStringLiteral("request [REPLACE(7, \"Address2\", \"Mill Lane,Northfield\")]")));
    EXPECT_TRUE(received.contains(QStringLiteral("request [REPLACE(7, \"Address3\", \"\")]")));
    // The window's fields show the change.
    EXPECT_EQ(address.line2, QStringLiteral("Mill Lane,Northfield"));
    EXPECT_EQ(address.line3, QString());

    // An empty flag file is no flag.
    ASSERT_TRUE(WriteTextFile(JoinPath(DataPath(), GoldmineNoAddress3File), QString()));
    CrmAddress plain = Address();
    ASSERT_TRUE(SendToGoldmine(link_, 1, plain, DataPath()));
    EXPECT_EQ(plain.line3, QStringLiteral("Northfield"));
    EXPECT_TRUE(goldmine.Received().contains(QStringLiteral("request [REPLACE(7, \"Address3\", \"Northfield\")]")));
}

TEST_F(CrmDeliveryTest, FailureAtTheFirstStepSendsNothing)
{
    CrmAddress address = Address();
    EXPECT_FALSE(SendToGoldmine(link_, 1, address, DataPath())) << "the package is not running";
    EXPECT_FALSE(link_.ErrorText().isEmpty());
    EXPECT_FALSE(SendToACT(link_, 1, address));
    EXPECT_FALSE(SendToMaximiser(link_, 1, address));

    CrmPeer goldmine(CrmPackage::Goldmine);
    goldmine.Refuse(QStringLiteral("[Open("));
    ASSERT_TRUE(goldmine.Start());
    EXPECT_FALSE(SendToGoldmine(link_, 1, address, DataPath()));
    EXPECT_EQ(goldmine.Received(), QStringList{QStringLiteral("request [Open(Contact1)]")});
    EXPECT_TRUE(link_.ErrorText().contains(QStringLiteral("[Open(Contact1)]")));
}

TEST_F(CrmDeliveryTest, RefusedTransferEndsTheSequenceAndKeepsWhatWasSent)
{
    CrmPeer act(CrmPackage::Act);
    act.Refuse(QStringLiteral("Addr1"));
    ASSERT_TRUE(act.Start());
    EXPECT_FALSE(SendToACT(link_, 1, Address()));
    EXPECT_EQ(act.Received(), (QStringList{QStringLiteral("request Name"), QStringLiteral("poke Name=Acme Ltd"),
                                           QStringLiteral("poke Address=Unit 4"), QStringLiteral("poke Addr1=Mill Lane")}));
    EXPECT_EQ(act.Record().value(QStringLiteral("Address")), QStringLiteral("Unit 4"));
}
