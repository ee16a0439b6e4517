// The call-up of the lookup window: the captions and buttons for the application in front, the
// focus marker, the set-up help for an undefined application, commands of bespoke callers, and
// a search whose window is put away while it waits.
#include "common/bespoke.h"
#include "common/files.h"
#include "common/topbox.h"
#include "lookupwindow/frmmain.h"
#include "lookupwindow/globals.h"
#include "lookupwindow/programidentity.h"
#include "lookupwindow/programsettings.h"
#include "tests/support/targets/temp_installation.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace korval;
using namespace korval::lookupwindow;

namespace {

// The application in front as the matching sees it; records what is typed into it.
class FakeFront : public WindowRoad {
public:
    MatchResult match;
    int captures = 0;
    QStringList typed;
    QString GetTopApplicationTitles() override { return ":EDITOR"; }
    void CaptureForeground(CapturedWindowInfo &captured) override
    {
        ++captures;
        captured.ApplicationWhichHasFocus = "EDITOR";
    }
    void ProcessWindowInformation(const CapturedWindowInfo &, MatchResult &matched) override
    {
        matched.CurrentDefinition = match.CurrentDefinition;
        matched.ApplicationDescription = match.ApplicationDescription;
        matched.PasteTarget1 = match.PasteTarget1;
        matched.PasteTarget2 = match.PasteTarget2;
    }
    void SendKeyString(const QString &script) override { typed << script; }
    void ClickPictureBox(QWidget *, bool) override {}
};

// A service whose address query runs `query` (nothing found without one).
class QueryOnlyService : public ServiceRoad {
public:
    std::function<bool(AddressQueryReply &)> query;
    bool Querydata(const QString &, const QString &, AddressQueryReply &reply) override
    {
        return query && query(reply);
    }
    bool RequestInformationFromServer(const QString &, QString &, bool) override { return false; }
    QString AdminServerURL() const override { return "http://127.0.0.1:9"; }
    int COID() const override { return 1; }
    QString CO_Password() const override { return {}; }
    QString WindowsUserName() const override { return {}; }
    void GotoStaticPage(const QString &, bool) override {}
};

class CallUp : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ProgramIdentityClass wording;
    FakeFront front;
    QueryOnlyService service;
    std::unique_ptr<frmMain> w;

    void SetUp() override
    {
        korval::testing::PointStoresAt(dir.path());
        DataPath = dir.path();
        ProgramFolder() = dir.path();
        ProgramTitle() = "Desktop Tavoly Postcode Lookup";
        UseLocalDataFlg = FullDataFlg = ThoroughfareDataFlg = false;
        DevMachineFlg = DebugLogFlg = StopWatchFlg = AbortFlg = false;
        int domain = 1;
        wording.load("UK", domain, false);
        ProgramIdentity = &wording;
        WindowInspection = &front;
        ServiceLookup = &service;
        AddressDelivery = nullptr;
        LocalLookupObject = nullptr;
        CrmDelivery = nullptr;
        Matched = MatchResult{};
        CapturedWindow = CapturedWindowInfo{};
        SetTopBoxHandler([](const TopBoxRequest &r) { return DefaultAnswer(r); });
        w = std::make_unique<frmMain>();
    }
    void TearDown() override
    {
        w.reset();
        SetTopBoxHandler({});
        ProgramIdentity = nullptr;
        WindowInspection = nullptr;
        ServiceLookup = nullptr;
    }
    void Define(const QString &definition, const QString &description, const QString &target1,
                const QString &target2 = {})
    {
        front.match.CurrentDefinition = definition;
        front.match.ApplicationDescription = description;
        front.match.PasteTarget1 = target1;
        front.match.PasteTarget2 = target2;
    }
};

struct CallUpCase {
    const char *name;
    const char *definition;
    const char *description;
    const char *target1;
    const char *target2;
    const char *useClipboard;
    // What the window shows for it.
    const char *caption;
    const char *command1;  // nullptr: Command1 hidden
    const char *command5;  // nullptr: Command5 and Command3 hidden
    const char *command3;
    const char *label7;
    bool markerTyped;
    bool undefined;        // the set-up help instead of the tips
};

