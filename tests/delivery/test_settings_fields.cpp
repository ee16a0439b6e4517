// The definitions editor's inputs: what a stored definition shows, and what the inputs store
// back into Desc, WindowDef and Def.
#include "test_settings_fixture.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <functional>

namespace korval::testing {
namespace {

const QList<QStringList> TemplateGroups(const QString &firstBefore)
{
    QList<QStringList> groups{{firstBefore, "0", "LINE1", "{Tab}"}};
    for (const char *name : {"LINE2", "LINE3", "TOWN", "COUNTY", "POSTCODE", "COUNTRY"})
        groups.append({"", "0", QString::fromLatin1(name), "{Tab}"});
    return groups;
}

class SettingsFields : public SettingsFixture {
protected:
    // Shows user slot `slot` in the editor.
    frmEditSettings &Show(int slot)
    {
        frmEditSettings &f = Open();
        f.List1->setCurrentRow(slot);
        EXPECT_EQ(f.CurrentUserSlot, slot);
        return f;
    }
};

TEST_F(SettingsFields, FreshSlotShowsTheTemplateAndCountsAsUnchanged)
{
    frmEditSettings &f = Show(2);
    EXPECT_EQ(f.InpDesc->text(), QStringLiteral("User Defined 3"));
    EXPECT_EQ(Text(f.InpAppTitle), QStringLiteral("A:Application Title Starts with"));
    EXPECT_EQ(f.InpStartTitle->text(), QString());
    EXPECT_EQ(Text(f.InpCond1), QString());
    EXPECT_EQ(Text(f.InpSpeed2), QStringLiteral("Each Key"));
    const char *orders[8] = {"Not Used", "1", "2", "3", "4", "5", "6", "7"};
    for (int row = 0; row < 8; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Text(f.InpButtonOrder[size_t(row)]), QString::fromLatin1(orders[row]));
        EXPECT_EQ(Text(f.InpButtonOrder[size_t(15 - row)]), QString::fromLatin1(orders[row]));
        EXPECT_EQ(Text(f.Combo1[size_t(row)]), row == 0 ? QString() : QStringLiteral("{Tab}"));
        EXPECT_FALSE(f.Check1[size_t(row)]->isChecked());
    }
    EXPECT_EQ(Text(f.InpPlayBefore[1]), QStringLiteral("{home}{shift}{end}{del}"));
    EXPECT_EQ(Text(f.InpPlayBefore[14]), QStringLiteral("{home}{shift}{end}"));
    EXPECT_FALSE(f.DefChangedFlg);

