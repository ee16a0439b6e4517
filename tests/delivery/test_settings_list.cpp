// The definitions editor as a whole: opening and the preselected user definition, the list,
// the play order, copying, "Delete All", the send buttons, closing and the options menu.
#include "test_settings_fixture.h"

#include "common/text.h"
#include "delivery/frmhotkeyassign.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace korval::testing {
namespace {

class SettingsList : public SettingsFixture {
protected:
    int BoxCount(const QString &fragment) const
    {
        int n = 0;
        for (const QString &b : boxes)
            n += b.contains(fragment) ? 1 : 0;
        return n;
    }
    static QString OrderOnFocusOf(const frmEditSettings &f) { return f.OrderOnFocus; }
    static void DeleteLater() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(SettingsList, OpensOnTheMatchedUserDefinition)
{
    Store(5, QStringLiteral("Orders"), QStringLiteral("=ORDERS"), QStringLiteral(",,1,"));
    defs.UserDefinitionMatched = true;
    defs.MatchedSlot = 5;
    frmEditSettings &f = Open();
    EXPECT_TRUE(settingsOpenFlg);
    EXPECT_EQ(f.List1->currentRow(), 5);
    EXPECT_EQ(f.CurrentUserSlot, 5);
    EXPECT_EQ(f.InpDesc->text(), QStringLiteral("Orders"));
    EXPECT_EQ(f.InpStartTitle->text(), QStringLiteral("ORDERS"));
    EXPECT_EQ(f.List1->count(), 20);
}

// The service definition matched here has the ID 5: it is still no user definition.
TEST_F(SettingsList, ServiceOrDefaultMatchOpensTheFirstEntry)
{
    Store(5, QStringLiteral("Orders"), QStringLiteral("=ORDERS"), QStringLiteral(",,1,"));
    defs.ProcessWindowInformation(QStringLiteral("GOLDMINE CRM"), {}, {}, {});
    ASSERT_EQ(defs.InterfaceWithDefinitionID, 5);
    EXPECT_EQ(Open().List1->currentRow(), 0);
    defs.ProcessWindowInformation(QStringLiteral("NOTHING KNOWN"), {}, {}, {});
    EXPECT_EQ(Open().List1->currentRow(), 0);
    EXPECT_EQ(form->InpDesc->text(), QStringLiteral("User Defined 1"));
}

TEST_F(SettingsList, CapturedDataShownAtEachOpening)
{
    captured.ApplicationWhichHasFocus = QStringLiteral("LEDGER - SAGE");
    captured.AllApplicationsRunning = QStringLiteral(":App 1:LEDGER");
    captured.ChildWindowName = QStringLiteral("CUSTOMER");
    captured.FirstWindowText = QStringLiteral("<T>NAME");
    captured.WindowTreeText = QStringLiteral("TREE");
    frmEditSettings &f = Open();
    const QString s = QString(125, u'-') + QStringLiteral("\r\n");
    const QString expected = QStringLiteral("A:Application Title:LEDGER - SAGE\r\n") + s
                           + QStringLiteral("B:Applications running must contain::App 1:LEDGER\r\n") + s
                           + QStringLiteral("C:Focus child window name:CUSTOMER\r\n") + s
                           + QStringLiteral("D:Any text in first window:\r\n<T>NAME\r\nTREE\r\n\r\n");
    // The text box keeps the line breaks as its own paragraph separators.
    QString shown = f.InpDetect->toPlainText();
    EXPECT_EQ(shown, QString(expected).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    f.hide();
    captured.ApplicationWhichHasFocus = QStringLiteral("SECOND CALL");
    Open();
    EXPECT_TRUE(f.InpDetect->toPlainText().startsWith(QStringLiteral("A:Application Title:SECOND CALL\n")));
    EXPECT_FALSE(f.DefChangedFlg);
}

TEST_F(SettingsList, ChoosingAnotherEntryStoresTheShownOne)
{
    frmEditSettings &f = Open();
    f.List1->setCurrentRow(2);
    f.InpDesc->setText(QStringLiteral("Mine"));
    f.InpStartTitle->setText(QStringLiteral("word"));
    f.List1->setCurrentRow(6);
    EXPECT_EQ(defs.GetDecription(2), QStringLiteral("Mine"));
    EXPECT_EQ(defs.GetWindowDef(2), QStringLiteral("=WORD,"));
    EXPECT_TRUE(FileExists(InterfaceDefClass::MarkerPath(2)));
    EXPECT_EQ(f.List1->item(2)->text(), QStringLiteral("Mine"));
    EXPECT_EQ(f.List1->currentRow(), 6);
    EXPECT_EQ(f.CurrentUserSlot, 6);
    EXPECT_EQ(f.InpDesc->text(), QStringLiteral("User Defined 7"));
}

struct Renumber {
    const char *name;
    std::array<const char *, 8> before;
    int index;
    std::array<const char *, 8> after;
};

TEST(SettingsOrder, RenumberPlayOrder)
{
    const char *N = "Not Used";
    const std::vector<Renumber> cases{
        {"line3 takes 2", {"1", "2", "3", "2", N, N, N, N}, 3, {"1", "3", "4", "2", N, N, N, N}},
        {"line2 takes 1", {"1", "2", "1", N, N, N, N, N}, 2, {"2", "3", "1", N, N, N, N, N}},
        {"postcode takes 8 after county", {N, N, N, N, "7", "8", "8", N}, 6, {N, N, N, N, "1", "2", "3", N}},
        {"a number no other row holds goes by its number", {"2", "3", "1", N, N, N, N, N}, 2, {"2", "3", "1", N, N, N, N, N}},
        {"a gap closed around the changed row", {"3", "5", "4", N, N, N, N, N}, 1, {"1", "3", "2", N, N, N, N, N}},
        {"a high number goes to the end", {"1", "2", "7", N, N, N, N, N}, 2, {"1", "2", "3", N, N, N, N, N}},
        {"Not Used renumbers nothing", {"1", "3", N, N, N, N, N, N}, 2, {"1", "3", N, N, N, N, N, N}},
    };
    for (const Renumber &c : cases) {
        SCOPED_TRACE(c.name);
        std::array<QString, 8> before;
        for (size_t i = 0; i < 8; ++i)
            before[i] = QString::fromLatin1(c.before[i]);
        const auto after = RenumberPlayOrder(before, c.index);
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ(after[i], QString::fromLatin1(c.after[i])) << i;
    }
}

TEST_F(SettingsList, PlayOrderIsCheckedAndRenumbered)
{
    const QStringList header{"", "", "1", "", "", "", "", "0", "|", "|", ""};
    const QString def = DefText(header,
                                {{"", "0", "COMPANY", ""}, {"", "0", "LINE1", ""}, {"", "0", "LINE2", ""}},
                                {{"", "0", "COMPANY", ""}, {"", "0", "LINE1", ""}});
    Store(0, QStringLiteral("Orders"), QStringLiteral("=ORDERS"), def);
    frmEditSettings &f = Open();
    ASSERT_EQ(Text(f.InpButtonOrder[2]), QStringLiteral("3"));

    f.InpButtonOrder_GotFocus(3);
    f.InpButtonOrder[3]->setEditText(QStringLiteral("2"));
    EXPECT_TRUE(f.InpButtonOrder_Validate(3));
    EXPECT_TRUE(f.DefChangedFlg);
    EXPECT_EQ(Text(f.InpButtonOrder[0]), QStringLiteral("1"));
    EXPECT_EQ(Text(f.InpButtonOrder[3]), QStringLiteral("2"));
    EXPECT_EQ(Text(f.InpButtonOrder[1]), QStringLiteral("3"));
    EXPECT_EQ(Text(f.InpButtonOrder[2]), QStringLiteral("4"));

    // Button 2: rows 15 (COMPANY) to 8 (COUNTRY).
    f.InpButtonOrder_GotFocus(13);
    f.InpButtonOrder[13]->setEditText(QStringLiteral("1"));
    EXPECT_TRUE(f.InpButtonOrder_Validate(13));
    EXPECT_EQ(Text(f.InpButtonOrder[13]), QStringLiteral("1"));
    EXPECT_EQ(Text(f.InpButtonOrder[15]), QStringLiteral("2"));
    EXPECT_EQ(Text(f.InpButtonOrder[14]), QStringLiteral("3"));

    f.SaveIfNeedBe(false);
    EXPECT_EQ(defs.GetDef(0),
              DefText(header,
                      {{"", "0", "COMPANY", ""}, {"", "0", "LINE3", ""}, {"", "0", "LINE1", ""},
                       {"", "0", "LINE2", ""}},
                      {{"", "0", "LINE2", ""}, {"", "0", "COMPANY", ""}, {"", "0", "LINE1", ""}}));

    f.InpButtonOrder_GotFocus(4);
    for (const char *bad : {"9", "two", ""}) {
        SCOPED_TRACE(bad);
        boxes.clear();
        f.InpButtonOrder[4]->setEditText(QString::fromLatin1(bad));
        EXPECT_FALSE(f.InpButtonOrder_Validate(4));
        EXPECT_EQ(boxes, QStringList{QStringLiteral("Invalid choice!")});
        EXPECT_FALSE(f.DefChangedFlg);
    }
    f.InpButtonOrder[4]->setEditText(NotUsedText);
    EXPECT_TRUE(f.InpButtonOrder_Validate(4));
    EXPECT_FALSE(f.DefChangedFlg);
}

// The check runs when the focus leaves the box and keeps it there on a bad text.
TEST_F(SettingsList, PlayOrderCheckedWhenTheFocusLeaves)
{
    frmEditSettings &f = Open();
    QApplication::setActiveWindow(&f);
    f.SSTab1->setCurrentIndex(1);
    QComboBox *box = f.InpButtonOrder[4];
    box->setFocus(Qt::TabFocusReason);
    if (!box->hasFocus())
        GTEST_SKIP() << "the platform gives no keyboard focus";
    box->lineEdit()->selectAll();
    QTest::keyClicks(box, QStringLiteral("12"));
    f.InpDesc->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(BoxCount(QStringLiteral("Invalid choice!")), 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(box->hasFocus());
    // Back to the text it had (TOWN plays fourth in the template): no change.
    ASSERT_EQ(OrderOnFocusOf(f), QStringLiteral("4"));
    box->lineEdit()->selectAll();
    QTest::keyClicks(box, QStringLiteral("4"));
    f.InpDesc->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(f.DefChangedFlg);
    box->setFocus(Qt::TabFocusReason);
    box->lineEdit()->selectAll();
    QTest::keyClicks(box, QStringLiteral("1"));
    f.InpDesc->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(BoxCount(QStringLiteral("Invalid choice!")), 1);
    EXPECT_EQ(Text(box), QStringLiteral("1"));
    EXPECT_EQ(Text(f.InpButtonOrder[1]), QStringLiteral("2"));  // LINE1 was 1
    EXPECT_TRUE(f.DefChangedFlg);
}

TEST_F(SettingsList, CopyAsksUnlessTheEntryIsUnused)
{
    Store(1, QStringLiteral("Mine"), QStringLiteral("=MINE"), QStringLiteral(",,1,"));
    frmEditSettings &f = Open();
    f.show();
    QApplication::processEvents();
    const QSize size = f.size();
    f.List1->setCurrentRow(2);
    f.Command3->click();
    QApplication::processEvents();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_FALSE(f.Frame5->isHidden());
    EXPECT_TRUE(f.Frame1->isHidden());
    // The window keeps its size, and the slot copied into stays in view.
    EXPECT_EQ(f.size(), size);
    EXPECT_TRUE(f.List1->isVisible());
    EXPECT_FALSE(f.List1->isEnabled());
    EXPECT_EQ(f.List1->currentRow(), 2);
    EXPECT_EQ(f.List2->count(), defs.TopDefinition + 1);
    EXPECT_EQ(f.List2->item(20)->text(), QStringLiteral("Sage Accounts"));
    f.Command6->click();
    QApplication::processEvents();
    EXPECT_TRUE(f.Frame5->isHidden());
    EXPECT_EQ(f.size(), size);
    EXPECT_TRUE(f.List1->isEnabled());

    f.List1->setCurrentRow(1);
    answers[QStringLiteral("overite")] = vbNo;
    f.Command3->click();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].prompt, QStringLiteral("The copy function will overite 'Mine'.  Continue?"));
    EXPECT_EQ(requests[0].buttons, vbYesNo + vbQuestion + vbDefaultButton2);
    EXPECT_EQ(requests[0].title, QStringLiteral("Copy Defs"));
    EXPECT_TRUE(f.Frame5->isHidden());
    EXPECT_EQ(f.InpDesc->text(), QStringLiteral("Mine"));
}

TEST_F(SettingsList, CopiedServiceDefinitionGoesIntoTheSlotOnDisplay)
{
    frmEditSettings &f = Open();
    f.List1->setCurrentRow(2);
    f.Command3->click();
    f.Command4->click();  // nothing chosen: the copy frame stays
    EXPECT_FALSE(f.Frame5->isHidden());
    f.List2->setCurrentRow(20);
    inputAnswer = QStringLiteral("My Sage");
    f.Command4->click();
    EXPECT_TRUE(f.Frame5->isHidden());
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().prompt, QStringLiteral("Please enter description of Application"));
    EXPECT_EQ(requests.back().title, QStringLiteral("Description"));
    EXPECT_EQ(requests.back().defaultText, QStringLiteral("My Sage Accounts"));
    EXPECT_EQ(f.InpDesc->text(), QStringLiteral("My Sage"));
    EXPECT_EQ(f.InpStartTitle->text(), QStringLiteral("SAGE"));
    EXPECT_EQ(Text(f.InpSpeed2), QStringLiteral("Medium"));
    EXPECT_EQ(f.List1->item(2)->text(), QStringLiteral("My Sage"));
    EXPECT_TRUE(f.DefChangedFlg);
    EXPECT_EQ(f.CurrentUserSlot, 2);

