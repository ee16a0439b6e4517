// The account workflows end to end against the fake service on the offscreen platform: a new
// account opened with its own address lookup, an existing account taken over, and the faults
// of the account requests that are mended.
#include "servicetest.h"

#include "service/frmopenaccount.h"
#include "service/frmopenaccountlookup.h"
#include "service/frmopenaccountstart.h"
#include "service/querydata.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace korval;
using namespace korval::service;
using namespace korval::service::test;
using korval::test::FakeAccount;
using korval::test::FakeBehaviour;

namespace {

class AccountTest : public ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        FakeAccount guest;
        guest.COID = context.Settings.GuestAccountNumber;
        guest.Password = GuestPassword(context.Settings, true);
        guest.ExtraPasswords = {GuestPassword(context.Settings, false)};
        guest.CO_COUNTRY = QStringLiteral("US");
        guest.CO_Domain_ID = 2;
        fake.addAccount(guest);
    }

    void fillForm(frmOpenAccount *form)
    {
        form->txtSource->setCurrentIndex(1);  // Google
        form->txtName->setText(QStringLiteral("Ann Smith"));
        form->txte_mail->setText(QStringLiteral("ann@example.co.uk"));
        form->txtPassword->setText(QStringLiteral("abc12"));
        form->InpTermsChk->setChecked(true);
    }
};

TEST_F(AccountTest, NewAccountOpenedWithItsAddressLookupAndSaved)
{
    fake.setNextCOID(7001);
    boxes.hook = [this](const TopBoxRequest &r) {
        if (r.title == u"*** VERY IMPORTANT ***")
            boxes.answers.push_front(vbYes);
    };
    WhenShown(QStringLiteral("FrmOpenAccountStart"), [](QWidget *w) {
        static_cast<FrmOpenAccountStart *>(w)->Command1->click();
    });
    WhenShown(QStringLiteral("frmOpenAccount"), [this](QWidget *w) {
        auto *form = static_cast<frmOpenAccount *>(w);
        EXPECT_TRUE(form->InpHTML->isChecked());
        form->txtPostcode->setText(QStringLiteral("TR1 1AA"));
        form->txtCompany->setText(QStringLiteral("typed company"));
        // The lookup lists the guest query's lines; a double click takes the first.
        WhenShown(QStringLiteral("frmOpenAccountLookup"), [this, form](QWidget *l) {
            auto *lookup = static_cast<frmOpenAccountLookup *>(l);
            ASSERT_TRUE(WaitFor([&] { return lookup->lstItems->count() == 3; }));
            EXPECT_EQ(lookup->lstItems->item(0)->text(), QStringLiteral("1 Hollin Road, Dunmere, Westmoor"));
            EXPECT_EQ(lookup->RecordIds(), (QStringList{QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("1003")}));
            lookup->lstItems->setCurrentRow(0);
            emit lookup->lstItems->itemDoubleClicked(lookup->lstItems->item(0));
            // Shown again with the chosen address.
            WhenShown(QStringLiteral("frmOpenAccount"), [this, form](QWidget *) {
                EXPECT_EQ(form->txtCompany->text(), QStringLiteral("Hollin Trading Ltd"));
                EXPECT_EQ(form->txtLine1->text(), QStringLiteral("1 Hollin Road"));
                EXPECT_EQ(form->txtTown->text(), QStringLiteral("Dunmere"));
                EXPECT_EQ(form->txtPostcode->text(), QStringLiteral("TR1 1AA"));
                fillForm(form);
                form->Command1->click();
            });
        });
        form->Command2->click();
    });

    ASSERT_TRUE(identity->OpenAnAccount(*talk));
    EXPECT_EQ(identity->COID, 7001);
    EXPECT_TRUE(boxes.shown(QStringLiteral("You have now opened your account!")));

    // Saved, and known to the service as typed.
    IdentityClass stored(context);
    ASSERT_TRUE(stored.load());
    EXPECT_EQ(stored.COID, 7001);
    EXPECT_EQ(stored.CO_Password, QStringLiteral("abc12"));
    EXPECT_EQ(stored.CO_COMPANY, QStringLiteral("Hollin Trading Ltd"));
    EXPECT_EQ(stored.CO_POSTCODE, QStringLiteral("TR1 1AA"));
    EXPECT_EQ(stored.CO_COUNTRY, QStringLiteral("UK"));
    const FakeAccount *created = fake.account(7001);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->CO_e_mail_address, QStringLiteral("ann@example.co.uk"));
    EXPECT_EQ(created->CO_Source_ID, 2);

    // The guest query changed nothing of the installation (the guest is a US account here),
    // and the record request used the guest's record password.
    EXPECT_TRUE(words.loads.isEmpty());
    bool sawRecord = false;
    for (const korval::test::FakeRequest &r : fake.requests())
        if (r.path == u"/AppQueryGetRecord.aspx") {
            sawRecord = true;
            EXPECT_EQ(QString::fromLatin1(r.target),
                      QStringLiteral("/AppQueryGetRecord.aspx?co=") + E(QString::number(context.Settings.GuestAccountNumber))
                          + QStringLiteral("&ps=") + E(GuestPassword(context.Settings, false)) + QStringLiteral("&us=") + E(GetUserNameString())
                          + QStringLiteral("&ap=5&cu=UK&sv=0&ex=&id=1001"));
        }
    EXPECT_TRUE(sawRecord);

    // "Account Opened" is logged, with no account value in any log.
    const QString logs = readFile(QStringLiteral("Activity1.log")) + readFile(QStringLiteral("Error1.log"));
    EXPECT_TRUE(logs.contains(QStringLiteral("Account Opened")));
    for (const QString &secret : {QStringLiteral("abc12"), E(QStringLiteral("abc12")), QStringLiteral("ann@example.co.uk"),
                                  E(QStringLiteral("ann@example.co.uk"))})
        EXPECT_FALSE(logs.contains(secret)) << secret.toStdString();
}