    f.List1->setCurrentRow(4);
    EXPECT_FALSE(QFile::exists(defs.UserDefinitionsPath()));
    EXPECT_EQ(defs.GetDef(2), QString());
    EXPECT_FALSE(QFile::exists(InterfaceDefClass::MarkerPath(2)));
}

// One stored definition: what the inputs show, an edit, and what is stored after the save.
struct RoundTrip {
    const char *name;
    QString windowDef;
    QString def;
    std::function<void(frmEditSettings &)> check;
    std::function<void(frmEditSettings &)> edit;
    QString savedWindowDef;
    QString savedDef;
};

TEST_F(SettingsFields, StoredDefinitionsShowAndStoreBack)
{
    const QStringList plainHeader{"", "", "1", "", "", "", "", "0", "|", "|", ""};
    const QList<QStringList> oneGroup{{"", "0", "LINE1", "{tab}"}};
    const std::vector<RoundTrip> cases{
        {"template saved after an edit: {shift} is stored as +", "", "",
         [](frmEditSettings &) {},
         [](frmEditSettings &f) { f.InpBut1Desc[0]->setText(QStringLiteral("Paste")); },
         "=,",
         DefText({"Paste", "", "1", "", "", "", "", "0", "|", "|", ""},
                 TemplateGroups("{home}+{end}{del}"), TemplateGroups("{home}+{end}"))},
        {"ctrl keys show in braces and are stored as ^", "=APP", DefText({"", "", "1", "^c"}, {{"^v", "0", "LINE1", "%{tab}"}}, {}),
         [](frmEditSettings &f) {
             EXPECT_EQ(Text(f.InpPlayBefore[1]), QStringLiteral("{ctrl}v"));
             EXPECT_EQ(Text(f.Combo1[1]), QStringLiteral("{alt}{tab}"));
             EXPECT_EQ(f.InpBut1Start[0]->text(), QStringLiteral("{ctrl}c"));
         },
         [](frmEditSettings &f) { f.InpPlayBefore[2]->setEditText(QStringLiteral("{Ctrl}v{SHIFT}x")); f.InpButtonOrder[2]->setEditText("2"); },
         "=APP,",
         DefText(plainHeader.mid(0, 3) + QStringList{"^c", "", "", "", "0", "|", "|", ""},
                 {{"^v", "0", "LINE1", "%{tab}"}, {"^v+x", "0", "LINE2", ""}}, {})},
        {"play orders 1 and 3 leave group 2 empty", "=APP",
         DefText(plainHeader, {{"", "1", "TOWN", "{enter}"}, {}, {"", "0", "LINE1", "{tab}"}}, {}),
         [](frmEditSettings &f) {
             EXPECT_EQ(Text(f.InpButtonOrder[4]), QStringLiteral("1"));
             EXPECT_EQ(Text(f.InpButtonOrder[1]), QStringLiteral("3"));
             EXPECT_TRUE(f.Check1[4]->isChecked());
         },
         [](frmEditSettings &) {}, "=APP,",
         DefText(plainHeader, {{"", "1", "TOWN", "{enter}"}, {}, {"", "0", "LINE1", "{tab}"}}, {})},
        {"country names: UK| and empty", "=APP",
         DefText({"", "", "1", "", "", "", "", "0", "UK|"}, oneGroup, {}),
         [](frmEditSettings &f) {
             EXPECT_EQ(f.InpUKName->text(), QStringLiteral("UK"));
             EXPECT_EQ(f.InpUSName->text(), QString());
         },
         [](frmEditSettings &) {}, "=APP,",
         DefText({"", "", "1", "", "", "", "", "0", "UK|", "|"}, oneGroup, {})},
        {"country name without a bar is the US name; a bar typed in a name is dropped", "=APP",
         DefText({"", "", "1", "", "", "", "", "0", "USA"}, oneGroup, {}),
         [](frmEditSettings &f) {
             EXPECT_EQ(f.InpUKName->text(), QString());
             EXPECT_EQ(f.InpUSName->text(), QStringLiteral("USA"));
         },
         [](frmEditSettings &f) { f.InpUKName->setText(QStringLiteral("U|K")); }, "=APP,",
         DefText({"", "", "1", "", "", "", "", "0", "UK|USA", "|"}, oneGroup, {})},
        {"options 1C3", "=APP", DefText({"", "", "1", "", "", "", "", "1C3"}, oneGroup, {}),
         [](frmEditSettings &f) {
             EXPECT_TRUE(f.InpUpperCase->isChecked());
             EXPECT_TRUE(f.InpClickOnBar->isChecked());
             EXPECT_FALSE(f.InpDoNotOfferClipboard->isChecked());
             EXPECT_EQ(Text(f.Combo2), QStringLiteral("Squash Add1-3+Town+County UP"));
         },
         [](frmEditSettings &f) { f.InpDoNotOfferClipboard->setChecked(true); }, "=APP,",
         DefText({"", "", "1", "", "", "", "", "1CB3", "|", "|"}, oneGroup, {})},
        {"options 0", "=APP", DefText({"", "", "1", "", "", "", "", "0"}, oneGroup, {}),
         [](frmEditSettings &f) {
             EXPECT_FALSE(f.InpUpperCase->isChecked());
             EXPECT_FALSE(f.InpClickOnBar->isChecked());
             EXPECT_EQ(Text(f.Combo2), QString());
         },
         [](frmEditSettings &) {}, "=APP,", DefText(plainHeader, oneGroup, {})},
        {"four tokens: the third stays joined and loses its comma",
         "=TITLE,FC_MC=X,CW_ST=Y,WN_MC=Z", DefText(plainHeader, oneGroup, {}),
         [](frmEditSettings &f) {
             EXPECT_EQ(f.InpStartTitle->text(), QStringLiteral("TITLE"));
             EXPECT_EQ(Text(f.InpCond1), QStringLiteral("A:Application title must contain"));
             EXPECT_EQ(f.InpCond1Text->text(), QStringLiteral("X"));
             EXPECT_EQ(Text(f.InpCond2), QStringLiteral("C:Focus Child Window Title must Start with"));
             EXPECT_EQ(f.InpCond2Text->text(), QStringLiteral("Y,WN_MC=Z"));
         },
         [](frmEditSettings &) {}, "=TITLE,FC_MC=X,CW_ST=YWN_MC=Z", DefText(plainHeader, oneGroup, {})},
        {"title with a comma, upper-cased", "", "",
         [](frmEditSettings &) {},
         [](frmEditSettings &f) { f.InpStartTitle->setText(QStringLiteral("Orders, Line 2")); },
         "=ORDERS LINE 2,",
         DefText({"", "", "1", "", "", "", "", "0", "|", "|", ""},
                 TemplateGroups("{home}+{end}{del}"), TemplateGroups("{home}+{end}"))},
        {"contains with a NOT condition", "=X", DefText(plainHeader, oneGroup, {}),
         [](frmEditSettings &) {},
         [](frmEditSettings &f) {
             f.InpAppTitle->setEditText(QStringLiteral("A:Application title contains"));
             f.InpStartTitle->setText(QStringLiteral("Sales"));
             f.InpCond1->setEditText(QStringLiteral("A:Application title must NOT contain"));
             f.InpCond1Text->setText(QStringLiteral("Report"));
         },
         "+SALES,FC_NOT_MC=REPORT", DefText(plainHeader, oneGroup, {})},
        {"texts not in the lists fall back", "=X", DefText({"", "", "30"}, oneGroup, {}),
         [](frmEditSettings &f) { EXPECT_EQ(Text(f.InpSpeed2), QStringLiteral("Each Key")); },
         [](frmEditSettings &f) {
             f.InpAppTitle->setEditText(QStringLiteral("Whatever"));
             f.InpCond2->setEditText(QStringLiteral("Nonsense"));
             f.InpCond2Text->setText(QStringLiteral("q"));
             f.Combo2->setEditText(QStringLiteral("Squash everything"));
         },
         "X,,Q", DefText(plainHeader, oneGroup, {})},
        {"commas and line breaks removed from every text", "=X", DefText(plainHeader, oneGroup, {}),
         [](frmEditSettings &) {},
         [](frmEditSettings &f) {
             f.InpBut1Desc[1]->setText(QStringLiteral("Two, buttons"));
             f.InpBut1End[1]->setText(QStringLiteral("{tab},{enter}"));
             f.Combo1[1]->setEditText(QStringLiteral("{comma}\n,"));
             f.InpPadWith1->setEditText(QStringLiteral("{del},"));
         },
         "=X,",
         DefText({"", "Two buttons", "1", "", "", "", "{tab}{enter}", "0", "|", "{del}|", ""},
                 {{"", "0", "LINE1", "{comma}"}}, {})},
        {"groups of names without a row keep their place", "=X",
         DefText(plainHeader, {{"", "0", "CITY", "{tab}"}, {"", "0", "LINE1", "{tab}"}},
                 {{}, {"", "1", "ZIPCODE", ""}}),
         [](frmEditSettings &f) {
             EXPECT_EQ(Text(f.InpButtonOrder[0]), QStringLiteral("Not Used"));
             EXPECT_EQ(Text(f.InpButtonOrder[1]), QStringLiteral("2"));
         },
         [](frmEditSettings &f) { f.InpButtonOrder[2]->setEditText(QStringLiteral("3")); },
         "=X,",
         DefText(plainHeader,
                 {{"", "0", "CITY", "{tab}"}, {"", "0", "LINE1", "{tab}"}, {"", "0", "LINE2", ""}},
                 {{}, {"", "1", "ZIPCODE", ""}})},
        {"a row taking a kept group's place moves the group on", "=X",
         DefText(plainHeader, {{"", "0", "CITY", "{tab}"}, {"", "0", "LINE1", "{tab}"}}, {}),
         [](frmEditSettings &) {},
         [](frmEditSettings &f) { f.InpButtonOrder[4]->setEditText(QStringLiteral("1")); },
         "=X,",
         DefText(plainHeader,
                 {{"", "0", "TOWN", ""}, {"", "0", "LINE1", "{tab}"}, {"", "0", "CITY", "{tab}"}}, {})},
    };
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(c.name);
        Store(3, QStringLiteral("Mine"), c.windowDef, c.def);
        frmEditSettings &f = Show(3);
        f.loadSettings(3, false);
        c.check(f);
        EXPECT_FALSE(f.DefChangedFlg);
        c.edit(f);
        f.DefChangedFlg = true;
        f.SaveIfNeedBe(false);
        EXPECT_EQ(defs.GetWindowDef(3), c.savedWindowDef);
        EXPECT_EQ(defs.GetDef(3), c.savedDef);
        EXPECT_EQ(defs.GetDef(3).count(u','), DefFieldCount);
        EXPECT_FALSE(f.DefChangedFlg);
        f.List1->setCurrentRow(0);
    }
}