    f.List1->setCurrentRow(4);
    EXPECT_EQ(defs.GetDecription(2), QStringLiteral("My Sage"));
    EXPECT_EQ(defs.GetWindowDef(2), QStringLiteral("=SAGE,"));
    EXPECT_EQ(defs.GetDef(2), DefText({"", "", "60", "", "", "", "", "1", "|", "|", ""},
                                      {{"", "0", "LINE1", "{tab}"}}, {}));
    EXPECT_TRUE(FileExists(InterfaceDefClass::MarkerPath(2)));
    EXPECT_EQ(f.List1->item(2)->text(), QStringLiteral("My Sage"));
    EXPECT_EQ(defs.GetDef(20), QStringLiteral(",,60,,,,,1,|,,,,0,LINE1,{tab},,,,,,,,,"));
}

TEST_F(SettingsList, DdeDefinitionsAreNotCopied)
{
    Store(3, QStringLiteral("Mine"), QStringLiteral("=MINE"), QStringLiteral("Paste,,1,"));
    frmEditSettings &f = Open();
    f.List1->setCurrentRow(3);
    answers[QStringLiteral("overite")] = vbYes;
    f.Command3->click();
    f.List2->setCurrentRow(21);
    f.Command4->click();
    EXPECT_EQ(boxes.last(), QStringLiteral("Cannot copy these settings, because they use DDE!"));
    EXPECT_TRUE(f.Frame5->isHidden());
    EXPECT_EQ(f.InpDesc->text(), QStringLiteral("Mine"));
    EXPECT_EQ(f.InpBut1Desc[0]->text(), QStringLiteral("Paste"));
    EXPECT_FALSE(f.DefChangedFlg);
}

TEST_F(SettingsList, DeleteAllClearsOneButton)
{
    const QString def = QStringLiteral("One,Two,1,{home},{end},+{home},{tab},0,|,{del}|{del},,"
                                       ",1,LINE1,{tab},,,,,,,,,,,,,,,,,,,,,,,,,,,,,"
                                       ",1,TOWN,{enter},,,,,,,,,,,,,,,,,,,,,,,,,,,,,");
    Store(0, QStringLiteral("Both"), QStringLiteral("=BOTH"), def);
    frmEditSettings &f = Open();
    ASSERT_EQ(Text(f.InpButtonOrder[11]), QStringLiteral("1"));

    answers[QStringLiteral("button 2")] = vbNo;
    f.Command8->click();
    EXPECT_EQ(Text(f.InpButtonOrder[11]), QStringLiteral("1"));
    EXPECT_FALSE(f.DefChangedFlg);

    answers[QStringLiteral("button 2")] = vbYes;
    f.Command8->click();
    EXPECT_EQ(requests.back().prompt,
              QStringLiteral("Are you sure you want to delete all settings for button 2?"));
    EXPECT_EQ(requests.back().buttons, vbYesNo + vbQuestion);
    EXPECT_TRUE(f.DefChangedFlg);
    EXPECT_EQ(f.InpBut1Desc[1]->text(), QString());
    EXPECT_EQ(f.InpBut1Start[1]->text(), QString());
    EXPECT_EQ(f.InpBut1End[1]->text(), QString());
    for (int r = 8; r < 16; ++r) {
        EXPECT_EQ(Text(f.InpButtonOrder[size_t(r)]), NotUsedText);
        EXPECT_FALSE(f.Check1[size_t(r)]->isChecked());
        EXPECT_EQ(Text(f.Combo1[size_t(r)]), QString());
    }
    EXPECT_EQ(f.InpBut1Desc[0]->text(), QStringLiteral("One"));
    EXPECT_EQ(Text(f.InpButtonOrder[1]), QStringLiteral("1"));
    EXPECT_TRUE(f.Check1[1]->isChecked());
    EXPECT_EQ(Text(f.InpPadWith1), QStringLiteral("{del}"));
    EXPECT_EQ(Text(f.InpPadWith2), QStringLiteral("{del}"));
    f.SaveIfNeedBe(false);
    EXPECT_EQ(defs.GetDef(0), QStringLiteral("One,,1,{home},{end},,,0,|,{del}|{del},,"
                                             ",1,LINE1,{tab},,,,,,,,,,,,,,,,,,,,,,,,,,,,,"
                                             ",,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,"));
}

TEST_F(SettingsList, HiddenSendStoresAndUploadsAtOnce)
{
    Store(4, QStringLiteral("Orders"), QStringLiteral("=ORDERS"), QStringLiteral(",,1,"));
    frmEditSettings &f = Open();
    f.List1->setCurrentRow(4);
    EXPECT_TRUE(f.Command7->isHidden());
    QTest::mouseDClick(&f, Qt::LeftButton);
    EXPECT_FALSE(f.Command7->isHidden());
    f.Command7->click();
    ASSERT_EQ(service.uploads.size(), 1u);
    EXPECT_EQ(service.uploads[0].desc, QStringLiteral("Orders"));
    EXPECT_EQ(service.uploads[0].windowDef, QStringLiteral("=ORDERS,"));
    EXPECT_EQ(service.uploads[0].title, QStringLiteral("Not tested"));
    EXPECT_EQ(service.uploads[0].child, QString());
    EXPECT_TRUE(FileExists(InterfaceDefClass::MarkerPath(4)));
    EXPECT_FALSE(f.DefChangedFlg);

    // The criteria tab's "Send" only stores.
    f.InpDesc->setText(QStringLiteral("Orders 2"));
    f.Command5->click();
    EXPECT_EQ(defs.GetDecription(4), QStringLiteral("Orders 2"));
    EXPECT_EQ(service.uploads.size(), 1u);
}

TEST_F(SettingsList, CloseStoresReloadsAndUnloads)
{
    frmEditSettings &f = Open();
    f.List1->setCurrentRow(1);
    f.InpDesc->setText(QStringLiteral("Kept"));
    // The service's file changes meanwhile: closing reads both files again.
    WriteBytes(Path(DefinitionsFileName),
               ServiceDefinitionsFile({{"100", "Sage Accounts 2", "=SAGE", ",,60,"}}, 2));
    f.hide();
    EXPECT_TRUE(settingsOpenFlg);  // hidden, still loaded
    f.Command1->click();
    EXPECT_FALSE(settingsOpenFlg);
    EXPECT_EQ(defs.GetDecription(1), QStringLiteral("Kept"));
    EXPECT_EQ(defs.GetDecription(20), QStringLiteral("Sage Accounts 2"));
    EXPECT_EQ(defs.CurrentDefVersionNo, 2.0);
    EXPECT_TRUE(ReadBytes(defs.UserDefinitionsPath()).contains("<Desc>Kept</Desc>"));
    DeleteLater();
    EXPECT_TRUE(form.isNull());
}

TEST_F(SettingsList, OtherWaysOfUnloadingStoreNothing)
{
    frmEditSettings &f = Open();
    f.InpDesc->setText(QStringLiteral("Dropped"));
    f.close();
    EXPECT_FALSE(settingsOpenFlg);
    EXPECT_EQ(defs.GetDecription(0), QStringLiteral("User Defined 1"));
    DeleteLater();
    EXPECT_TRUE(form.isNull());

    Open();
    EXPECT_TRUE(settingsOpenFlg);
    delete form.data();
    EXPECT_FALSE(settingsOpenFlg);
}

TEST_F(SettingsList, GetDefinitionsReportsTheOutcome)
{
    frmEditSettings &f = Open();
    f.mnuGetdefs->trigger();
    EXPECT_EQ(link.downloads, 1);
    EXPECT_TRUE(f.isHidden());
    EXPECT_TRUE(settingsOpenFlg);
    EXPECT_EQ(boxes.last(), QStringLiteral("Definitions updated!"));
    link.downloadResult = false;
    f.mnuGetdefs->trigger();
    EXPECT_EQ(boxes.last(),
              QStringLiteral("Definitions failed to update, check your internet connection!"));
}

TEST_F(SettingsList, DeleteUserDefinitions)
{
    frmEditSettings &f = Open();
    f.InpDesc->setText(QStringLiteral("Saved"));
    f.List1->setCurrentRow(1);
    ASSERT_TRUE(FileExists(defs.UserDefinitionsPath()));

    answers[QStringLiteral("Delete All User")] = vbNo;
    f.mnuDelete->trigger();
    EXPECT_TRUE(FileExists(defs.UserDefinitionsPath()));
    EXPECT_EQ(requests.back().buttons, vbYesNo + vbQuestion + vbDefaultButton2);
    EXPECT_EQ(link.downloads, 0);

    // The download fails: the store is read again anyway, so the deleted definitions are gone.
    answers[QStringLiteral("Delete All User")] = vbYes;
    link.downloadResult = false;
    f.InpDesc->setText(QStringLiteral("Pending"));
    f.mnuDelete->trigger();
    EXPECT_FALSE(QFile::exists(defs.UserDefinitionsPath()));
    EXPECT_EQ(link.downloads, 1);
    EXPECT_EQ(defs.GetDecription(0), QStringLiteral("User Defined 1"));
    EXPECT_FALSE(f.DefChangedFlg);
    Open();
    EXPECT_EQ(f.List1->item(0)->text(), QStringLiteral("User Defined 1"));
    EXPECT_FALSE(QFile::exists(defs.UserDefinitionsPath()));
}

TEST_F(SettingsList, CountrySettingsThroughTheOtherSettingsDialog)
{
    frmEditSettings &f = Open();
    link.dialogRet = 0;
    f.mnuSetCountry->trigger();
    EXPECT_TRUE(link.saved.empty());
    EXPECT_EQ(link.shown.InpUKName, QStringLiteral("United Kingdom"));
    EXPECT_EQ(link.shown.InpUSName, QStringLiteral("YES"));
    EXPECT_TRUE(link.shown.InpEngland);
    EXPECT_EQ(link.shown.CAPS, (std::array<bool, 5>{true, false, true, false, false}));
    EXPECT_FALSE(link.shown.InpClip);
    EXPECT_TRUE(f.isVisible());

    link.dialogRet = 1;
    link.editDialog = [](OtherSettingsValues &v) {
        v.InpUKName = QStringLiteral("UK");
        v.InpUSName = QStringLiteral("ignored");
        v.InpEngland = false;
        v.CAPS = {false, true, false, false, true};
        v.InpClip = true;
    };
    f.mnuSetCountry->trigger();
    ASSERT_EQ(link.saved.size(), 1u);
    EXPECT_EQ(link.saved[0].Country_UK, QStringLiteral("UK"));
    EXPECT_EQ(link.saved[0].Country_US, QStringLiteral("NO"));
    EXPECT_EQ(link.saved[0].CAPS, (std::array<QString, 5>{"0", "1", "0", "0", "1"}));
    EXPECT_EQ(link.saved[0].UseClipboard, QStringLiteral("1"));
    EXPECT_TRUE(f.isVisible());
}

TEST_F(SettingsList, EverythingInUppercase)
{
    frmEditSettings &f = Open();
    EXPECT_FALSE(f.mnuUpper->isChecked());
    f.mnuUpper->trigger();
    f.mnuUpper->trigger();
    EXPECT_EQ(link.upperSaves, (std::vector<bool>{true, false}));
    link.allUpper = true;
    Open();
    EXPECT_TRUE(f.mnuUpper->isChecked());
}

TEST_F(SettingsList, ChangeHotKeyHidesTheEditorAndShowsTheDialog)
{
    frmEditSettings &f = Open();
    f.mnuChangeHotKey->trigger();
    EXPECT_TRUE(f.isHidden());
    EXPECT_TRUE(settingsOpenFlg);
    frmHotKeyAssign *dialog = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<frmHotKeyAssign *>(w); d && d->isVisible())
            dialog = d;
    ASSERT_NE(dialog, nullptr);
    dialog->close();
    DeleteLater();
}

