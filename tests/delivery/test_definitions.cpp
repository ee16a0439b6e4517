// The definition store: both files byte for byte, the slot table, the reader's edge cases,
// the bounded fetch of a missing service file and the upload markers.
#include "common/system.h"
#include "common/text.h"
#include "delivery/starter_definitions.h"
#include "tests/delivery/definitions_fixture.h"

#include <QDate>
#include <QLocale>

#include <cfloat>

using namespace korval;
using korval::testing::DefinitionsFixture;
using korval::testing::RecordingDefinitionsService;

namespace {

const QByteArray ServiceFile =
    "<Definitions><DefinitionsVersion>12.5</DefinitionsVersion>\r\n"
    "<LastUpdated>01/02/2026</LastUpdated>\r\n"
    "<DefData>\r\n"
    "<ID>301</ID><Desc>Editor</Desc><WindowDef>+GEDIT</WindowDef><def>Paste,,20,,,,,0,,,,</def>\r\n"
    "<ID>302</ID><Desc>Browser</Desc><WindowDef>+FIREFOX,FC_MC=form</WindowDef>"
    "<def>GOLDMINE_DDE</def>\r\n"
    "</DefData></Definitions>\r\n";

class DefinitionStoreTest : public DefinitionsFixture<> {
protected:
    void SetUp() override
    {
        DefinitionsFixture::SetUp();
        defs.SetDefinitionsService(&service);
    }

    RecordingDefinitionsService service;
};

TEST_F(DefinitionStoreTest, InitWithoutUserFileGivesTwentyEmptyUserSlotsAndReadsServiceFile)
{
    WriteBytes(Path(DefinitionsFileName), ServiceFile);
    defs.Init();

    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(defs.GetID(i), QString::number(i));
        EXPECT_EQ(defs.GetDecription(i), QStringLiteral("User Defined ") + QString::number(i + 1));
        EXPECT_EQ(defs.GetWindowDef(i), QString());
        EXPECT_EQ(defs.GetDef(i), QString());
    }
    EXPECT_EQ(defs.GetID(20), QStringLiteral("301"));
    EXPECT_EQ(defs.GetDecription(20), QStringLiteral("Editor"));
    EXPECT_EQ(defs.GetWindowDef(20), QStringLiteral("+GEDIT"));
    EXPECT_EQ(defs.GetDef(20), QStringLiteral("Paste,,20,,,,,0,,,,"));
    EXPECT_EQ(defs.GetDef(21), QStringLiteral("GOLDMINE_DDE"));
    EXPECT_EQ(defs.TopDefinition, 21);
    EXPECT_DOUBLE_EQ(defs.CurrentDefVersionNo, 12.5);
    EXPECT_EQ(defs.DefinitionsLastUpdated, QStringLiteral("01/02/2026"));
    EXPECT_DOUBLE_EQ(defs.CurrentProgVersionNo, 2.072);
    EXPECT_EQ(service.updates, 0);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(DefinitionStoreTest, ServiceFileEdgeCases)
{
    struct Case {
        const char *name;
        QByteArray file;
        int top;
        double version;
    };
    const Case cases[] = {
        {"empty DefData fills slot 20 with empty texts", "<DefinitionsVersion>3</DefinitionsVersion>"
                                                         "<DefData></DefData>", 20, 3},
        {"no DefData end tag runs to the end",
         "<DefData><ID>5</ID><Desc>A</Desc><WindowDef>+A</WindowDef><def>x,</def>", 20, 0},
        {"fewer than 10 characters after the last record end the reading",
         "<DefData><ID>5</ID><Desc>A</Desc><WindowDef>+A</WindowDef><def>x,</def>\r\n  \r\n"
         "</DefData>", 20, 0},
        {"10 or more trailing characters fill one further, empty slot",
         "<DefData><ID>5</ID><Desc>A</Desc><WindowDef>+A</WindowDef><def>x,</def>"
         "<!-- trailing text here --></DefData>", 21, 0},
        {"a version that is no number is 0",
         "<DefinitionsVersion>v2</DefinitionsVersion><DefData></DefData>", 20, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Path(DefinitionsFileName), c.file);
        InterfaceDefClass store(dataPath, captured, match);
        store.Init();
        EXPECT_EQ(store.TopDefinition, c.top);
        EXPECT_DOUBLE_EQ(store.CurrentDefVersionNo, c.version);
        if (c.top == 21) {
            EXPECT_EQ(store.GetDef(20), QStringLiteral("x,"));
            EXPECT_EQ(store.GetDef(21), QString());
            EXPECT_EQ(store.GetID(21), QString());
        }
    }
}

TEST_F(DefinitionStoreTest, SaveUserDefinedWritesTheExactFileAndInitReadsItBack)
{
    WriteBytes(Path(DefinitionsFileName), ServiceFile);
    defs.Init();
    defs.SaveDefinitions(0, QStringLiteral("My editor"), QStringLiteral("+MOUSEPAD"),
                         QStringLiteral("Paste,,20,,,,,0,,,,,1,LINE1,{tab},"));
    defs.SaveDefinitions(19, QStringLiteral("Last"), QStringLiteral(">XTERM,FC_MC=x=y"),
                         QStringLiteral("ACT_DDE"));
    ASSERT_TRUE(defs.SaveUserDefined());

    QByteArray expected = "<LastUpdated>"
                        + QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat)
                              .toUtf8()
                        + "</LastUpdated>\r\n";
    for (int i = 0; i < 20; ++i) {
        QByteArray desc = "User Defined " + QByteArray::number(i + 1);
        QByteArray windowDef, def;
        if (i == 0) {
            desc = "My editor";
            windowDef = "+MOUSEPAD";
            def = "Paste,,20,,,,,0,,,,,1,LINE1,{tab},";
        } else if (i == 19) {
            desc = "Last";
            windowDef = ">XTERM,FC_MC=x=y";
            def = "ACT_DDE";
        }
        expected += "<ID>" + QByteArray::number(i) + "</ID><Desc>" + desc + "</Desc><WindowDef>"
                  + windowDef + "</WindowDef><def>" + def + "</def>\r\n";
    }
    EXPECT_EQ(ReadBytes(Path(UserDefinitionsFileName)), expected);