TEST_F(SettingsFields, EmptyDescriptionIsStoredAsUserDefinedWithTheSlot)
{
    frmEditSettings &f = Show(3);
    QTest::keyClicks(f.InpDesc, QStringLiteral("x"));
    EXPECT_TRUE(f.DefChangedFlg);
    f.InpDesc->clear();
    f.SaveIfNeedBe(false);
    EXPECT_EQ(defs.GetDecription(3), QStringLiteral("User Defined 4"));
    EXPECT_EQ(f.List1->item(3)->text(), QStringLiteral("User Defined 4"));
}

TEST_F(SettingsFields, SaveWithoutChangeDoesNothing)
{
    frmEditSettings &f = Show(1);
    const QString caption = f.windowTitle();
    f.InpStartTitle->blockSignals(true);
    f.InpStartTitle->setText(QStringLiteral("Edited quietly"));
    f.InpStartTitle->blockSignals(false);
    f.SaveIfNeedBe(false);
    EXPECT_EQ(f.windowTitle(), caption);
    EXPECT_EQ(defs.GetWindowDef(1), QString());
    EXPECT_FALSE(QFile::exists(defs.UserDefinitionsPath()));
    EXPECT_FALSE(QFile::exists(InterfaceDefClass::MarkerPath(1)));
}

