// The find-an-address dialog driven on the offscreen platform: on the sample data of the local
// road and against the fake service for the web road's failures and STOP.
#include "library/frmaddress.h"
#include "common/system.h"
#include "advsearch/advsearch_criteria.h"
#include "library/members.h"
#include "library/webroad.h"
#include "library_fixture.h"
#include "tests/support/fakeservice/fakeservice.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTreeWidget>
#include "common/comboautocomplete.h"

#include <functional>

using namespace korval::library;
using korval::library::testing::LibraryTest;
using korval::test::FakeBehaviour;
using korval::test::FakeService;

namespace {

frmAddress *ShownDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<frmAddress *>(w); d && d->isVisible() && !d->Timer1.isActive()) {
            // A primed search has been started (and, unless it waits for the service, ended).
            const bool primed = d->PostcodePrimer.isEmpty() || d->PostcodePrimer == "ADV"
                             || d->InpPostcode->text() == d->PostcodePrimer;
            if (primed && d->Command2->text() != "STOP")
                return d;
        }
    return nullptr;
}

// Runs `steps` on the dialog once it shows, its start-up step has run and `ready` holds.
void WhenShown(std::function<void(frmAddress &)> steps, std::function<bool(frmAddress &)> ready = {}, int tries = 0)
{
    QTimer::singleShot(20, [steps, ready, tries] {
        frmAddress *d = ShownDialog();
        if (d && (!ready || ready(*d)))
            steps(*d);
        else if (tries < 500)
            WhenShown(steps, ready, tries + 1);
    });
}

// Any visible find-an-address dialog, also while its search waits.
frmAddress *VisibleDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<frmAddress *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// Runs `steps` once a dialog shows in which `ready` holds.
void WhenVisible(std::function<bool(frmAddress &)> ready, std::function<void(frmAddress &)> steps, int tries = 0)
{
    QTimer::singleShot(20, [ready, steps, tries] {
        frmAddress *d = VisibleDialog();
        if (d && ready(*d))
            steps(*d);
        else if (tries < 1000)
            WhenVisible(ready, steps, tries + 1);
    });
}

const QByteArray kLists = "<Confirm>Yes</Confirm><LookupListVersion>7</LookupListVersion>\r\n"
                          "<A>KV1,TR1,</A><T>Dunmere,Westmoor Bridge,</T><O>Westmoor,</O>";

// Types into a box as the user would; the keys' own handlers run before the next step.
void Type(QWidget *box, const QString &text)
{
    QTest::keyClicks(box, text);
    QApplication::processEvents();
}

class FindAddress : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        o.LMSetDataPath(QStringLiteral(KORVAL_SAMPLE_DATA_DIR));
        // Nothing here may reach a real service (the advanced panel asks for its lists).
        o.SetServiceURL(QStringLiteral("http://127.0.0.1:9"));
        SetTransferTimeLimit(300);
    }
    void TearDown() override
    {
        SetTransferTimeLimit(30000);
        LibraryTest::TearDown();
    }
    bool Search(const QString &primer, bool displayErrors = true)
    {
        return o.SearchForFullAddressWithDialogue(primer, QStringLiteral("Cap"), false, false, displayErrors);
    }
    TavolyPostCode o;
};

} // namespace