TEST_F(AccountTest, ExistingAccountTakenOver)
{
    FakeAccount a;
    a.COID = 4321;
    a.Password = QStringLiteral("pa ss&1");
    a.CO_COMPANY = QStringLiteral("Fern & Sons");
    a.CO_e_mail_address = QStringLiteral("fern@example.com");
    a.CO_LINE1 = QStringLiteral("3 Mill Lane");
    a.CO_TOWN = QStringLiteral("Dunmere");
    a.CO_POSTCODE = QStringLiteral("TR2 2BB");
    a.CO_Contact_Name = QStringLiteral("Fern");
    a.CO_Source_ID = 5;
    fake.addAccount(a);

    WhenShown(QStringLiteral("FrmOpenAccountStart"), [](QWidget *w) {
        auto *start = static_cast<FrmOpenAccountStart *>(w);
        start->InpCoID->setText(QStringLiteral("4321"));
        start->InpPassword->setText(QStringLiteral("wrong"));
        start->Command2->click();  // refused: the dialog stays, under its own caption again
        EXPECT_TRUE(start->isVisible());
        EXPECT_EQ(start->windowTitle(), QStringLiteral("Address Lookup:Open or Select existing Account"));
        start->InpPassword->setText(QStringLiteral("pa ss&1"));
        start->Command2->click();
    });
    ASSERT_TRUE(identity->OpenAnAccount(*talk));
    EXPECT_EQ(boxes.prompts(), (QStringList{QStringLiteral("Error : Account not found or password incorrect"),
                                            QStringLiteral("'Fern & Sons' Account found and selected!")}));
    EXPECT_EQ(identity->COID, 4321);
    EXPECT_EQ(identity->CO_Contact_Name, QStringLiteral("Fern"));
    EXPECT_EQ(identity->CO_Source_ID, 5);
    IdentityClass stored(context);
    ASSERT_TRUE(stored.load());
    EXPECT_EQ(stored.CO_COMPANY, QStringLiteral("Fern & Sons"));
    EXPECT_EQ(stored.CO_Password, QStringLiteral("pa ss&1"));
    EXPECT_EQ(stored.CO_POSTCODE, QStringLiteral("TR2 2BB"));
}