// A save that could not be written keeps its promise: the edits stay through "Close" and
// the next opening, and reach the disk with the next save that succeeds.
TEST_F(SettingsList, EditsOfAFailedSaveSurviveCloseAndReopen)
{
    frmEditSettings &f = Open();
    f.List1->setCurrentRow(1);
    f.InpDesc->setText(QStringLiteral("Kept"));
    // A folder where the file should be: the whole-file write cannot replace it.
    ASSERT_TRUE(QDir(dataPath).mkdir(UserDefinitionsFileName));
    f.Command1->click();
    EXPECT_EQ(BoxCount(QStringLiteral("could not be saved")), 1);
    EXPECT_FALSE(settingsOpenFlg);
    EXPECT_EQ(defs.GetDecription(1), QStringLiteral("Kept"));
    DeleteLater();
    ASSERT_TRUE(form.isNull());
    defs.Init();  // as after a definitions update: the unwritten edits stay
    EXPECT_EQ(defs.GetDecription(1), QStringLiteral("Kept"));

    frmEditSettings &again = Open();
    EXPECT_EQ(again.List1->item(1)->text(), QStringLiteral("Kept"));
    again.List1->setCurrentRow(1);
    EXPECT_EQ(again.InpDesc->text(), QStringLiteral("Kept"));

    // The folder is mended; closing without a further edit writes what waited.
    ASSERT_TRUE(QDir(dataPath).rmdir(UserDefinitionsFileName));
    again.Command1->click();
    EXPECT_TRUE(ReadBytes(defs.UserDefinitionsPath()).contains("<Desc>Kept</Desc>"));
    EXPECT_EQ(BoxCount(QStringLiteral("could not be saved")), 1);
    defs.Init();
    EXPECT_EQ(defs.GetDecription(1), QStringLiteral("Kept"));
    DeleteLater();
}

