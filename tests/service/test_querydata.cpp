// The address query: the reply taken over, the account kept in step with the service, the
// password repair and the definitions check.
#include "servicetest.h"

#include "service/frmchangepassword.h"
#include "service/querydata.h"

#include <QLineEdit>
#include <QPushButton>

using namespace korval;
using namespace korval::service;
using namespace korval::service::test;
using korval::test::FakeAccount;

namespace {

struct ListCheck : LookupListCheck {
    void CheckForAddressUpdates(const QString &v) override { versions << v; }
    QStringList versions;
};

class QuerydataTest : public ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        identity->COID = 1234;
        identity->CO_Password = QStringLiteral("right");
        identity->CO_COUNTRY = QStringLiteral("UK");
        identity->CO_Domain_ID = 1;
        FakeAccount a;
        a.COID = 1234;
        a.Password = QStringLiteral("right");
        fake.addAccount(a);
    }
    bool run(Querydata &q, QString &password)
    {
        q.Query_PostCode = QStringLiteral("TR1 1AA");
        q.Query_Country = QStringLiteral("UK");
        int coid = identity->COID;
        return q.Run(GetUserNameString(), password, coid, &lists, true);
    }
    ListCheck lists;
};

TEST_F(QuerydataTest, SuccessTakesTheReplyOver)
{
    Querydata q(context, *talk, *identity);
    QString password = identity->CO_Password;
    ASSERT_TRUE(run(q, password));
    EXPECT_EQ(lists.versions, QStringList{QStringLiteral("7")});
    EXPECT_DOUBLE_EQ(q.CurrentProgVersionNo, 2.0702);
    EXPECT_DOUBLE_EQ(q.CurrentDefVersionNo, 12.5);
    EXPECT_EQ(q.CO_COUNTRY, QStringLiteral("UK"));
    EXPECT_EQ(q.CO_Domain_ID, 1);
    EXPECT_EQ(q.SmallMessageLine, QStringLiteral("Tip: add a house number after the postcode"));
    EXPECT_TRUE(q.AddressData.startsWith(QStringLiteral("<maxresults>3</maxresults><record><id>1001</id>")));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(defs.saves, 0);  // same definitions version: no download
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("License.xml"))));
}

TEST_F(QuerydataTest, ServiceDomainAndCountryAreTakenOverAndSaved)
{
    FakeAccount a = *fake.account(1234);
    a.CO_Domain_ID = 2;
    a.CO_COUNTRY = QStringLiteral("US");
    fake.addAccount(a);
    Querydata q(context, *talk, *identity);
    QString password = identity->CO_Password;
    ASSERT_TRUE(run(q, password));
    EXPECT_EQ(identity->CO_Domain_ID, 2);
    EXPECT_EQ(identity->CO_COUNTRY, QStringLiteral("US"));
    EXPECT_EQ(words.loads, (QStringList{QStringLiteral("UK/2/true"), QStringLiteral("US/2/false")}));
    EXPECT_EQ(words.word, QStringLiteral("Zip Code"));
    IdentityClass stored(context);
    ASSERT_TRUE(stored.load());
    EXPECT_EQ(stored.CO_COUNTRY, QStringLiteral("US"));
}

TEST_F(QuerydataTest, NewerDefinitionsAreDownloaded)
{
    defs.def = 12.4999;
    startSecureFake();  // the definitions come over https
    Querydata q(context, *talk, *identity);
    QString password = identity->CO_Password;
    ASSERT_TRUE(run(q, password));
    EXPECT_EQ(defs.saves, 1);
    EXPECT_DOUBLE_EQ(defs.def, 12.5);
    EXPECT_EQ(window.caption, QStringLiteral("Upgraded your Definitions to V12.5000"));
    EXPECT_TRUE(defs.savedText.contains(QStringLiteral("<DefinitionsVersion>12.5</DefinitionsVersion>")));
    EXPECT_EQ(defs.inits, 2);

    // Versions equal to four decimals do not download.
    defs.def = 12.50001;
    Querydata again(context, *talk, *identity);
    ASSERT_TRUE(run(again, password));
    EXPECT_EQ(defs.saves, 1);
}