TEST_F(AccountTest, ClosingTheStartDialogOpensNothingAndLogsNothing)
{
    WhenShown(QStringLiteral("FrmOpenAccountStart"), [](QWidget *w) { w->close(); });
    EXPECT_FALSE(identity->OpenAnAccount(*talk));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("License.xml"))));
    EXPECT_FALSE(readFile(QStringLiteral("Activity1.log")).contains(QStringLiteral("Account Opened")));
}

TEST_F(AccountTest, TakeoverIsWholeOrNothing)
{
    identity->COID = 99;
    identity->CO_Password = QStringLiteral("keep");
    identity->CO_COMPANY = QStringLiteral("Old Co");
    fake.setReply(QStringLiteral("/GetExistingAccount.aspx"),
                  "<Confirm>Yes</Confirm><CO_COMPANY>" + EncodeText(QStringLiteral("New Co")).toLatin1()
                      + "</CO_COMPANY><CO_Domain_ID>one</CO_Domain_ID>");
    EXPECT_FALSE(talk->GetExitistingAccount(4321, QStringLiteral("new")));
    EXPECT_EQ(identity->COID, 99);
    EXPECT_EQ(identity->CO_Password, QStringLiteral("keep"));
    EXPECT_EQ(identity->CO_COMPANY, QStringLiteral("Old Co"));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("License.xml"))));
}

class CreationTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        identity->CO_e_mail_address = QStringLiteral("ann@example.co.uk");
        identity->CO_Password = QStringLiteral("abc12");
        identity->CO_COUNTRY = QStringLiteral("UK");
        identity->CO_Domain_ID = 1;
    }
};