// A play order typed into a box is taken at every save, wherever the focus is: rows that
// share a number are renumbered, and the stored Def keeps a group for every numbered row.
TEST_F(SettingsList, SharedPlayOrderIsRenumberedAtTheSave)
{
    frmEditSettings &f = Open();
    // The fresh slot shows the template: LINE1 to COUNTRY at 1 to 7. COMPANY typed as 1.
    f.InpButtonOrder[0]->setEditText(QStringLiteral("1"));
    f.List1->setCurrentRow(1);  // stores slot 0
    const QString def = defs.GetDef(0);
    QString rest = def;
    QStringList names;
    for (int field = 1; field <= 43; ++field) {
        const QString value = GetField(rest, true, QStringLiteral(","));
        if (field >= 12 && (field - 12) % 4 == 2)
            names << value;
    }
    EXPECT_EQ(names, QStringList({"COMPANY", "LINE1", "LINE2", "LINE3", "TOWN", "COUNTY",
                                  "POSTCODE", "COUNTRY"}));
    f.List1->setCurrentRow(0);
    EXPECT_EQ(Text(f.InpButtonOrder[0]), QStringLiteral("1"));
    EXPECT_EQ(Text(f.InpButtonOrder[1]), QStringLiteral("2"));
    EXPECT_EQ(Text(f.InpButtonOrder[7]), QStringLiteral("8"));
}

