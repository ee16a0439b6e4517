// Window conditions and matching: one table of captured texts against window definitions,
// then the results a match leaves and the editor's condition texts.
#include "delivery/delivery_target.h"
#include "tests/delivery/definitions_fixture.h"

#include <QComboBox>

using namespace korval;
using korval::testing::DefinitionsFixture;
using korval::testing::DefinitionText;
using korval::testing::RecordingDefinitionsService;

namespace {

class MatchingTest : public DefinitionsFixture<> {
protected:
    void SetUp() override
    {
        DefinitionsFixture::SetUp();
        defs.SetDefinitionsService(&service);
    }
    void Load(const std::vector<DefinitionText> &serviceRecords)
    {
        LoadDefinitions(korval::testing::ServiceDefinitionsFile(serviceRecords));
    }
    void Capture(const QString &focus, const QString &child = {}, const QString &first = {},
                 const QString &running = {}, const QString &tree = {})
    {
        captured.ApplicationWhichHasFocus = focus;
        captured.ChildWindowName = child;
        captured.FirstWindowText = first;
        captured.AllApplicationsRunning = running;
        captured.WindowTreeText = tree;
        defs.ProcessWindowInformation(focus, child, first, running);
    }

    RecordingDefinitionsService service;
};

TEST_F(MatchingTest, ConditionTable)
{
    struct Case {
        const char *name;
        QString userWindowDef;  // slot 0, "" for no user definition
        QString userDef;
        QString serviceWindowDef;  // slot 20
        QString focus, child, first, running, tree;
        const char *expected;  // "user", "service" or "default"
    };
    const QString notepad = QStringLiteral("UNTITLED - NOTEPAD");
    const QString u = QStringLiteral("u,,20,");
    const Case cases[] = {
        {"= needs the title to start with the text", {}, {}, "=NOTEPAD", notepad, {}, {}, {}, {},
         "default"},
        {"+ finds the text anywhere in the title", {}, {}, "+NOTEPAD", notepad, {}, {}, {}, {},
         "service"},
        {"= with the start of the title", {}, {}, "=UNTITLED", notepad, {}, {}, {}, {}, "service"},
        {"token 1 is compared without upper-casing it", {}, {}, "+notepad", notepad, {}, {}, {}, {},
         "default"},
        {"> looks in the application titles", {}, {}, ">GEDIT", notepad, {}, {},
         ":APP 1:UNTITLED - NOTEPAD:APP 2:NOTES - GEDIT", {}, "service"},
        {"token 1 shorter than three characters", {}, {}, "+N", notepad, {}, {}, {}, {}, "default"},
        {"another type character", {}, {}, "*NOTEPAD", notepad, {}, {}, {}, {}, "default"},
        {"an empty window definition", {}, {}, "", notepad, {}, {}, {}, {}, "default"},
        {"condition texts are upper-cased", {}, {}, "+UNTITLED,FC_MC=notepad", notepad, {}, {}, {},
         {}, "service"},
        {"condition codes are upper-cased", {}, {}, "+UNTITLED,fc_mc=notepad", notepad, {}, {}, {},
         {}, "service"},
        {"FC_MC= failing", {}, {}, "+UNTITLED,FC_MC=wordpad", notepad, {}, {}, {}, {}, "default"},
        {"FC_ST= holding", {}, {}, "+NOTEPAD,FC_ST=untitled", notepad, {}, {}, {}, {}, "service"},
        {"FC_ST= failing", {}, {}, "+NOTEPAD,FC_ST=notepad", notepad, {}, {}, {}, {}, "default"},
        {"FC_NOT_MC= failing", {}, {}, "+NOTEPAD,FC_NOT_MC=untitled", notepad, {}, {}, {}, {},
         "default"},
        {"FC_NOT_MC= holding", {}, {}, "+NOTEPAD,FC_NOT_MC=wordpad", notepad, {}, {}, {}, {},
         "service"},
        {"WN_MC= in the application titles", {}, {}, "+NOTEPAD,WN_MC=xterm", notepad, {}, {},
         ":APP 1:XTERM", {}, "service"},
        {"CW_MC= in the child window", {}, {}, "+NOTEPAD,CW_MC=name", notepad, "CUSTOMER NAME", {},
         {}, {}, "service"},
        {"CW_ST= holding", {}, {}, "+NOTEPAD,CW_ST=cust", notepad, "CUSTOMER NAME", {}, {}, {},
         "service"},
        {"CW_ST= failing", {}, {}, "+NOTEPAD,CW_ST=name", notepad, "CUSTOMER NAME", {}, {}, {},
         "default"},
        {"FC_TEXT= in the first window text", {}, {}, "+NOTEPAD,FC_TEXT=postcode", notepad, {},
         "    <WIN_POSTCODE>", {}, {}, "service"},
        {"FC_TEXT= only in the outline", {}, {}, "+NOTEPAD,FC_TEXT=postcode", notepad, {}, {}, {},
         "       <WIN_POSTCODE>  ", "service"},
        {"FC_TEXT= nowhere", {}, {}, "+NOTEPAD,FC_TEXT=postcode", notepad, {}, {}, {}, {},
         "default"},
        {"all conditions must hold", {}, {}, "+NOTEPAD,FC_ST=untitled,CW_MC=zzz", notepad, "NAME",
         {}, {}, {}, "default"},
        {"unknown codes, tokens without = and empty tokens pass", {}, {},
         "+NOTEPAD,ZZ_MC=1,JUNK,,", notepad, {}, {}, {}, {}, "service"},
        {"a condition text may hold =", {}, {}, "+NOTEPAD,FC_MC=A=B", "A=B NOTEPAD", {}, {}, {}, {},
         "service"},
        {"the user slot wins over a service slot", "+NOTEPAD", u, "+NOTEPAD", notepad, {}, {}, {},
         {}, "user"},
        {"a user slot that does not hold", "+WORDPAD", u, "+NOTEPAD", notepad, {}, {}, {}, {},
         "service"},
        {"a matching slot with an empty Def is skipped", "+NOTEPAD", {}, "+NOTEPAD", notepad, {},
         {}, {}, {}, "service"},
        {"nothing holds: the default definition", "+WORDPAD", u, "+WORDPAD", notepad, {}, {}, {},
         {}, "default"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Load({{QStringLiteral("320"), QStringLiteral("Service app"), c.serviceWindowDef,
               QStringLiteral("Svc1,Svc2,20,")}});
        defs.SaveDefinitions(0, QStringLiteral("User app"), c.userWindowDef, c.userDef);
        match = MatchResult{};
        defs.InterfaceWithDefinitionID = 999;
        Capture(c.focus, c.child, c.first, c.running, c.tree);

        const std::string expected = c.expected;
        if (expected == "user") {
            EXPECT_EQ(match.ApplicationDescription, QStringLiteral("User app"));
            EXPECT_EQ(match.CurrentDefinition, u);
            EXPECT_EQ(match.PasteTarget1, QStringLiteral("u"));
            EXPECT_EQ(defs.InterfaceWithDefinitionID, 0);
            EXPECT_TRUE(defs.UserDefinitionMatched);
            EXPECT_EQ(defs.MatchedSlot, 0);
        } else if (expected == "service") {
            EXPECT_EQ(match.ApplicationDescription, QStringLiteral("Service app"));
            EXPECT_EQ(match.CurrentDefinition, QStringLiteral("Svc1,Svc2,20,"));
            EXPECT_EQ(match.PasteTarget1, QStringLiteral("Svc1"));
            EXPECT_EQ(match.PasteTarget2, QStringLiteral("Svc2"));
            EXPECT_EQ(defs.InterfaceWithDefinitionID, 320);
            EXPECT_FALSE(defs.UserDefinitionMatched);
            EXPECT_EQ(defs.MatchedSlot, 20);
        } else {
            EXPECT_EQ(match.CurrentDefinition, DefaultDefinition);
            EXPECT_EQ(match.ApplicationDescription, QStringLiteral("Anything"));
            EXPECT_EQ(match.PasteTarget1, QStringLiteral("Anything"));
            EXPECT_EQ(match.PasteTarget2, QString());
            EXPECT_EQ(defs.InterfaceWithDefinitionID, 999);  // kept
            EXPECT_FALSE(defs.UserDefinitionMatched);
        }
    }
}

// What the definition chosen when nothing matches does: every filled field but the country
// typed and followed by Enter, a field without data left out whole, 30 ms between the pieces.
TEST_F(MatchingTest, DefaultDefinitionTypesEachFilledFieldWithEnter)
{
    struct Recorder : DeliveryTarget {
        QStringList events;
        bool ActivateCapturedWindow() override { return true; }
        void PlayFinished() override {}
        void SendKeyString(const QString &script) override { events << script; }
        bool PutClipboardText(const QString &text) override
        {
            events << "clip:" + text;
            return true;
        }
        bool WaitClipboardFetched(int) override { return true; }
        void MouseMoveAndClick(int, int, bool) override { events << QStringLiteral("mouse"); }
        void Pause(double ms) override { pauses << ms; }
        void ProcessMessages() override {}
        bool CapsLockIsOn() override { return false; }
        QList<double> pauses;
    } target;
    Load({{QStringLiteral("21"), QStringLiteral("Sage"), QStringLiteral("=SAGE"), QStringLiteral(",,20,")}});
    Capture(QStringLiteral("Some Editor"));
    ASSERT_EQ(match.ApplicationDescription, QStringLiteral("Anything"));
    defs.SetDeliveryTarget(&target);
    QString company = QStringLiteral("Acme (UK) Ltd"), line1 = QStringLiteral("1 High St"),
            line2 = QStringLiteral("Old Town"), line3, town = QStringLiteral("Bath"),
            county = QStringLiteral("Somerset"), country = QStringLiteral("United Kingdom");
    bool doNotOffer = false;
    QString collected;
    defs.PlayCommandLine(1, company, line1, line2, line3, town, county, QStringLiteral("BA1 1AA"),
                         false, country, doNotOffer, collected);
    EXPECT_EQ(target.events, QStringList({"Acme {(}UK{)} Ltd", "{enter}", "1 High St", "{enter}",
                                          "Old Town", "{enter}", "Bath", "{enter}", "Somerset",
                                          "{enter}", "BA1 1AA", "{enter}"}));
    ASSERT_FALSE(target.pauses.isEmpty());
    EXPECT_EQ(target.pauses.first(), 30.0);
    EXPECT_TRUE(defs.PlayError.isEmpty());
}

TEST_F(MatchingTest, KeywordDefinitionsGiveTheirCaptions)
{
    Load({{QStringLiteral("21"), QStringLiteral("GoldMine"), QStringLiteral("+GOLDMINE"),
           GoldmineKeyword},
          {QStringLiteral("22"), QStringLiteral("ACT!"), QStringLiteral("+ACT!"), ActKeyword}});
    Capture(QStringLiteral("GOLDMINE - CONTACTS"));
    EXPECT_EQ(match.CurrentDefinition, GoldmineKeyword);
    EXPECT_EQ(match.PasteTarget1, QStringLiteral("Goldmine"));
    EXPECT_EQ(match.PasteTarget2, QString());
    Capture(QStringLiteral("ACT! PREMIUM"));
    EXPECT_EQ(match.CurrentDefinition, ActKeyword);
    EXPECT_EQ(match.PasteTarget1, QString());
    EXPECT_EQ(match.PasteTarget2, QString());
}

TEST_F(MatchingTest, AnIdThatIsNoNumberIsNoIdAndTheMatchStands)
{
    Load({{QStringLiteral("abc"), QStringLiteral("Odd"), QStringLiteral("+ODD"),
           QStringLiteral("O1,,20,")}});
    Capture(QStringLiteral("ODD WINDOW"));
    EXPECT_EQ(match.ApplicationDescription, QStringLiteral("Odd"));
    EXPECT_EQ(match.PasteTarget1, QStringLiteral("O1"));
    EXPECT_EQ(defs.InterfaceWithDefinitionID, -1);
    EXPECT_FALSE(defs.UserDefinitionMatched);
    const QString log = Path(QStringLiteral("Error1.log"));
    EXPECT_EQ(ReadBytes(log).count("Definition ID is not a number"), 1);
    Capture(QStringLiteral("ODD WINDOW"));
    EXPECT_EQ(ReadBytes(log).count("Definition ID is not a number"), 1);  // logged once
}

TEST_F(MatchingTest, SlotsAboveTheTopDefinitionAreNotConsulted)
{
    Load({{QStringLiteral("20"), QStringLiteral("A"), QStringLiteral("+AAA"), QStringLiteral("a,")}});
    defs.SaveDefinitions(21, QStringLiteral("B"), QStringLiteral("+BBB"), QStringLiteral("b,"));
    Capture(QStringLiteral("BBB"));
    EXPECT_EQ(match.CurrentDefinition, DefaultDefinition);
    defs.TopDefinition = 21;
    Capture(QStringLiteral("BBB"));
    EXPECT_EQ(match.CurrentDefinition, QStringLiteral("b,"));
}

TEST_F(MatchingTest, TheUploadFollowsOnlyAUserDefinitionMatchedInThisCallUp)
{
    Load({{QStringLiteral("40"), QStringLiteral("S"), QStringLiteral("+SERVICE"),
           QStringLiteral("s,")}});
    defs.SaveDefinitions(5, QStringLiteral("Mine"), QStringLiteral("+MINE"), QStringLiteral("m,"));
    defs.SendToServerFlag(5);

    Capture(QStringLiteral("MINE"));
    Capture(QStringLiteral("NOTHING DEFINED"));  // keeps ID 5, but no user definition matched
    EXPECT_EQ(defs.InterfaceWithDefinitionID, 5);
    defs.SendMatchedUserDefinitionIfNeedBe(captured.ApplicationWhichHasFocus, {});
    Capture(QStringLiteral("SERVICE"));
    defs.SendMatchedUserDefinitionIfNeedBe(captured.ApplicationWhichHasFocus, {});
    EXPECT_TRUE(service.uploads.empty());
    EXPECT_TRUE(QFile::exists(InterfaceDefClass::MarkerPath(5)));

    Capture(QStringLiteral("MINE"));
    defs.SendMatchedUserDefinitionIfNeedBe(captured.ApplicationWhichHasFocus, {});
    EXPECT_EQ(service.uploads.size(), 1u);
    EXPECT_FALSE(QFile::exists(InterfaceDefClass::MarkerPath(5)));
}

TEST(ConditionTexts, SplitAndTranslate)
{
    QString command, parm;
    InterfaceDefClass::GetCommandAndParm(QStringLiteral("FC_MC=a=b"), command, parm);
    EXPECT_EQ(command, QStringLiteral("FC_MC="));
    EXPECT_EQ(parm, QStringLiteral("a=b"));
    InterfaceDefClass::GetCommandAndParm(QStringLiteral("JUNK"), command, parm);
    EXPECT_EQ(command, QStringLiteral("JUNK"));
    EXPECT_EQ(parm, QString());

    EXPECT_EQ(InterfaceDefClass::GetCommandAndParmForCombo(QStringLiteral(" cw_st=Name"), command,
                                                           parm),
              QStringLiteral("C:Focus Child Window Title must Start with"));
    EXPECT_EQ(parm, QStringLiteral("Name"));
    EXPECT_EQ(InterfaceDefClass::GetCommandAndParmForCombo(QStringLiteral("XX=1"), command, parm),
              QString());

    const QStringList texts = InterfaceDefClass::FurtherConditionTexts();
    const QStringList codes{"FC_MC=", "FC_ST=", "FC_NOT_MC=", "WN_MC=", "CW_MC=", "CW_ST=",
                            "FC_TEXT="};
    ASSERT_EQ(texts.size(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(InterfaceDefClass::GetCommandFromCombo(texts[i]), codes[i]);
    EXPECT_EQ(InterfaceDefClass::GetCommandFromCombo(QStringLiteral("a:application title must "
                                                                    "contain")),
              QString());

    QComboBox main, further;
    main.addItem(QStringLiteral("left over"));
    InterfaceDefClass::GetCommandAndParmForComboLoadMain(&main);
    ASSERT_EQ(main.count(), 3);
    EXPECT_EQ(main.itemText(0), QStringLiteral("A:Application Title Starts with"));
    EXPECT_EQ(main.itemText(1), QStringLiteral("A:Application title contains"));
    EXPECT_EQ(main.itemText(2), QStringLiteral("B:Applications running must contain"));
    InterfaceDefClass::GetCommandAndParmForComboLoad(&further);
    ASSERT_EQ(further.count(), 7);
    EXPECT_EQ(further.itemText(6), QStringLiteral("D:Any Text in first window"));
}

} // namespace