TEST_F(CreationTest, RepliesOfTheCreation)
{
    struct Case {
        const char *name;
        QByteArray reply;
        bool result;
        int coid;
        const char *box;
        int buttons;
    };
    const Case cases[] = {
        {"confirmed", "<Confirm>Yes</Confirm><COID>1234</COID>", true, 1234, nullptr, 0},
        {"confirmed with message", "<Confirm>Yes</Confirm><COID>1235</COID><ErrorMessage>Welcome</ErrorMessage>", true, 1235, "Welcome", vbInformation},
        {"lower-case confirm", "<confirm>Yes</confirm><COID>1236</COID>", false, 0, "Error :The lookup service gave an answer", vbCritical},
        {"refused", "<Confirm>No</Confirm><ErrorMessage>Address in use</ErrorMessage>", false, 0, "Error :Address in use", vbCritical},
        {"confirmed without number", "<Confirm>Yes</Confirm><COID>x</COID>", false, 0, "Your account has been created, but", vbInformation},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        identity->COID = 0;
        boxes.boxes.clear();
        fake.setReply(QStringLiteral("/CreateAccount.aspx"), c.reply);
        EXPECT_EQ(identity->CreateNewAccount(*talk, 0), c.result);
        EXPECT_EQ(identity->COID, c.coid);
        if (!c.box) {
            EXPECT_TRUE(boxes.boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_TRUE(boxes.boxes[0].prompt.startsWith(QString::fromLatin1(c.box))) << boxes.boxes[0].prompt.toStdString();
        EXPECT_EQ(boxes.boxes[0].buttons, c.buttons);
    }
    EXPECT_TRUE(identity->CreatedWithoutNumber());

    // A time-out asks the server-unreachable question and logs the failure.
    fake.clearReply(QStringLiteral("/CreateAccount.aspx"));
    fake.setBehaviour(QStringLiteral("/CreateAccount.aspx"), FakeBehaviour::Stall);
    EXPECT_FALSE(identity->CreateNewAccount(*talk, 0));
    EXPECT_EQ(window.cannotReach, 1);
    EXPECT_TRUE(readFile(QStringLiteral("Error1.log")).contains(QStringLiteral("Creat new account timed out")));
}

TEST_F(CreationTest, ProxyErrorPageKeepsTheFormAndShowsAPlainExcerpt)
{
    fake.setBehaviour(QStringLiteral("/CreateAccount.aspx"), FakeBehaviour::Malformed);
    EXPECT_FALSE(identity->CreateNewAccount(*talk, 1));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const QString shown = boxes.boxes[0].prompt;
    EXPECT_TRUE(shown.contains(QStringLiteral("502 Proxy Error Proxy Error The proxy server could not handle the request GET /CreateAccount.aspx?")));
    EXPECT_FALSE(shown.contains(u'<'));
    const QString log = readFile(QStringLiteral("Error1.log"));
    EXPECT_TRUE(log.contains(QStringLiteral("Creat new account unexpected reply")));
    for (const QString &secret : {E(QStringLiteral("abc12")), E(QStringLiteral("ann@example.co.uk"))}) {
        EXPECT_FALSE(shown.contains(secret));
        EXPECT_FALSE(log.contains(secret));
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral("C:\\Error.html")));
}

TEST_F(CreationTest, ConfirmedWithoutNumberGoesBackToTheStartDialog)
{
    fake.setReply(QStringLiteral("/CreateAccount.aspx"), "<Confirm>Yes</Confirm>");
    boxes.hook = [this](const TopBoxRequest &r) {
        if (r.title == u"*** VERY IMPORTANT ***")
            boxes.answers.push_front(vbYes);
    };
    int starts = 0;
    std::function<void(QWidget *)> onStart = [&](QWidget *w) {
        ++starts;
        if (starts == 1) {
            static_cast<FrmOpenAccountStart *>(w)->Command1->click();
            return;
        }
        w->close();
    };
    WhenShown(QStringLiteral("FrmOpenAccountStart"), onStart);
    WhenShown(QStringLiteral("frmOpenAccount"), [&](QWidget *w) {
        auto *form = static_cast<frmOpenAccount *>(w);
        fillForm(form);
        form->txtCompany->setText(QStringLiteral("Smith"));
        WhenShown(QStringLiteral("FrmOpenAccountStart"), onStart);
        form->Command1->click();
    });
    EXPECT_FALSE(identity->OpenAnAccount(*talk));
    EXPECT_EQ(starts, 2);
    EXPECT_TRUE(boxes.shown(QStringLiteral("use 'Use existing account'")));
    EXPECT_FALSE(readFile(QStringLiteral("Activity1.log")).contains(QStringLiteral("Account Opened")));
}

TEST_F(AccountTest, GuestLookupFailuresKeepWhatWasTyped)
{
    frmOpenAccount form(context, *talk, *identity);
    form.txtCompany->setText(QStringLiteral("typed"));
    form.txtLine1->setText(QStringLiteral("typed line"));
    identity->COID = 1234;
    identity->CO_Password = QStringLiteral("mine");
    identity->CO_COUNTRY = QStringLiteral("UK");
    identity->CO_Domain_ID = 1;

    // A guest query refused for its password repairs nothing.
    frmOpenAccountLookup lookup(context, *talk, *identity, form);
    lookup.txtPostcode->setText(QStringLiteral("TR1 1AA"));
    fake.setReply(QStringLiteral("/AppQueryData.aspx"), "<Confirm>No</Confirm><ErrorMessage>Incorrect Password</ErrorMessage>");
    lookup.GetAddress();
    EXPECT_EQ(boxes.prompts(), (QStringList{QStringLiteral("Incorrect Password"), QStringLiteral("Nothing found!")}));
    EXPECT_EQ(identity->CO_Password, QStringLiteral("mine"));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("License.xml"))));

    // A record request that gets an error answer fills nothing.
    fake.clearReply(QStringLiteral("/AppQueryData.aspx"));
    lookup.GetAddress();
    ASSERT_EQ(lookup.lstItems->count(), 3);
    EXPECT_EQ(identity->CO_COUNTRY, QStringLiteral("UK"));  // the guest's country is not taken
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("License.xml"))));
    lookup.lstItems->setCurrentRow(1);
    fake.setReply(QStringLiteral("/AppQueryGetRecord.aspx"), "<Confirm>No</Confirm><ErrorMessage>Service busy</ErrorMessage>");
    lookup.SelectAddress();
    EXPECT_EQ(form.txtCompany->text(), QStringLiteral("typed"));
    EXPECT_EQ(form.txtLine1->text(), QStringLiteral("typed line"));
}