// Escape leaves the editor as its close box does, but asks first when there are edits.
TEST_F(SettingsList, EscapeAsksBeforeDroppingEdits)
{
    frmEditSettings &f = Open();
    f.InpDesc->setText(QStringLiteral("Walked away"));
    answers[QStringLiteral("Save the changes")] = vbCancel;
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_EQ(BoxCount(QStringLiteral("Save the changes to 'Walked away'?")), 1);
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(settingsOpenFlg);

    answers[QStringLiteral("Save the changes")] = vbNo;
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_FALSE(settingsOpenFlg);
    DeleteLater();
    ASSERT_TRUE(form.isNull());
    EXPECT_EQ(defs.GetDecription(0), QStringLiteral("User Defined 1"));
    EXPECT_FALSE(QFile::exists(defs.UserDefinitionsPath()));
    // The next opening stores nothing of it either.
    frmEditSettings &again = Open();
    EXPECT_EQ(again.InpDesc->text(), QStringLiteral("User Defined 1"));
    again.List1->setCurrentRow(1);
    EXPECT_EQ(defs.GetDecription(0), QStringLiteral("User Defined 1"));

    again.InpDesc->setText(QStringLiteral("Wanted"));
    answers[QStringLiteral("Save the changes")] = vbYes;
    QTest::keyClick(&again, Qt::Key_Escape);
    EXPECT_FALSE(settingsOpenFlg);
    EXPECT_EQ(defs.GetDecription(1), QStringLiteral("Wanted"));
    EXPECT_TRUE(ReadBytes(defs.UserDefinitionsPath()).contains("<Desc>Wanted</Desc>"));
    DeleteLater();

    // Without edits there is nothing to ask.
    const int asked = BoxCount(QStringLiteral("Save the changes"));
    frmEditSettings &third = Open();
    QTest::keyClick(&third, Qt::Key_Escape);
    EXPECT_FALSE(settingsOpenFlg);
    EXPECT_EQ(BoxCount(QStringLiteral("Save the changes")), asked);
    DeleteLater();
}