TEST_F(FindAddress, APrimedSearchAndEnterPicksTheLine)
{
    QStringList lines;
    QString caption, command1, hint;
    WhenShown([&](frmAddress &d) {
        for (int i = 0; i < d.AddressList->count(); ++i)
            lines << d.AddressList->item(i)->text();
        caption = d.windowTitle();
        command1 = d.Command1->text();
        hint = d.Label2->text();
        EXPECT_EQ(d.InpPostcode->text(), "KV1 2AB, 12");
        EXPECT_EQ(d.AddressList->currentRow(), 0);
        QTest::keyClick(d.AddressList, Qt::Key_Return);
    });
    EXPECT_TRUE(Search(QStringLiteral("KV1 2AB, 12")));
    EXPECT_EQ(lines, QStringList({"12 Hollin Road Ferry Bank Dunmere Westmoor KV1 2AB"}));
    EXPECT_EQ(caption, "Cap");
    EXPECT_EQ(command1, "&Select");
    EXPECT_EQ(hint, "Please double click on address to select");
    EXPECT_EQ(o.Address_Line1, "12 Hollin Road");
    EXPECT_EQ(o.Address_Postcode, "KV1 2AB");
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(FindAddress, EnterInAnEmptyBoxDoesNothingAndEscapeCancels)
{
    bool stillShown = false;
    QString hint, tip;
    WhenShown([&](frmAddress &d) {
        hint = d.Label2->text();
        tip = d.InpPostcode->toolTip();
        QTest::keyClick(d.InpPostcode, Qt::Key_Return);
        stillShown = d.isVisible() && d.AddressList->count() == 0 && d.windowTitle() == "Cap";
        QTest::keyClick(d.InpPostcode, Qt::Key_Escape);
    });
    EXPECT_FALSE(Search(QString()));
    EXPECT_TRUE(stillShown);
    EXPECT_EQ(hint, "Please enter Postcode and press the [Find] Button");
    EXPECT_EQ(tip, "Enter post code or words in address, and optionally enter house NO/Name 'ZZ98 7XY,8' for NO 8");
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(FindAddress, EmptySearchesAddToTheCaption)
{
    QString after1, after2, command1, command2;
    WhenShown([&](frmAddress &d) {
        after1 = d.windowTitle();
        d.Command2->click();
        after2 = d.windowTitle();
        command1 = d.Command1->text();
        command2 = d.Command2->text();
        d.close();  // the close box
    });
    EXPECT_FALSE(Search(QStringLiteral("KV7 7QQ")));
    EXPECT_EQ(after1, "Cap - Found nothing!");
    EXPECT_EQ(after2, "Cap - Found nothing! - Found nothing!");
    EXPECT_EQ(command1, "&Cancel");
    EXPECT_EQ(command2, "&Find");
    // Finding nothing is no failure: no box.
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(FindAddress, PrimersAndTheSelectButton)
{
    struct Case {
        QString primer;
        QString boxText;
        int lines;
        bool panel;  // the advanced panel opened
    };
    // "ADV" opens the advanced panel also in the plain variant, whose button for it is hidden.
    for (const Case &c : {Case{"ADV", "", 0, true}, Case{"adv", "adv", 0, false}, Case{"KV1 2AB", "KV1 2AB", 27, false}}) {
        SCOPED_TRACE(qPrintable(c.primer));
        QString text;
        int lines = -1;
        bool panel = false, advButton = true, command1 = false, panelFocus = false;
        WhenShown([&](frmAddress &d) {
            text = d.InpPostcode->text();
            lines = d.AddressList->count();
            panel = d.Frame1->isVisible();
            advButton = d.ADVSearchButton->isVisible();
            command1 = d.Command1->isVisible();
            panelFocus = d.Lines[0]->hasFocus();
            if (panel)  // Escape closes only the panel
                QTest::keyClick(d.Lines[0], Qt::Key_Escape);
            // Typing changes the button back to Cancel, which then only closes.
            d.InpPostcode->setText(d.InpPostcode->text() + " ");
            d.Command1->click();
        },
        // The panel opens and asks for its lists (in vain here) before anything is tried.
        [&c](frmAddress &d) { return !c.panel || (d.Frame1->isVisible() && !TransferRunning()); });
        EXPECT_FALSE(Search(c.primer, false));
        EXPECT_EQ(text, c.boxText);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(panel, c.panel);
        EXPECT_EQ(command1, !c.panel);
        EXPECT_EQ(panelFocus, c.panel);
        EXPECT_FALSE(advButton);
    }
    // Select with a line picked by hand.
    WhenShown([&](frmAddress &d) {
        d.AddressList->setCurrentRow(2);
        d.Command1->click();
    });
    EXPECT_TRUE(Search(QStringLiteral("KV1 2AB")));
    EXPECT_EQ(o.Address_Postcode, "KV1 2AB");
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(FindAddress, TheAdvancedDialogRefusesInLocalMode)
{
    QVariantList args{QStringLiteral("ADV"), QStringLiteral("Cap"), DataFolder(), false, false, true};
    QVariant result;
    ASSERT_EQ(InvokeMember(o, "SearchForFullAddressWithDialogueAdv", InvokeKind::Method, args, result).status,
              InvokeStatus::Ok);
    EXPECT_EQ(result, QVariant(false));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].prompt, "The Advanced search is not available in Local Mode");
    EXPECT_EQ(boxes[0].buttons, korval::vbCritical);
    EXPECT_EQ(boxes[0].title, "Tavoly Postcode Lookup");
    EXPECT_FALSE(ShownDialog());
}

TEST_F(FindAddress, AMissingDataFileShowsNoDialog)
{
    TavolyPostCode empty;
    empty.LMSetDataPath(DataFolder());
    // The call returns at once: no dialog is made, so nothing needs to close one.
    EXPECT_FALSE(empty.SearchForFullAddressWithDialogue("KV1 2AB", "Cap", false, false, true));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].prompt.startsWith("Data file does not exist "));
    EXPECT_FALSE(ShownDialog());
}