TEST_F(AccountTest, AddressListReading)
{
    frmOpenAccount form(context, *talk, *identity);
    frmOpenAccountLookup lookup(context, *talk, *identity, form);
    QByteArray data = "<Confirm>Yes</Confirm><COID>101</COID><CO_COUNTRY>UK</CO_COUNTRY><CO_Domain_ID>1</CO_Domain_ID><AddressData><maxresults>1002</maxresults>";
    for (int i = 0; i < 1002; ++i)
        data += "<record><id>" + QByteArray::number(i) + "</id><Line> line " + QByteArray::number(i) + " </Line></record>";
    data += "</AddressData>";
    fake.setReply(QStringLiteral("/AppQueryData.aspx"), data);
    lookup.GetAddress();
    ASSERT_EQ(lookup.lstItems->count(), 1001);
    EXPECT_EQ(lookup.lstItems->item(1000)->text(), QStringLiteral("line 1000"));
    EXPECT_EQ(lookup.RecordIds().at(1000), QStringLiteral("1000"));
    EXPECT_EQ(lookup.windowTitle(), QStringLiteral("Select an address..."));
}

TEST_F(AccountTest, AddressLinesShowTheCharacterOfTheServicesEntity)
{
    frmOpenAccount form(context, *talk, *identity);
    frmOpenAccountLookup lookup(context, *talk, *identity, form);
    fake.setReply(QStringLiteral("/AppQueryData.aspx"),
                  "<Confirm>Yes</Confirm><COID>101</COID><CO_COUNTRY>UK</CO_COUNTRY><CO_Domain_ID>1</CO_Domain_ID>"
                  "<AddressData><record><id>7</id><Line>Smith &amp; Jones Ltd, 1 Hollin Road</Line></record>"
                  "<record><id>8</id><Line>R &amp; D &amp;amp; Co</Line></record></AddressData>");
    lookup.GetAddress();
    ASSERT_EQ(lookup.lstItems->count(), 2);
    EXPECT_EQ(lookup.lstItems->item(0)->text(), QStringLiteral("Smith & Jones Ltd, 1 Hollin Road"));
    EXPECT_EQ(lookup.lstItems->item(1)->text(), QStringLiteral("R & D &amp; Co"));
}

TEST_F(AccountTest, GuestLookupAsksForTheDefinitionsOfTheGuestCountryWithoutStoringIt)
{
    // A new installation: no country yet, and definitions older than the service's.
    defs.def = 1.0;
    startSecureFake();
    frmOpenAccount form(context, *talk, *identity);
    frmOpenAccountLookup lookup(context, *talk, *identity, form);
    lookup.txtPostcode->setText(QStringLiteral("TR1 1AA"));
    lookup.GetAddress();
    ASSERT_EQ(lookup.lstItems->count(), 3);
    ASSERT_EQ(fake.requests().size(), 1);
    const auto requests = secure.requests();  // the definitions come over https
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.at(0).path, QStringLiteral("/GetDefinitions.aspx"));
    EXPECT_EQ(requests.at(0).value(QStringLiteral("co")), QStringLiteral("US"));
    EXPECT_EQ(defs.saves, 1);
    EXPECT_TRUE(identity->CO_COUNTRY.isEmpty());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("License.xml"))));
}

} // namespace
