// The shipped definitions in the test desktop, from the capture of real windows through the
// matching to the keys: GTK forms with a Line 3 box get every part in its box with either
// button, and a password typed into a form is nowhere in what the capture records or what
// the matching tests.
#include "delivery/desktop_target.h"
#include "delivery/starter_definitions.h"
#include "platform/x11/windows.h"
#include "tests/delivery/definitions_fixture.h"
#include "tests/support/targets/target_program.h"
#include "tests/support/targets/web_targets.h"

#include <gtest/gtest.h>

using namespace korval;
using korval::testing::ForeignWindow;
using korval::testing::TargetProgram;
using korval::testing::WaitFor;

namespace {

class FormDefinitionsTest : public korval::testing::DefinitionsFixture<> {
protected:
    void SetUp() override
    {
        DefinitionsFixture::SetUp();
        ASSERT_TRUE(InstallStarterDefinitions(dataPath));
        defs.Init();
    }
    // Captures the window in front and matches it as a call-up does.
    void CaptureAndMatch()
    {
        captured = x11::CaptureWindowInfo();
        defs.ProcessWindowInformation(captured.ApplicationWhichHasFocus, captured.ChildWindowName,
                                      captured.FirstWindowText, captured.AllApplicationsRunning);
    }
    // Plays the matched definition's button with a three-line address and a company.
    void Play(int button)
    {
        DesktopDeliveryTarget target(captured);
        defs.SetDeliveryTarget(&target);
        QString company = QStringLiteral("Tanners & Co"), line1 = QStringLiteral("Flat 5"),
                line2 = QStringLiteral("5 Tanners Row"), line3 = QStringLiteral("Kelsby Moor"),
                town = QStringLiteral("Dunmere"), county = QStringLiteral("Westmoor"),
                country = QStringLiteral("United Kingdom");
        bool doNotOffer = false;
        QString collected;
        defs.PlayCommandLine(button, company, line1, line2, line3, town, county, QStringLiteral("KV3 4WH"), false,
                             country, doNotOffer, collected);
        EXPECT_TRUE(defs.PlayError.isEmpty()) << defs.PlayError.toStdString();
        defs.SetDeliveryTarget(nullptr);
    }
    static bool PressOk()
    {
        return korval::testing::RunTool(QStringLiteral("xdotool"),
                                        {QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab"),
                                         QStringLiteral("space")});
    }
};

// Seven boxes (company, three lines, town, county, postcode): the second button, "Company
// and address"; six boxes without the company: the first, "Address".
TEST_F(FormDefinitionsTest, GtkFormsWithALine3BoxGetEveryPartInItsBoxWithEitherButton)
{
    struct Case {
        QStringList labels;
        int button;
        const char *output;
    };
    const QStringList lines{QStringLiteral("Address line 1"), QStringLiteral("Address line 2"),
                            QStringLiteral("Address line 3"), QStringLiteral("Town"), QStringLiteral("County"),
                            QStringLiteral("Postcode")};
    const Case cases[] = {
        {QStringList{QStringLiteral("Company")} + lines, 2,
         "Tanners & Co|Flat 5|5 Tanners Row|Kelsby Moor|Dunmere|Westmoor|KV3 4WH"},
        {lines, 1, "Flat 5|5 Tanners Row|Kelsby Moor|Dunmere|Westmoor|KV3 4WH"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output);
        auto form = ForeignWindow::StartZenityForm(QStringLiteral("Customer address"), c.labels);
        ASSERT_TRUE(form) << "zenity did not come up";
        ASSERT_TRUE(WaitFor([&] { return x11::CaptureWindowInfo().FocusOnEntryLine; }, 10000));
        CaptureAndMatch();
        EXPECT_EQ(match.ApplicationDescription.toStdString(), "Form with Line 3 (GTK or Qt)");
        EXPECT_EQ(match.PasteTarget1.toStdString(), "Address");
        EXPECT_EQ(match.PasteTarget2.toStdString(), "Company and address");
        Play(c.button);
        ASSERT_TRUE(WaitFor([&] { return x11::CaptureWindowInfo().WindowTreeText.contains(QStringLiteral("<WIN_KV3 4WH>")); },
                            10000));
        ASSERT_TRUE(PressOk());
        EXPECT_EQ(form->WaitForOutput(10000).toStdString(), c.output);
    }
}

// A password typed into a form (whose application even names the field by its text) is
// nowhere in the capture, and no definition can match on it.
TEST_F(FormDefinitionsTest, APasswordIsNowhereInTheCaptureNorInTheMatching)
{
    auto form = TargetProgram::StartFixtureForm(QStringLiteral("Korval Secret Form"), 1, true, true);
    ASSERT_TRUE(form);
    ASSERT_TRUE(korval::testing::RunTool(QStringLiteral("xdotool"),
                                         {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("1"),
                                          QStringLiteral("Alice")}));
    ASSERT_TRUE(korval::testing::RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Tab")}));
    ASSERT_TRUE(korval::testing::RunTool(QStringLiteral("xdotool"),
                                         {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("1"),
                                          QStringLiteral("Zq7secretpw")}));
    ASSERT_EQ(form->WaitForContents("Alice\nZq7secretpw\nENTER 0\n").toStdString(), "Alice\nZq7secretpw\nENTER 0\n");
    // Definitions that would match on the password wherever the capture could hold it, and
    // one that matches on the name typed beside it (so the matching itself is seen working).
    const int first = defs.TopDefinition + 1;
    const QStringList windowDefs{QStringLiteral("+KORVAL SECRET,FC_TEXT=ZQ7SECRETPW"),
                                 QStringLiteral("+KORVAL SECRET,CW_MC=ZQ7SECRETPW"),
                                 QStringLiteral("+ZQ7SECRETPW"), QStringLiteral(">ZQ7SECRETPW"),
                                 QStringLiteral("+KORVAL SECRET,FC_TEXT=ALICE")};
    for (int i = 0; i < windowDefs.size(); ++i)
        defs.SaveDefinitions(first + i, QStringLiteral("Secret %1").arg(i), windowDefs[i],
                             QStringLiteral("S,,20,"));
    defs.TopDefinition = first + int(windowDefs.size()) - 1;
    // The starter definitions would take the form first: out of the way.
    for (int slot = InterfaceDefClass::FirstServiceSlot; slot < first; ++slot)
        defs.SaveDefinitions(slot, QString(), QString(), QString());
    CaptureAndMatch();
    for (const QString &text : {captured.ApplicationWhichHasFocus, captured.AllApplicationsRunning,
                                captured.WindowTreeText, captured.ChildWindowName, captured.FirstWindowText})
        EXPECT_EQ(text.indexOf(QStringLiteral("ZQ7SECRETPW"), 0, Qt::CaseInsensitive), -1) << text.toStdString();
    EXPECT_EQ(match.ApplicationDescription.toStdString(), "Secret 4");
}

} // namespace