// The save writes "UserDefinitions.xml" whole and marks the slot for upload; a new store read
// from those bytes holds the same definition.
TEST_F(SettingsFields, SaveWritesTheUserFileAndTheMarker)
{
    frmEditSettings &f = Show(7);
    f.InpDesc->setText(QStringLiteral("Accounts <Desc> package"));
    f.InpStartTitle->setText(QStringLiteral("Ledger"));
    f.SaveIfNeedBe(false);
    f.InpDesc->setText(QStringLiteral("Accounts package"));
    f.SaveIfNeedBe(false);

    const QByteArray bytes = ReadBytes(defs.UserDefinitionsPath());
    const QList<QByteArray> lines = bytes.split('\n');
    ASSERT_EQ(lines.size(), 22);  // 21 lines, each ended by CR LF
    EXPECT_TRUE(lines[0].startsWith("<LastUpdated>"));
    const QByteArray expected = "<ID>7</ID><Desc>Accounts package</Desc><WindowDef>=LEDGER,"
                                "</WindowDef><def>"
                              + defs.GetDef(7).toUtf8() + "</def>\r";
    EXPECT_EQ(lines[8], expected);
    EXPECT_EQ(lines[1], QByteArray("<ID>0</ID><Desc>User Defined 1</Desc><WindowDef></WindowDef><def></def>\r"));
    EXPECT_EQ(ReadBytes(InterfaceDefClass::MarkerPath(7)).count('\n'), 2);

    CapturedWindowInfo otherCaptured;
    MatchResult otherMatch;
    InterfaceDefClass reread{dataPath, otherCaptured, otherMatch};
    reread.Init();
    for (int slot = 0; slot < InterfaceDefClass::UserSlotCount; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(reread.GetDecription(slot), defs.GetDecription(slot));
        EXPECT_EQ(reread.GetWindowDef(slot), defs.GetWindowDef(slot));
        EXPECT_EQ(reread.GetDef(slot), defs.GetDef(slot));
    }
    EXPECT_EQ(reread.GetDecription(7), QStringLiteral("Accounts package"));
}