const CallUpCase kCallUpCases[] = {
    {"keys", "{tab},,,", "Editor", "&Notes", "", "",
     "Tavoly PostCode Lookup Service for 'Editor'", "Paste to &Notes (Left Dbl Click)", nullptr, nullptr,
     "Double click to paste address into Notes", false, false},
    {"eight fields never type the marker", "a,b,c,d,e,f,g,C", "Editor", "Notes", "", "",
     "Tavoly PostCode Lookup Service for 'Editor'", "Paste to Notes (Left Dbl Click)", nullptr, nullptr,
     "Double click to paste address into Notes", false, false},
    {"click into field types the marker", "a,b,c,d,e,f,g,xCx,i", "Editor", "Notes", "", "",
     "Tavoly PostCode Lookup Service for 'Editor'", "Paste to Notes (Left Dbl Click)", nullptr, nullptr,
     "Double click to paste address into Notes", true, false},
    {"clipboard delivery types no marker", "a,b,c,d,e,f,g,C,i", "Editor", "Notes", "", "1",
     "Tavoly PostCode Lookup Service for 'Editor'", "Copy to Clipboard (Left Dbl Click)", nullptr, nullptr,
     "", false, false},
    {"Maximiser keeps the button's target", "MAXIMISER_DDE", "Maximiser", "Maxi", "", "",
     "Tavoly PostCode Lookup Service for 'Maximiser'", "Paste to Maxi (Left Dbl Click)", nullptr, nullptr,
     "Double click to paste address into Maxi", false, false},
    {"ACT! has two targets", "ACT_DDE", "ACT", "Act", "", "",
     "Tavoly PostCode Lookup Service for 'ACT'", nullptr, "Paste to Main Contact Address (left Dbl Click)",
     "Paste to Personal Address", "Double click to paste address into Main Contact Address (left Dbl Click)",
     false, false},
    {"a button without a description of its own is named after the definition", "{tab},,,",
     "Text editor (gedit)", "", "", "", "Tavoly PostCode Lookup Service for 'Text editor (gedit)'",
     "Paste to Text editor (gedit) (Left Dbl Click)", nullptr, nullptr,
     "Double click to paste address into Text editor (gedit)", false, false},
    {"a button described only by its verb is named after the definition", "Paste,,1,", "User Defined 3",
     "Paste", "", "", "Tavoly PostCode Lookup Service for 'User Defined 3'",
     "Paste to User Defined 3 (Left Dbl Click)", nullptr, nullptr,
     "Double click to paste address into User Defined 3", false, false},
    {"undefined application", "{tab},,,", "Anything", "Notepad", "", "",
     "Tavoly Postcode: Application not defined, need help @ ?", "Paste to Notepad (Left Dbl Click)", nullptr,
     nullptr, "Double click to paste address into Notepad", false, true},
};

TEST_F(CallUp, CaptionsButtonsMarkerAndHelpForTheApplicationInFront)
{
    for (const CallUpCase &c : kCallUpCases) {
        SCOPED_TRACE(c.name);
        wording.UseClipboard = c.useClipboard;
        Define(c.definition, c.description, c.target1, c.target2);
        front.typed.clear();
        w->ShowMeNow(QString(), false);

        EXPECT_EQ(w->windowTitle(), QString(c.caption).replace("@", HelpLineNumberSetting()));
        EXPECT_EQ(w->Command1->isHidden(), c.command1 == nullptr);
        if (c.command1) {
            EXPECT_EQ(w->Command1->text(), c.command1);
        }
        EXPECT_EQ(w->Command5->isHidden(), c.command5 == nullptr);
        EXPECT_EQ(w->Command3->isHidden(), c.command5 == nullptr);
        if (c.command5) {
            EXPECT_EQ(w->Command5->text(), c.command5);
            EXPECT_EQ(w->Command3->text(), c.command3);
        }
        EXPECT_EQ(w->Label7->text(), c.label7);
        const QStringList marker = {"zxz", "{BACKSPACE}{BACKSPACE}{BACKSPACE}"};
        EXPECT_EQ(front.typed, c.markerTyped ? marker : QStringList());

        EXPECT_EQ(w->Label8->isHidden(), !c.undefined);
        EXPECT_EQ(w->Frame1->isHidden(), c.undefined);
        const QColor fore = w->Label8->palette().color(QPalette::WindowText);
        if (c.undefined) {
            EXPECT_EQ(w->Label8->text(), "How do I set-up Postcode Lookup to work with this application?");
            EXPECT_EQ(fore, QColor(255, 0, 0));
            EXPECT_FALSE(w->Command7->isHidden());
            EXPECT_EQ(w->ShowCount, 0);
        } else {
            EXPECT_EQ(fore, w->Label8->palette().color(QPalette::Highlight));
            EXPECT_TRUE(w->Timer4->isActive());
        }
        w->HideMeNow(false);
    }
}