// A user definitions file the store did not read is not overwritten by the first save: it
// is kept beside, under a name that says so, and the user told once.
TEST_F(SettingsList, UnreadUserFileIsKeptAsideAtTheSave)
{
    const QByteArray real = "<LastUpdated>1/1/2026</LastUpdated>\r\n"
                            "<ID>0</ID><Desc>Sage</Desc><WindowDef>=SAGE,</WindowDef><def>,,1,</def>\r\n";
    struct Case {
        const char *what;
        QByteArray bytes;
        qint64 size;  // the file made this large (sparse); 0: as written
    };
    const Case cases[] = {
        {"too large", real, 17LL * 1024 * 1024},
        {"no definitions in it", "\x01\x02 not a definitions file", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &name : QDir(dataPath).entryList({QStringLiteral("UserDefinitions*")}))
            QFile::remove(Path(name));
        WriteBytes(defs.UserDefinitionsPath(), c.bytes);
        if (c.size) {
            ASSERT_TRUE(QFile::resize(defs.UserDefinitionsPath(), c.size));
        }
        const QByteArray original = ReadBytes(defs.UserDefinitionsPath());
        defs.Init();
        EXPECT_EQ(defs.GetDecription(0), QStringLiteral("User Defined 1"));
        const int told = BoxCount(QStringLiteral("could not be read"));

        frmEditSettings &f = Open();
        f.InpDesc->setText(QStringLiteral("First edit"));
        f.List1->setCurrentRow(1);
        f.InpDesc->setText(QStringLiteral("Second edit"));
        f.List1->setCurrentRow(2);
        EXPECT_EQ(BoxCount(QStringLiteral("could not be read")), told + 1);
        const QStringList kept = QDir(dataPath).entryList({QStringLiteral("UserDefinitions-not-read-*.xml")});
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(ReadBytes(Path(kept[0])), original);
        EXPECT_TRUE(boxes.last().contains(kept[0])) << boxes.last().toStdString();
        const QByteArray saved = ReadBytes(defs.UserDefinitionsPath());
        EXPECT_TRUE(saved.contains("<Desc>First edit</Desc>"));
        EXPECT_TRUE(saved.contains("<Desc>Second edit</Desc>"));
        delete form.data();
    }
}

} // namespace
} // namespace korval::testing