class FindAddressWeb : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        ASSERT_TRUE(fake.start());
        fake.addDataKey(QStringLiteral("KEY42"));
        o.SetServiceURL(fake.baseUrl());
        o.SetDataKey(QStringLiteral("KEY42"));
        SetTransferTimeLimit(10000);
    }
    void TearDown() override
    {
        SetTransferTimeLimit(30000);
        LibraryTest::TearDown();
    }
    FakeService fake;
    TavolyPostCode o;
};

TEST_F(FindAddressWeb, ARecordThatCannotBeFetchedStillCloses)
{
    fake.setBehaviour("/xmlservice/GetAddressRecord.aspx", FakeBehaviour::HttpError);
    int lines = 0;
    WhenShown([&](frmAddress &d) {
        lines = d.AddressList->count();
        if (lines < 2) {
            d.close();
            return;
        }
        d.AddressList->setCurrentRow(1);
        emit d.AddressList->itemDoubleClicked(d.AddressList->item(1));
    });
    QVariantList args{QStringLiteral("TR1 1AA"), QStringLiteral("Cap"), false, false, true};
    QVariant result;
    ASSERT_EQ(InvokeMember(o, "SearchForFullAddressWithDialogue", InvokeKind::Method, args, result).status, InvokeStatus::Ok);
    EXPECT_FALSE(result.toBool());
    EXPECT_EQ(lines, 2);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, "Tavoly Postcode Lookup");
    EXPECT_EQ(fake.requests().last().value("id"), "1002");
}

TEST_F(FindAddressWeb, StopEndsTheWaitingSearch)
{
    fake.setBehaviour("/xmlservice/SearchForAddress.aspx", FakeBehaviour::Stall);
    QString during, command2, after;
    WhenShown([&](frmAddress &d) {
        // Within the waiting search: the button reads STOP; pressing it gives up.
        QTimer::singleShot(100, &d, [&] {
            during = d.windowTitle();
            command2 = d.Command2->text();
            d.Command2->click();
        });
        d.InpPostcode->setText("TR1 1AA");
        d.Command2->click();
        after = d.windowTitle();
        d.Command4->click();
    });
    EXPECT_FALSE(o.SearchForFullAddressWithDialogue("", "Cap", false, false, true));
    EXPECT_EQ(during, "Web Address Server is Searching for Address...");
    EXPECT_EQ(command2, "STOP");
    EXPECT_EQ(after, "Cap - Found nothing!");
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].prompt.startsWith("You have stopped the lookup process!\r\n\r\n"));
    EXPECT_EQ(boxes[0].title, "Tavoly Postcode Lookup COM Object");
    EXPECT_EQ(boxes[0].buttons, korval::vbInformation);
    EXPECT_EQ(boxes[1].prompt, "Sorry your internet connection timed out.   Is the internet working? or a firewall blocking service?");
}