    InterfaceDefClass again(dataPath, captured, match);
    again.Init();
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(again.GetID(i), QString::number(i));
        EXPECT_EQ(again.GetDecription(i), defs.GetDecription(i));
        EXPECT_EQ(again.GetWindowDef(i), defs.GetWindowDef(i));
        EXPECT_EQ(again.GetDef(i), defs.GetDef(i));
    }
    EXPECT_EQ(again.GetDef(20), QStringLiteral("Paste,,20,,,,,0,,,,"));
}

TEST_F(DefinitionStoreTest, TagTextsInValuesAreRemovedOnSaveSoNoSlotShifts)
{
    WriteBytes(Path(DefinitionsFileName), ServiceFile);
    defs.Init();
    defs.SaveDefinitions(3, QStringLiteral("a</Desc>b<ID>"), QStringLiteral("+X</WindowDef>"),
                         QStringLiteral("p,<De<def>sc>,20,</def>"));
    defs.SaveDefinitions(4, QStringLiteral("Four"), QStringLiteral("+FOUR"), QStringLiteral("f,"));
    ASSERT_TRUE(defs.SaveUserDefined());
    const QByteArray bytes = ReadBytes(Path(UserDefinitionsFileName));
    EXPECT_TRUE(bytes.contains("<ID>3</ID><Desc>ab</Desc><WindowDef>+X</WindowDef>"
                               "<def>p,,20,</def>\r\n"));

    InterfaceDefClass again(dataPath, captured, match);
    again.Init();
    EXPECT_EQ(again.GetDecription(3), QStringLiteral("ab"));
    EXPECT_EQ(again.GetDef(3), QStringLiteral("p,,20,"));
    EXPECT_EQ(again.GetDecription(4), QStringLiteral("Four"));
    EXPECT_EQ(again.GetWindowDef(4), QStringLiteral("+FOUR"));
    EXPECT_EQ(again.GetDecription(5), QStringLiteral("User Defined 6"));
}

TEST_F(DefinitionStoreTest, MissingServiceFileIsFetchedABoundedNumberOfTimes)
{
    // The service writes the file on its second attempt.
    service.onUpdate = [&](int attempt) {
        if (attempt == 2)
            WriteBytes(Path(DefinitionsFileName), ServiceFile);
    };
    defs.Init();
    EXPECT_EQ(service.updates, 2);
    EXPECT_EQ(defs.TopDefinition, 21);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(ReadBytes(Path(QStringLiteral("Error1.log")))
                    .contains("Cannot find " + dataPath.toUtf8() + "/Definitions.xml so got from web "
                                                                   "server!"));
}