TEST_F(SettingsFields, FailedWriteIsReportedAndTheEditKept)
{
    frmEditSettings &f = Show(0);
    // A folder where the file should be: the whole-file write cannot replace it.
    ASSERT_TRUE(QDir(dataPath).mkdir(UserDefinitionsFileName));
    f.InpDesc->setText(QStringLiteral("Kept"));
    f.SaveIfNeedBe(false);
    EXPECT_EQ(defs.GetDecription(0), QStringLiteral("Kept"));
    EXPECT_TRUE(f.DefChangedFlg);
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().contains(QStringLiteral("could not be saved")));
}

TEST_F(SettingsFields, ChangeMarksFollowTheInputs)
{
    frmEditSettings &f = Show(0);
    struct Mark {
        const char *name;
        std::function<void()> act;
        bool marks;
    };
    const std::vector<Mark> marks{
        {"description typed", [&] { QTest::keyClicks(f.InpDesc, "a"); }, true},
        {"title box clicked", [&] { QTest::mouseClick(f.InpStartTitle, Qt::LeftButton); }, true},
        {"method chosen", [&] { f.InpSpeed2->setEditText(QStringLiteral("Fast")); }, true},
        {"upper case ticked", [&] { f.InpUpperCase->click(); }, true},
        {"only-if-data ticked", [&] { f.Check1[3]->click(); }, true},
        {"captured data edited", [&] { f.InpDetect->setPlainText(QStringLiteral("x")); }, false},
        {"copy list chosen", [&] { f.List2->addItem(QStringLiteral("x")); f.List2->setCurrentRow(0); }, false},
    };
    for (const Mark &m : marks) {
        SCOPED_TRACE(m.name);
        f.loadSettings(0, false);
        ASSERT_FALSE(f.DefChangedFlg);
        m.act();
        EXPECT_EQ(f.DefChangedFlg, m.marks);
    }
}

TEST_F(SettingsFields, PadBoxesShowWithOnlyIfDataRowsButNotPostcode)
{
    frmEditSettings &f = Show(0);
    struct Pad {
        int row;
        bool pad1, pad2;
    };
    for (const Pad &p : {Pad{0, true, false}, Pad{5, true, false}, Pad{6, false, false},
                         Pad{7, true, false}, Pad{8, false, true}, Pad{9, false, false},
                         Pad{15, false, true}}) {
        SCOPED_TRACE(p.row);
        f.loadSettings(0, false);
        f.Check1[size_t(p.row)]->click();
        EXPECT_EQ(!f.InpPadWith1->isHidden(), p.pad1);
        EXPECT_EQ(!f.LabelPadWith1->isHidden(), p.pad1);
        EXPECT_EQ(!f.InpPadWith2->isHidden(), p.pad2);
    }
}

TEST(SettingsText, SymbolsAndCleaning)
{
    QString shown = QStringLiteral("+{end}^v%{tab}");
    EXPECT_EQ(ReplaceSymbols(shown), QStringLiteral("{shift}{end}{ctrl}v{alt}{tab}"));
    EXPECT_EQ(shown, QStringLiteral("{shift}{end}{ctrl}v{alt}{tab}"));
    QString stored = QStringLiteral("{Shift}a{CTRL}b{alt}c");
    EXPECT_EQ(ReplaceSymbols2(stored), QStringLiteral("+a^b%c"));
    EXPECT_EQ(CleanText(QStringLiteral("a,b\r\n,c\t{comma}")), QStringLiteral("abc{comma}"));
    for (int row = 0; row < FieldRowCount; ++row) {
        EXPECT_EQ(GetFieldName(row), GetFieldName(15 - row));
        const int own = row < 8 ? GetFieldNumber(GetFieldName(row)) : GetFieldNumber2(GetFieldName(row));
        EXPECT_EQ(own, row);
    }
    EXPECT_EQ(GetFieldNumber(QStringLiteral("line1")), -1);
    EXPECT_EQ(GetFieldNumber(QStringLiteral("CITY")), -1);
    EXPECT_EQ(MethodCodeFromText(QStringLiteral("Put All on clipboard to paste Manually")), 7);
    EXPECT_EQ(MethodCodeFromText(QStringLiteral("fast")), 1);
    EXPECT_EQ(MethodTextFromCode(QStringLiteral("1000")), QStringLiteral("Debug"));
    EXPECT_EQ(MethodTextFromCode(QStringLiteral("")), QStringLiteral("Each Key"));
}

} // namespace
} // namespace korval::testing