TEST_F(CallUp, DefsButtonHiddenAfterMoreThanTwentyDefinedCallUps)
{
    Define("{tab},,,", "Anything", "Notepad");
    w->ShowMeNow(QString(), false);
    ASSERT_FALSE(w->Command7->isHidden());
    Define("{tab},,,", "Editor", "Notes");
    for (int i = 1; i <= 21; ++i)
        w->ShowMeNow(QString(), false);
    EXPECT_FALSE(w->Command7->isHidden());  // ShowCount was 20 at the 21st
    w->ShowMeNow(QString(), false);
    EXPECT_TRUE(w->Command7->isHidden());
    EXPECT_EQ(w->ShowCount, 22);
    w->ShowMeNow(QString(), false);
    EXPECT_TRUE(w->Command7->isHidden());
}

TEST_F(CallUp, CommandsOfBespokeCallers)
{
    Define("{tab},,,", "Editor", "Notes");

    // Any other command answers "running", then captures as a plain call-up does.
    w->ShowMeNow("hello", false);
    EXPECT_TRUE(ReadReturnedData().startsWith(RunningAnswerPrefix));
    EXPECT_EQ(front.captures, 1);
    EXPECT_EQ(Matched.CurrentDefinition, "{tab},,,");
    // "/PLAY" is not "/play".
    w->ShowMeNow("/PLAY:|ZZ99|Orders|", false);
    EXPECT_EQ(front.captures, 2);
    EXPECT_FALSE(w->Timer5->isActive());

    // "/play" without a search text: no capture, no search, the caller's name on the button.
    SaveReturnedData(QString());
    w->ShowMeNow("/play:|||", false);
    EXPECT_TRUE(ReadReturnedData().startsWith(RunningAnswerPrefix));
    EXPECT_EQ(front.captures, 2);
    EXPECT_EQ(Matched.CurrentDefinition, BespokeDefinition);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->Timer5->isActive());
    EXPECT_EQ(w->lstItems->count(), 0);

    // With a search text the search runs from the timer after the call-up.
    w->ShowMeNow("/play:|ZZ99|Orders|", false);
    EXPECT_EQ(w->Command1->text(), "Paste to Orders (Left Dbl Click)");
    EXPECT_EQ(w->windowTitle(), "Tavoly PostCode Lookup Service for 'Orders'");
    EXPECT_TRUE(w->Timer5->isActive());
    EXPECT_EQ(w->lstItems->count(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->lstItems->count() == 19; }));
    EXPECT_EQ(w->txtFind->text(), "ZZ99");
    EXPECT_FALSE(w->Timer5->isActive());
}

TEST_F(CallUp, StreetLevelReplyAfterTheWindowWasPutAwayKeepsThePanelCaption)
{
    Define("{tab},,,", "Editor", "Notes");
    service.query = [this](AddressQueryReply &reply) {
        // The user presses Cancel while the search waits for its reply.
        w->Command2_Click();
        reply.AddressData = "<record><id>S1</id><Line>High St|Hyde||Leeds|West|LS1 1AA|England</Line></record>";
        return true;
    };
    w->ShowMeNow(QString(), false);
    w->txtFind->setText("LS1 1AA");
    bool advanced = false;
    w->Find(advanced);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->Frame3->isHidden());
    EXPECT_EQ(w->windowTitle(), "Please enter Building Name/Number");
    EXPECT_TRUE(w->Command1->isEnabled());
}

} // namespace
