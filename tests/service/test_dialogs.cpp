// The account dialogs' checks: the e-mail rules, the form's validation table, the start dialog
// and the password dialog.
#include "servicetest.h"

#include "service/frmchangepassword.h"
#include "service/frmopenaccount.h"
#include "service/frmopenaccountstart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace korval;
using namespace korval::service;
using namespace korval::service::test;

namespace {

TEST(EmailCheck, Table)
{
    struct Case {
        const char *address;
        bool ok;
    };
    const Case cases[] = {
        {"ANN@EXAMPLE.COM", true},
        {"ANN@EXAMPLE.CO.UK", true},
        {"ANN@EXAMPLE.CO", true},   // ".CO" is listed
        {"ANN@EXAMPLE.C", true},    // ".C" occurs within the list
        {"ANN@EXAMPLE.AS", true},   // listed as ".As", upper-cased before use
        {"ANN@EXAMPLE.QQ", false},  // occurs nowhere
        {"A@B.TV", true},
        {"A@.TV", false},           // five characters
        {"", false},
        {"ANN.EXAMPLE.COM", false},
        {"@EXAMPLE.COM", false},
        {"ANN@", false},
        {"ANN@EX@AMPLE.COM", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(frmOpenAccount::ValidateEmail(QString::fromLatin1(c.address)), c.ok) << c.address;
    EXPECT_TRUE(frmOpenAccount::EXTisOK(QStringLiteral("uk")));
    EXPECT_TRUE(frmOpenAccount::EXTisOK(QStringLiteral(".Com")));
    EXPECT_FALSE(frmOpenAccount::EXTisOK(QStringLiteral("XQ")));
}

class DialogTest : public ServiceTest {};

TEST_F(DialogTest, AccountFormValidationTable)
{
    frmOpenAccount form(context, *talk, *identity);
    EXPECT_EQ(form.GetCountrySelected(), QStringLiteral("UK"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Opened Account for UK (Postcode Lookup)"));
    EXPECT_FALSE(form.Command2->isVisibleTo(&form));
    form.txtPostcode->setText(QStringLiteral("TR1 1AA"));
    EXPECT_TRUE(form.Command2->isVisibleTo(&form));
    EXPECT_EQ(form.txtPassword->maxLength(), 15);

    struct Step {
        std::function<void()> change;
        const char *message;
        QWidget *focus;
    };
    const Step steps[] = {
        {[] {}, "Please tick I agree to terms and Conditions! ", nullptr},
        {[&] { form.InpTermsChk->setChecked(true); form.txtCountry->setCurrentIndex(-1); },
         "Please select in Type of Search Lookup! (Top selection box)", form.txtCountry},
        {[&] { form.txtCountry->setCurrentIndex(0); }, "Please select in Source!  (Second selection box)", form.txtSource},
        {[&] { form.txtSource->setCurrentIndex(1); }, "Please fill in Contact Name!", form.txtName},
        {[&] { form.txtName->setText(QStringLiteral("Ann")); }, "Please fill in e-mail address!", form.txte_mail},
        {[&] { form.txte_mail->setText(QStringLiteral("ann@example")); }, "Please fill in Password!", form.txtPassword},
        {[&] { form.txtPassword->setText(QStringLiteral("abcd")); }, "Password must be over 5 chars long!", form.txtPassword},
        {[&] { form.txtPassword->setText(QStringLiteral("abcde")); }, "Please fill in Company Name!", form.txtCompany},
        {[&] { form.txtCompany->setText(QStringLiteral("Smith")); }, "Please fill in a valid e-mail address!", form.txte_mail},
    };
    form.show();
    for (const Step &s : steps) {
        s.change();
        boxes.boxes.clear();
        EXPECT_FALSE(form.Validate()) << s.message;
        ASSERT_EQ(boxes.boxes.size(), 1u) << s.message;
        EXPECT_EQ(boxes.boxes[0].prompt, QString::fromLatin1(s.message));
        EXPECT_EQ(boxes.boxes[0].buttons, vbInformation);
        if (s.focus) {
            EXPECT_EQ(form.focusWidget(), s.focus) << s.message;
        }
    }

    // All pass: the important question, No by default; Yes validates.
    form.txte_mail->setText(QStringLiteral("Ann@Example.com"));
    boxes.boxes.clear();
    EXPECT_FALSE(form.Validate());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("*** VERY IMPORTANT ***"));
    EXPECT_EQ(boxes.boxes[0].buttons, vbYesNo + vbInformation + vbDefaultButton2);
    EXPECT_EQ(boxes.boxes[0].prompt, QStringLiteral("You have entered your e-mail address as being 'Ann@Example.com' and \r\n\r\n"
                                                    "Open an Account for UK (Postcode Lookup)\r\n\r\nis this correct?"));
    boxes.answers = {vbYes};
    EXPECT_TRUE(form.Validate());

    // A US search type changes the labels and is refused before anything is sent.
    form.txtCountry->setCurrentIndex(1);
    form.SetCountry();
    EXPECT_EQ(form.Label3->text(), QStringLiteral("Zip Code"));
    EXPECT_EQ(form.Label4->text(), QStringLiteral("State"));
    EXPECT_EQ(form.Label5->text(), QStringLiteral("Town/City"));
    boxes.answers = {vbYes};
    boxes.boxes.clear();
    form.Command1->click();
    EXPECT_TRUE(boxes.shown(QStringLiteral("Sorry due to legal reasons we have had to terminiate our US service!")));
    EXPECT_TRUE(fake.requests().isEmpty());
    EXPECT_EQ(identity->CO_Domain_ID, 2);
    EXPECT_EQ(ProgramTitle(), QStringLiteral("Postcode Lookup"));
}

TEST_F(DialogTest, StartDialog)
{
    {
        FrmOpenAccountStart start(context, *talk, *identity);
        QTimer::singleShot(0, &start, [&] { start.close(); });
        start.exec();
        EXPECT_EQ(start.ret, 9);
    }
    {
        // An empty password does nothing at all; letters cannot be typed as the number.
        FrmOpenAccountStart start(context, *talk, *identity);
        start.InpCoID->setText(QStringLiteral("1234"));
        start.Command2->click();
        EXPECT_EQ(start.ret, 9);
        EXPECT_TRUE(fake.requests().isEmpty());
        EXPECT_TRUE(boxes.boxes.empty());
        start.InpCoID->clear();
        QTest::keyClicks(start.InpCoID, QStringLiteral("12ab34"));
        EXPECT_EQ(start.InpCoID->text(), QStringLiteral("1234"));
        start.Command1->click();
        EXPECT_EQ(start.ret, 0);
    }
}

TEST_F(DialogTest, PasswordDialog)
{
    identity->COID = 1234;
    identity->CO_Password = QStringLiteral("old");
    frmChangePassword dialog(*identity);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Change Password"));
    EXPECT_EQ(dialog.Text1->maxLength(), 15);
    dialog.Command1->click();
    EXPECT_EQ(boxes.prompts(), QStringList{QStringLiteral("Please enter new Password")});
    EXPECT_EQ(dialog.ret, 0);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("License.xml"))));

    dialog.Command2->click();
    EXPECT_EQ(dialog.ret, 0);
    EXPECT_EQ(identity->CO_Password, QStringLiteral("old"));

    dialog.Text1->setText(QStringLiteral("new pass"));
    dialog.Command1->click();
    EXPECT_EQ(dialog.ret, 1);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Change Password"));
    IdentityClass stored(context);
    ASSERT_TRUE(stored.load());
    EXPECT_EQ(stored.CO_Password, QStringLiteral("new pass"));
    EXPECT_TRUE(fake.requests().isEmpty());
}

} // namespace