TEST_F(DefinitionStoreTest, ServiceThatNeverDeliversLeavesTheUserSlotsAndTellsOnce)
{
    defs.SaveDefinitions(20, QStringLiteral("old"), QStringLiteral("+OLD"), QStringLiteral("o,"));
    defs.Init();
    EXPECT_EQ(service.updates, InterfaceDefClass::InitAttempts);
    EXPECT_EQ(defs.TopDefinition, 20);
    EXPECT_EQ(defs.GetDef(20), QString());
    EXPECT_EQ(defs.GetDecription(0), QStringLiteral("User Defined 1"));
    ASSERT_EQ(boxes.size(), 1);

    defs.Init();  // a second run asks again but does not tell again
    EXPECT_EQ(service.updates, 2 * InterfaceDefClass::InitAttempts);
    EXPECT_EQ(boxes.size(), 1);
}

TEST_F(DefinitionStoreTest, SaveReplacesTheServiceFileWhole)
{
    WriteBytes(Path(DefinitionsFileName), ServiceFile);
    ASSERT_TRUE(defs.Save(QStringLiteral("<DefinitionsVersion>2</DefinitionsVersion>")));
    EXPECT_EQ(ReadBytes(Path(DefinitionsFileName)), "<DefinitionsVersion>2</DefinitionsVersion>");
    // No second spelling of the file is ever made.
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("Definitions.XML"))));
}

TEST_F(DefinitionStoreTest, UploadMarkersCountSavesAndAreRemovedByTheUpload)
{
    WriteBytes(Path(DefinitionsFileName), ServiceFile);
    defs.Init();
    defs.SaveDefinitions(7, QStringLiteral("Seven"), QStringLiteral("+SEVEN"), QStringLiteral("s,"));
    const QString marker = Path(QStringLiteral("SendFlg07.log"));
    EXPECT_EQ(InterfaceDefClass::MarkerPath(7), marker);

    defs.SendToServerIfNeedBe(7, QStringLiteral("T"), QStringLiteral("C"), true);
    EXPECT_TRUE(service.uploads.empty());  // no marker: nothing happens

    defs.SendToServerFlag(7);
    defs.SendToServerFlag(7);
    const QList<QByteArray> lines = ReadBytes(marker).split('\n');
    ASSERT_EQ(lines.size(), 3);  // two lines and the end after the last
    EXPECT_TRUE(lines[0].startsWith("Send\tss\tss\t\t\t\t"));

    defs.SendToServerIfNeedBe(7, QStringLiteral("APP"), QStringLiteral("CHILD"), false);
    ASSERT_EQ(service.uploads.size(), 1u);
    EXPECT_TRUE(QFile::exists(marker));
    defs.SendToServerIfNeedBe(7, QStringLiteral("APP"), QStringLiteral("CHILD"), true);
    ASSERT_EQ(service.uploads.size(), 2u);
    EXPECT_EQ(service.uploads[1].desc, QStringLiteral("Seven"));
    EXPECT_EQ(service.uploads[1].windowDef, QStringLiteral("+SEVEN"));
    EXPECT_EQ(service.uploads[1].def, QStringLiteral("s,"));
    EXPECT_EQ(service.uploads[1].title, QStringLiteral("APP"));
    EXPECT_EQ(service.uploads[1].child, QStringLiteral("CHILD"));
    EXPECT_FALSE(QFile::exists(marker));
    defs.SendToServerIfNeedBe(7, QStringLiteral("APP"), QStringLiteral("CHILD"), true);
    EXPECT_EQ(service.uploads.size(), 2u);
}

TEST_F(DefinitionStoreTest, SlotNumbersOutsideTheTableReadEmptyAndWriteNothing)
{
    defs.SaveDefinitions(1000, QStringLiteral("Last"), QStringLiteral("+LAST"), QStringLiteral("l,"));
    EXPECT_EQ(defs.GetDef(1000), QStringLiteral("l,"));
    defs.SaveDefinitions(1001, QStringLiteral("Beyond"), QStringLiteral("+B"), QStringLiteral("b,"));
    EXPECT_EQ(defs.GetDef(1001), QString());
    EXPECT_EQ(defs.GetDecription(-1), QString());
    defs.SendToServerFlag(-1);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("SendFlg-1.log"))));
}