TEST_F(QuerydataTest, IncorrectPasswordIsRepairedAndTheQueryRepeated)
{
    identity->CO_Password = QStringLiteral("stale");
    QString password = identity->CO_Password;
    WhenShown(QStringLiteral("frmChangePassword"), [](QWidget *w) {
        auto *d = static_cast<frmChangePassword *>(w);
        d->Text1->setText(QStringLiteral("right"));
        d->Command1->click();
    });
    Querydata q(context, *talk, *identity);
    ASSERT_TRUE(run(q, password));
    EXPECT_EQ(password, QStringLiteral("right"));
    EXPECT_EQ(boxes.prompts(), QStringList{QStringLiteral("INCORRECT PASSWORD for this account")});
    ASSERT_EQ(fake.requests().size(), 2);
    EXPECT_EQ(fake.requests().at(1).value(QStringLiteral("ps")), E(QStringLiteral("right")));
    EXPECT_EQ(window.hidden, 1);
    EXPECT_EQ(window.shown, 1);
    IdentityClass stored(context);
    ASSERT_TRUE(stored.load());
    EXPECT_EQ(stored.CO_Password, QStringLiteral("right"));

    // Cancelled: False, after the main window is shown again.
    identity->CO_Password = QStringLiteral("stale");
    password = identity->CO_Password;
    WhenShown(QStringLiteral("frmChangePassword"), [](QWidget *w) { static_cast<frmChangePassword *>(w)->Command2->click(); });
    Querydata cancelled(context, *talk, *identity);
    EXPECT_FALSE(run(cancelled, password));
    EXPECT_EQ(window.shown, 2);
}

TEST_F(QuerydataTest, PopMessageLowerCaseConfirmAndTimeOut)
{
    fake.setReply(QStringLiteral("/AppQueryData.aspx"),
                  "<Confirm>Yes</Confirm><COID>1234</COID><CO_Domain_ID>2</CO_Domain_ID><Pop_Message>Your account is on hold</Pop_Message><AddressData><record><id>1</id><Line>x</Line></record></AddressData>");
    Querydata q(context, *talk, *identity);
    QString password = identity->CO_Password;
    EXPECT_FALSE(run(q, password));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].prompt, QStringLiteral("Your account is on hold"));
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Desktop Postcode Lookup"));
    EXPECT_EQ(identity->CO_Domain_ID, 1);

    // The lower-case form is no confirmation here: the whole reply is shown.
    boxes.boxes.clear();
    fake.setReply(QStringLiteral("/AppQueryData.aspx"), "<confirm>Yes</confirm>");
    Querydata lower(context, *talk, *identity);
    EXPECT_FALSE(run(lower, password));
    EXPECT_EQ(boxes.prompts(), QStringList{QStringLiteral("<confirm>Yes</confirm>")});

    fake.setBehaviour(QStringLiteral("/AppQueryData.aspx"), korval::test::FakeBehaviour::Stall);
    Querydata late(context, *talk, *identity);
    EXPECT_FALSE(run(late, password));
    EXPECT_EQ(window.cannotReach, 1);
    EXPECT_TRUE(readFile(QStringLiteral("Error1.log")).contains(QStringLiteral("Find Our Server Timed out")));
}

TEST_F(QuerydataTest, APasswordTheScramblerCannotCarryIsRefusedInTheRepairDialog)
{
    identity->CO_Password = QStringLiteral("stale");
    ASSERT_TRUE(identity->Save());
    const QString storedBefore = readFile(QStringLiteral("License.xml"));
    QString password = identity->CO_Password;
    QStringList refusals;
    QString storedAfterRefusal;
    bool stillOpen = false;
    WhenShown(QStringLiteral("frmChangePassword"), [&](QWidget *w) {
        auto *d = static_cast<frmChangePassword *>(w);
        d->Text1->setText(QStringLiteral("ha\u0142o\u017c\u017c1"));
        d->Command1->click();
        refusals = boxes.prompts();
        storedAfterRefusal = readFile(QStringLiteral("License.xml"));
        stillOpen = d->isVisible() && d->ret == 0;
        d->Text1->setText(QStringLiteral("right"));
        d->Command1->click();
    });
    Querydata q(context, *talk, *identity);
    ASSERT_TRUE(run(q, password));
    ASSERT_EQ(refusals.size(), 2);
    EXPECT_EQ(refusals.at(1), QStringLiteral("The password cannot hold these characters: \"\u0142\", \"\u017c\"\r\n\r\n"
                                             "Please enter the password without them."));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(storedAfterRefusal, storedBefore);
    EXPECT_EQ(password, QStringLiteral("right"));
}

TEST_F(QuerydataTest, ASearchThatCannotBeSentSaysWhy)
{
    // A password stored before it could be refused: nothing is sent, and the user is told.
    QString password = QStringLiteral("se\u017cret");
    Querydata q(context, *talk, *identity);
    EXPECT_FALSE(run(q, password));
    EXPECT_TRUE(fake.requests().isEmpty());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].prompt.startsWith(QStringLiteral("Your search could not be sent to the lookup service:")));
    EXPECT_TRUE(boxes.boxes[0].prompt.contains(QStringLiteral("the account password holds characters that cannot be sent (\u017c)")));
}

} // namespace