TEST_F(FindAddressWeb, TheAdvancedPanelSearchesTheServiceAndADoubleClickPicks)
{
    fake.setReply("/XMLService/GetLookups.aspx", kLists);
    const QString lists = QDir(DataFolder()).filePath("lists");
    ASSERT_TRUE(QDir().mkpath(lists));
    QStringList towns, shown;
    bool panelAfter = true;
    WhenShown(
        [&](frmAddress &d) {
            for (int i = 0; i < d.InpTownComb->count(); ++i)
                towns << d.InpTownComb->itemText(i);
            Type(d.Lines[2], "Hollin");
            Type(d.InpTownComb->lineEdit(), "Dunmere");
            QTest::mouseClick(d.ADVSearchFindButton, Qt::LeftButton);
            panelAfter = d.Frame1->isVisible();
            ASSERT_TRUE(d.AdvResultsTree->isVisible());
            QTreeWidgetItem *group = d.AdvResultsTree->topLevelItem(0);
            ASSERT_TRUE(group);
            shown << group->text(0);
            for (int i = 0; i < group->childCount(); ++i)
                shown << group->child(i)->text(0);
            QTreeWidgetItem *line = group->child(1);
            ASSERT_TRUE(line);
            QWidget *viewport = d.AdvResultsTree->viewport();
            const QPoint at = d.AdvResultsTree->visualItemRect(line).center();
            QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
        },
        [](frmAddress &d) { return d.InpPostcodeComb->count() == 2; });
    EXPECT_TRUE(o.SearchForFullAddressWithDialogueAdv("ADV", "Cap", lists, false, false, true));
    EXPECT_EQ(towns, QStringList({"Dunmere", "Westmoor Bridge"}));
    EXPECT_FALSE(panelAfter);
    EXPECT_EQ(shown, QStringList({"Hollin Road, Dunmere", " 1 Hollin Road", " 2 Hollin Road", " Hollin Trading Ltd, 3 Hollin Road"}));
    EXPECT_EQ(o.Address_Id, "1002");
    EXPECT_EQ(o.Address_Line1, "1 Hollin Road");
    // The lists came from the service into the folder given; the search sent the criteria.
    EXPECT_TRUE(QFile::exists(QDir(lists).filePath("lookup.xml")));
    QStringList paths;
    for (const auto &r : fake.requests())
        paths << r.path;
    EXPECT_EQ(paths, QStringList({"/XMLService/GetLookups.aspx", "/xmlservice/SearchForAddressAdv.aspx",
                                  "/xmlservice/GetAddressRecord.aspx"}));
    EXPECT_EQ(fake.requests().at(1).value("street"), "Hollin");
    EXPECT_EQ(fake.requests().at(1).value("town"), "Dunmere");
    EXPECT_EQ(fake.requests().at(2).value("id"), "1002");
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(FindAddressWeb, APlaceNotInItsListStopsFind)
{
    const QString lists = QDir(DataFolder()).filePath("lists");
    ASSERT_TRUE(QDir().mkpath(lists));
    QFile file(QDir(lists).filePath("lookup.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kLists);
    file.close();
    // A click on Find, with the type-ahead list closed or still open.
    for (const bool listOpen : {false, true}) {
        SCOPED_TRACE(listOpen ? "list open" : "list closed");
        boxes.clear();
        QString warning;
        bool findEnabled = false, townFocus = false, tree = true;
        WhenShown(
            [&](frmAddress &d) {
                Type(d.Lines[2], "Hollin");
                Type(d.InpTownComb->lineEdit(), "Dunmo");
                if (listOpen)
                    korval::ShowComboDropDown(d.InpTownComb);
                else
                    d.InpTownComb->hidePopup();
                findEnabled = d.ADVSearchFindButton->isEnabled();
                QTest::mouseClick(d.ADVSearchFindButton, Qt::LeftButton);
                QApplication::processEvents();
                warning = d.Frame1->BottomWarning->isVisible() ? d.Frame1->BottomWarning->text() : QString();
                townFocus = d.InpTownComb->hasFocus() || d.InpTownComb->lineEdit()->hasFocus();
                tree = d.AdvResultsTree->isVisible();
                d.close();
            },
            [](frmAddress &d) { return d.InpPostcodeComb->count() == 2; });
        EXPECT_FALSE(o.SearchForFullAddressWithDialogueAdv("ADV", "Cap", lists, false, false, true));
        EXPECT_TRUE(findEnabled);
        EXPECT_EQ(warning, "Can only select values from the list!");
        EXPECT_TRUE(townFocus);
        EXPECT_FALSE(tree);
        EXPECT_TRUE(fake.requests().isEmpty());
    }
}

TEST_F(FindAddressWeb, EscapeStopsAWaitingSearch)
{
    fake.setBehaviour("/xmlservice/SearchForAddress.aspx", FakeBehaviour::Stall);
    SetTransferTimeLimit(60000);
    bool waiting = false;
    WhenVisible([](frmAddress &d) { return d.Command2->text() == "STOP"; },
                [&](frmAddress &d) {
                    waiting = true;
                    QTest::keyClick(d.InpPostcode, Qt::Key_Escape);
                });
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(o.SearchForFullAddressWithDialogue("TR1 1AA", "Cap", false, false, true));
    EXPECT_TRUE(waiting);
    // Far inside the transfer's own limit: the search gave up when the dialog closed.
    EXPECT_LT(timer.elapsed(), 30000);
    EXPECT_FALSE(VisibleDialog());
    // The user closed the dialog: no failure is reported after it.
    EXPECT_TRUE(boxes.isEmpty());
    ASSERT_EQ(fake.requests().size(), 1);
}

TEST_F(FindAddressWeb, HelpOnTheAdvancedSearchOpensItsPageOnceTheDialogHasClosed)
{
    // An opener that records what it is given, and a help site of the settings.
    const QString bin = QDir(DataFolder()).filePath("bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString log = QDir(DataFolder()).filePath("opened.txt");
    QFile script(QDir(bin).filePath("xdg-open"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.toUtf8() + "'\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    struct RestorePath {
        QByteArray path = qgetenv("PATH");
        ~RestorePath() { qputenv("PATH", path); }
    } restore;
    qputenv("PATH", bin.toUtf8() + ":" + restore.path);
    QString help = QStringLiteral("http://127.0.0.1:9/help/");
    ASSERT_TRUE(korval::SetKeyValue(korval::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Adrello"),
                                    QStringLiteral("HelpSiteURL"), help));
    korval::SetTopBoxHandler([this](const korval::TopBoxRequest &request) -> QVariant {
        boxes.append(request);
        return korval::vbYes;
    });
    bool stillShown = true;
    WhenShown([&](frmAddress &d) {
        QTest::mouseClick(d.Label10, Qt::LeftButton);
        stillShown = d.isVisible();
    });
    EXPECT_FALSE(o.SearchForFullAddressWithDialogueAdv("", "Cap", DataFolder(), false, false, true));
    EXPECT_FALSE(stillShown);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].prompt, "Are you sure you want help?");
    EXPECT_EQ(boxes[0].title, "Help on Advanced Search");
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(log); }, 10000));
    QFile opened(log);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll(), "http://127.0.0.1:9/help/Software/AdvancedSearch.htm\n");
}

// The search box's own tip names an example that the bundled sample data answers: house 8 of
// ZZ98 7XY.
TEST_F(FindAddress, TheTipsExampleFindsItsHouseOnTheSampleData)
{
    QStringList lines;
    WhenShown([&](frmAddress &d) {
        for (int i = 0; i < d.AddressList->count(); ++i)
            lines << d.AddressList->item(i)->text();
        QTest::keyClick(d.AddressList, Qt::Key_Return);
    });
    EXPECT_TRUE(Search(QStringLiteral("ZZ98 7XY,8")));
    EXPECT_EQ(lines, QStringList({"8 Hollin Road Ferry Bank Dunmere Westmoor ZZ98 7XY"}));
    EXPECT_EQ(o.Address_Line1, "8 Hollin Road");
    EXPECT_EQ(o.Address_Postcode, "ZZ98 7XY");
}