TEST_F(DefinitionStoreTest, DeleteUserDefinedSettingsRemovesOnlyTheFile)
{
    defs.SaveDefinitions(2, QStringLiteral("Two"), QStringLiteral("+TWO"), QStringLiteral("t,"));
    ASSERT_TRUE(defs.SaveUserDefined());
    defs.DeleteUserDefinedSettings();
    EXPECT_FALSE(QFile::exists(Path(UserDefinitionsFileName)));
    EXPECT_EQ(defs.GetDecription(2), QStringLiteral("Two"));
}

TEST_F(DefinitionStoreTest, KeywordsAreWholeTextsInTheirCase)
{
    EXPECT_TRUE(IsKeywordDefinition(QStringLiteral("GOLDMINE_DDE")));
    EXPECT_TRUE(IsKeywordDefinition(QStringLiteral("COMOBJECT")));
    EXPECT_FALSE(IsKeywordDefinition(QStringLiteral("goldmine_dde")));
    EXPECT_FALSE(IsKeywordDefinition(QStringLiteral("ACT_DDE,")));
}

TEST_F(DefinitionStoreTest, StarterDefinitionsAreCompleteAndMatchCommonApplications)
{
    EXPECT_TRUE(InstallStarterDefinitions(dataPath));
    EXPECT_FALSE(InstallStarterDefinitions(dataPath));  // an existing file is kept
    defs.Init();
    EXPECT_EQ(service.updates, 0);
    EXPECT_GT(defs.CurrentDefVersionNo, 0);
    ASSERT_GE(defs.TopDefinition, 25);
    for (int slot = 20; slot <= defs.TopDefinition; ++slot) {
        SCOPED_TRACE(slot);
        const QString def = defs.GetDef(slot);
        EXPECT_EQ(def.count(u','), DefFieldCount);
        EXPECT_TRUE(def.endsWith(u','));
        EXPECT_GE(defs.GetWindowDef(slot).size(), 3);
        EXPECT_EQ(defs.GetWindowDef(slot), defs.GetWindowDef(slot).toUpper());
    }
    const struct {
        const char *title;
        const char *desc;
    } cases[] = {
        {"XTERM", "XTerm terminal"},
        {"TERMINAL - USER@HOST: ~", "Terminal"},
        {"*UNTITLED DOCUMENT 1 - GEDIT", "Text editor (gedit)"},
        {"UNTITLED 1 - MOUSEPAD", "Text editor (Mousepad)"},
        {"SIGN UP \u2014 MOZILLA FIREFOX", "Web form (Firefox)"},
        {"SIGN UP - CHROMIUM", "Web form (Chromium)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        defs.ProcessWindowInformation(QString::fromUtf8(c.title), {}, {}, {});
        EXPECT_EQ(match.ApplicationDescription, QString::fromUtf8(c.desc));
    }
}

TEST_F(DefinitionStoreTest, TerminalPasteKeysComeFromTheUserSetting)
{
    WriteBytes(Path(DefinitionsFileName), ServiceFile);
    defs.Init();
    EXPECT_EQ(defs.TerminalPasteKeys, QStringLiteral("+{INSERT}"));
    SaveSetting(SettingsApplication, QStringLiteral("Delivery"), QStringLiteral("TerminalPasteKeys"),
                QStringLiteral("^+v"));
    defs.Init();
    EXPECT_EQ(defs.TerminalPasteKeys, QStringLiteral("^+v"));
}

TEST(LeadingNumber, ReadsTheNumberAtTheStart)
{
    const struct {
        const char *text;
        double value;
    } cases[] = {
        {"12.5abc", 12.5}, {"  20", 20},      {"\t7", 7},        {"-3", -3},
        {"\r\n 8", 8},
        {"+4", 4},         {"abc", 0},        {"", 0},            {"-", 0},
        {"1.2.3", 1.2},    {".5", 0.5},       {"5.", 5},          {"1e3", 1000},
        {"2.5E-1x", 0.25}, {"3e", 3},         {"3e+", 3},         {"e5", 0},
        {"1e-400", 0},     {"1e400", DBL_MAX}, {"-0.5e999", -DBL_MAX},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(LeadingNumber(QString::fromLatin1(c.text)), c.value) << c.text;
    EXPECT_DOUBLE_EQ(LeadingNumber(QString(400, u'9')), DBL_MAX);
}

} // namespace
