// The advanced search over a fake lookup object, with its criteria panel in a host window on
// the offscreen platform: the result tree, the pick, the re-entrancy rule, the lookup-list
// files and their version check, the place lists and the criteria checks and summary.
#include "common/files.h"
#include "common/text.h"
#include "common/topbox.h"
#include "advsearch/advsearch_criteria.h"
#include "advsearch/advsearch_driver.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace korval;
using namespace korval::advsearch;

namespace {

struct Element {
    QString type;
    QString text;
    QString id;
};

// A lookup object that answers from the test's values and records what it is asked.
class FakeSource : public AdvSearchSource {
public:
    bool searchResult = true;
    int32_t count = 0;
    QString version;
    QString pop = QStringLiteral("No match for these words");
    QString error = QStringLiteral("Service says no");
    QList<Element> elements;
    QStringList searches;  // the six criteria joined by "|"
    QStringList fetched;
    bool fetchResult = true;
    QStringList urls;
    QString httpReply;
    std::function<void()> duringSearch;
    std::function<void()> duringFetch;

    bool GetFullAddressToListAdv(const QString &company, const QString &house, const QString &street,
                                 const QString &town, const QString &county,
                                 const QString &postcodearea) override
    {
        searches << QStringList{company, house, street, town, county, postcodearea}.join(u'|');
        next_ = 0;
        if (duringSearch)
            duringSearch();
        return searchResult;
    }
    QString GetFullAddressLineForSelectionAdv(QString &id, QString &LineType) override
    {
        if (next_ >= elements.size()) {
            LineType.clear();
            return QString();
        }
        const Element &e = elements.at(next_++);
        LineType = e.type;
        id = e.id;
        return e.text;
    }
    bool GetFullAddressRecordByAddressID(const QString &AddressID) override
    {
        fetched << AddressID;
        if (duringFetch)
            duringFetch();
        return fetchResult;
    }
    QString GetDataFromHTTPRequest(const QString &URL) override
    {
        urls << URL;
        return httpReply;
    }
    QString GetBetweenTags(const QString &AttributeName, QString &html, const QString &ToEndChr,
                           bool ConsumeHTMLBefore, const QString &DefaultValue) override
    {
        return korval::GetBetweenTags(AttributeName, html, ToEndChr, ConsumeHTMLBefore, DefaultValue);
    }
    QString ServerURL() const override { return QStringLiteral("http://127.0.0.1:9"); }
    int32_t RecordCount() const override { return count; }
    QString General_LookupListVersion() const override { return version; }
    QString General_Pop_Message() const override { return pop; }
    QString General_errormessage() const override { return error; }

private:
    int next_ = 0;
};

const QString kLists = QStringLiteral(
    "<Confirm>Yes</Confirm><LookupListVersion>7</LookupListVersion>\r\n"
    "<A>KV1,KV2,</A><T>Dunmere,Westmoor Bridge,</T><O>Westmoor,</O>");

class AdvSearchTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QWidget form;
    AdvSearchPanel *panel = nullptr;
    QTreeWidget *tree = nullptr;
    QLabel *under = nullptr;
    QTimer clearError;
    QTimer loadCombos;
    FakeSource source;
    AdvSearch search;
    bool ret = false;
    QList<TopBoxRequest> boxes;
    int answer = vbYes;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetTopBoxHandler([this](const TopBoxRequest &r) -> QVariant {
            boxes << r;
            return answer;
        });
        auto *layout = new QVBoxLayout(&form);
        panel = new AdvSearchPanel(&form);
        tree = new QTreeWidget(&form);
        under = new QLabel(&form);
        layout->addWidget(panel);
        layout->addWidget(tree);
        layout->addWidget(under);
        clearError.setInterval(6000);
        loadCombos.setInterval(250);
        search.FormLoad(dir.path(), &form, &source, panel->Controls(tree, &clearError, &loadCombos, under), &ret);
        search.ConnectControlEvents();
        search.ParentFormIsDesktop = true;
        form.setWindowTitle("Host caption");
        form.show();
        tree->hide();
    }
    void TearDown() override { SetTopBoxHandler({}); }

    QString Path(const QString &name) const { return JoinPath(dir.path(), name); }
    QString Read(const QString &name) const { return ReadTextFile(Path(name), QString(), QString()); }
    void LoadLists()
    {
        ASSERT_TRUE(WriteTextFile(Path(LookupListFileName), kLists));
        search.loadcombodata();
        for (int i = 0; i < 4; ++i)
            search.LoadTimer_Tick();
    }
    void EmptyTown()
    {
        panel->InpTownComb->setCurrentIndex(-1);
        panel->InpTownComb->clearEditText();
    }
    // One group "Hollin Road" with `lines` address lines R1, R2, ...
    void OneGroup(int lines)
    {
        source.elements = {{"h", "Hollin Road, Dunmere", ""}};
        for (int i = 1; i <= lines; ++i)
            source.elements << Element{"l", QString(" %1 Hollin Road").arg(i), QString("R%1").arg(i)};
    }
};

// ---- search ----

TEST_F(AdvSearchTest, FindFillsTheTreeExpandedBelow99RecordsAndCollapsedFrom99)
{
    struct Case {
        int recordCount;
        bool expanded;
    };
    LoadLists();
    for (const Case &c : {Case{1, true}, Case{98, true}, Case{99, false}, Case{250, false}}) {
        SCOPED_TRACE(c.recordCount);
        source.count = c.recordCount;
        source.elements = {{"h", "Hollin Road, Dunmere", ""}, {"l", " 1 Hollin Road", "1001"},
                           {"l", " 2 Hollin Road", "1002"}, {"h", "Ferry Bank, Dunmere", ""},
                           {"l", " Hollin Trading Ltd", "1004"}};
        panel->Lines[2]->setText("hollin");
        panel->InpTownComb->setEditText("Dunmere");
        search.Find(false);
        EXPECT_EQ(source.searches.last(), "||hollin|Dunmere||");
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        const QTreeWidgetItem *first = tree->topLevelItem(0);
        EXPECT_EQ(first->text(0), "Hollin Road, Dunmere");
        EXPECT_EQ(first->data(0, Qt::UserRole).toString(), "k1");
        EXPECT_EQ(tree->topLevelItem(1)->data(0, Qt::UserRole).toString(), "k2");
        ASSERT_EQ(first->childCount(), 2);
        EXPECT_EQ(first->child(1)->text(0), " 2 Hollin Road");
        EXPECT_EQ(first->child(1)->data(0, Qt::UserRole).toString(), "1002");
        EXPECT_EQ(tree->topLevelItem(1)->child(0)->data(0, Qt::UserRole).toString(), "1004");
        EXPECT_EQ(first->isExpanded(), c.expanded);
        EXPECT_EQ(tree->topLevelItem(1)->isExpanded(), c.expanded);
        EXPECT_TRUE(panel->isHidden());
        EXPECT_FALSE(tree->isHidden());
        EXPECT_EQ(under->text(), "Please double click on Building Name/Number to select address");
        EXPECT_EQ(form.windowTitle(), "Host caption");
        EXPECT_TRUE(boxes.isEmpty());
    }
}

TEST_F(AdvSearchTest, FindStopsAtAnEmptyTextOrAnUnknownElement)
{
    source.count = 5;
    for (const QString &end : {QString("x"), QString("l"), QString("h")}) {
        SCOPED_TRACE(end.toStdString());
        OneGroup(1);
        source.elements << Element{end, end == "x" ? " stray" : "   ", "R9"} << Element{"l", " later", "R10"};
        search.Find(false);
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        EXPECT_EQ(tree->topLevelItem(0)->childCount(), 1);
    }
}

TEST_F(AdvSearchTest, NothingFoundShowsBothTransientWarningsUntilTheTimerFires)
{
    source.count = 0;
    search.Find(false);
    EXPECT_FALSE(panel->TopWarning->isHidden());
    EXPECT_EQ(panel->TopWarning->text(), "No match for these words");
    EXPECT_EQ(panel->BottomWarning->text(), "Nothing found!");
    EXPECT_TRUE(clearError.isActive());
    EXPECT_FALSE(panel->isHidden());
    EXPECT_TRUE(tree->isHidden());
    clearError.setInterval(0);
    clearError.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->TopWarning->isHidden(); }));
    EXPECT_TRUE(panel->BottomWarning->isHidden());
    EXPECT_FALSE(clearError.isActive());
}

TEST_F(AdvSearchTest, AFailedSearchIsShownOnlyAsTheHostAsks)
{
    struct Case {
        bool desktop;
        bool displayErrors;
        bool warning;
        bool box;
    };
    source.searchResult = false;
    for (const Case &c : {Case{true, false, false, false}, Case{true, true, true, false},
                          Case{false, true, false, true}, Case{false, false, false, false}}) {
        SCOPED_TRACE(QString("%1 %2").arg(c.desktop).arg(c.displayErrors).toStdString());
        boxes.clear();
        search.ClearErrorTimer_Tick();
        search.ParentFormIsDesktop = c.desktop;
        search.Find(c.displayErrors);
        EXPECT_EQ(!panel->BottomWarning->isHidden(), c.warning);
        if (c.warning) {
            EXPECT_EQ(panel->BottomWarning->text(), "Service says no");
        }
        ASSERT_EQ(boxes.size(), c.box ? 1 : 0);
        if (c.box) {
            EXPECT_EQ(boxes[0].prompt, "Service says no");
            EXPECT_EQ(boxes[0].title, "Tavoly Postcode Lookup");
            EXPECT_EQ(boxes[0].buttons, vbCritical);
        }
        EXPECT_EQ(form.windowTitle(), "Host caption");
        EXPECT_FALSE(panel->isHidden());
    }
}

TEST_F(AdvSearchTest, ALineTheTreeCannotTakeShowsTheErrorAndKeepsTheNodesBefore)
{
    struct Case {
        const char *name;
        QList<Element> elements;
        int nodesKept;  // address lines in the tree
    };
    const QList<Case> cases = {
        {"same id twice", {{"h", "Road", ""}, {"l", " 1 Road", "R1"}, {"l", " 2 Road", "R1"}, {"l", " 3", "R3"}}, 1},
        {"line before any heading", {{"l", " 1 Road", "R1"}, {"h", "Road", ""}}, 0},
    };
    source.count = 3;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        source.elements = c.elements;
        search.Find(false);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].prompt.startsWith("Error opening Tavoly Postcode Lookup software "));
        EXPECT_EQ(boxes[0].title, "Tavoly Postcode Lookup software");
        const int lines = tree->topLevelItemCount() ? tree->topLevelItem(0)->childCount() : 0;
        EXPECT_EQ(lines, c.nodesKept);
        EXPECT_EQ(form.windowTitle(), "Host caption");
    }
    // The busy flag was cleared: the next search runs.
    OneGroup(2);
    search.Find(false);
    EXPECT_EQ(source.searches.size(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
}

TEST_F(AdvSearchTest, AFindOrPickArrivingWhileOneRunsIsIgnored)
{
    source.count = 2;
    OneGroup(2);
    source.duringSearch = [this] {
        search.Find(false);
        search.SelectFromTree(true);
    };
    search.Find(false);
    EXPECT_EQ(source.searches.size(), 1);
    EXPECT_TRUE(source.fetched.isEmpty());
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);

    source.duringSearch = nullptr;
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    source.duringFetch = [this] {
        search.Find(false);
        search.SelectFromTree(true);
    };
    search.SelectFromTree(true);
    EXPECT_EQ(source.fetched, QStringList{"R1"});
    EXPECT_EQ(source.searches.size(), 1);
}

// ---- pick ----

TEST_F(AdvSearchTest, APickedLineIsFetchedAndAHeadingOnlyGivesTheHint)
{
    source.count = 2;
    OneGroup(2);
    search.Find(false);
    tree->setCurrentItem(tree->topLevelItem(0));
    search.SelectFromTree(true);
    EXPECT_TRUE(source.fetched.isEmpty());
    EXPECT_EQ(form.windowTitle(), "Please select lines below to get address...");
    EXPECT_FALSE(ret);

    form.setWindowTitle("Host caption");
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));
    search.SelectFromTree(true);
    EXPECT_EQ(source.fetched, QStringList{"R2"});
    EXPECT_TRUE(ret);
    EXPECT_TRUE(tree->isHidden());
    EXPECT_EQ(form.windowTitle(), "Host caption");
    EXPECT_FALSE(form.isHidden());  // the main window stays
}

TEST_F(AdvSearchTest, ARecordIdBeginningWithKIsStillAnAddressLine)
{
    source.count = 1;
    source.elements = {{"h", "Road", ""}, {"l", " 1 Road", "k77"}};
    search.Find(false);
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    search.SelectFromTree(true);
    EXPECT_EQ(source.fetched, QStringList{"k77"});
}

TEST_F(AdvSearchTest, NoSelectedNodeFetchesNothing)
{
    source.count = 1;
    OneGroup(1);
    search.Find(false);
    tree->setCurrentItem(nullptr);
    search.SelectFromTree(true);
    EXPECT_TRUE(source.fetched.isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(AdvSearchTest, AFailedPickInTheLibraryDialogHidesItWithRetFalse)
{
    search.ParentFormIsDesktop = false;
    source.count = 1;
    OneGroup(1);
    search.Find(true);
    source.fetchResult = false;
    source.error = "Record gone";
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    search.SelectFromTree(true);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].prompt, "Record gone");
    EXPECT_EQ(boxes[0].title, "Tavoly Postcode Lookup");
    EXPECT_FALSE(ret);
    EXPECT_TRUE(form.isHidden());
    EXPECT_EQ(form.windowTitle(), "Host caption");
}

// ---- lookup lists ----

TEST_F(AdvSearchTest, UpdateListStoresTheListAndItsVersionAndRemovesTheMarker)
{
    ASSERT_TRUE(WriteTextFile(Path(LookupUpdateFileName), LookupVersionText("6")));
    source.httpReply = kLists;
    EXPECT_TRUE(search.UpdateList(false));
    EXPECT_EQ(source.urls, QStringList{"http://127.0.0.1:9/XMLService/GetLookups.aspx?datatype=1"});
    EXPECT_EQ(Read(LookupVersionFileName),
              "<?xml version=\"1.0\" ?><data><LookupListVersion>7</LookupListVersion></data>");
    QFile list(Path(LookupListFileName));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(list.readAll()), kLists);  // stored as received
    EXPECT_FALSE(QFile::exists(Path(LookupUpdateFileName)));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].prompt, "The Lookup List has been updated...");
    EXPECT_EQ(boxes[0].title, "Advanced Search");
    EXPECT_EQ(boxes[0].buttons, vbInformation);
    EXPECT_EQ(search.GetLookupListVersion(), "7");
    EXPECT_EQ(form.windowTitle(), "Host caption");
}

TEST_F(AdvSearchTest, AReplyThatIsNoListLeavesTheFilesAlone)
{
    ASSERT_TRUE(WriteTextFile(Path(LookupListFileName), "old list"));
    ASSERT_TRUE(WriteTextFile(Path(LookupVersionFileName), LookupVersionText("6")));
    ASSERT_TRUE(WriteTextFile(Path(LookupUpdateFileName), LookupVersionText("6")));
    const QString longVersion(MaximumLookupListVersionLength + 1, u'9');
    for (const QString &reply : {QString(), QString("TimeOut"), QString("<lookuplistversion>7</lookuplistversion>"),
                                 QString("<LookupListVersion></LookupListVersion><A>X,</A>"),
                                 QString("<LookupListVersion>7\r\n8</LookupListVersion>"),
                                 "<LookupListVersion>" + longVersion + "</LookupListVersion>"}) {
        SCOPED_TRACE(reply.left(40).toStdString());
        boxes.clear();
        source.httpReply = reply;
        EXPECT_FALSE(search.UpdateList(false));
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].prompt, "The Lookup List was not updated properly, please try later...");
        EXPECT_EQ(Read(LookupListFileName), "old list");
        EXPECT_EQ(search.GetLookupListVersion(), "6");
        EXPECT_TRUE(FileExists(Path(LookupUpdateFileName)));
    }
    boxes.clear();
    EXPECT_FALSE(search.UpdateList(true));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(AdvSearchTest, AListThatCannotBeStoredIsAFailureWithTheWriteError)
{
    search.SetPath(Path("missing/folder"));
    source.httpReply = kLists;
    EXPECT_FALSE(search.UpdateList(false));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].prompt, "An error occured trying to write to file " + Path("missing/folder/lookup.xml") +
                                   " which is needed for the Advanced Lookup functionality!   Please allow "
                                   "access to this file.");
    EXPECT_EQ(boxes[0].buttons, vbCritical);
    EXPECT_FALSE(QFile::exists(Path("missing/folder/lookupVersion.xml")));
}

TEST_F(AdvSearchTest, LoadUpdatedListAsksFirstAndHidesTheButtonAfterAnUpdate)
{
    panel->ADVSearchLoadNewLists->show();
    source.httpReply = kLists;
    answer = vbNo;
    search.LoadUpdatedList();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].prompt, "This option will download a new 'Lookup List' for the Advanced search "
                               "functionality.\r\n\r\nThis will only take a few seconds!  Continue?");
    EXPECT_EQ(boxes[0].buttons, vbYesNo + vbInformation);
    EXPECT_EQ(boxes[0].title, "Advanced Search");
    EXPECT_TRUE(source.urls.isEmpty());
    EXPECT_FALSE(panel->ADVSearchLoadNewLists->isHidden());

    answer = vbYes;
    search.LoadUpdatedList();
    EXPECT_EQ(source.urls.size(), 1);
    EXPECT_TRUE(panel->ADVSearchLoadNewLists->isHidden());
    EXPECT_EQ(search.GetLookupListVersion(), "7");
}

TEST_F(AdvSearchTest, TheServiceVersionIsComparedOncePerObject)
{
    struct Case {
        const char *name;
        QString stored;  // "" no version file
        QString reported;
        bool marker;
    };
    const QList<Case> cases = {
        {"equal", "7", "7", false},
        {"newer", "7", "8", true},
        {"compared as text", "7.0", "7", true},
        {"no local file", "", "1", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Path(LookupVersionFileName));
        QFile::remove(Path(LookupUpdateFileName));
        if (!c.stored.isEmpty()) {
            ASSERT_TRUE(WriteTextFile(Path(LookupVersionFileName), LookupVersionText(c.stored)));
        }
        AdvSearch fresh;
        fresh.FormLoad(dir.path(), &form, &source, panel->Controls(tree, &clearError, &loadCombos, under));
        QPushButton button;
        button.hide();
        fresh.CheckForAddressUpdates("", &button);  // no version: compared at the next call
        fresh.CheckForAddressUpdates(c.reported, &button);
        EXPECT_EQ(FileExists(Path(LookupUpdateFileName)), c.marker);
        EXPECT_EQ(button.isHidden(), !c.marker);
        if (c.marker) {
            EXPECT_EQ(Read(LookupUpdateFileName), LookupVersionText(c.stored));
        }
        QFile::remove(Path(LookupUpdateFileName));
        button.hide();
        fresh.CheckForAddressUpdates("99", &button);
        EXPECT_FALSE(FileExists(Path(LookupUpdateFileName)));
        EXPECT_TRUE(button.isHidden());
    }
}

TEST_F(AdvSearchTest, ASearchComparesTheReportedVersionAndShowsTheDownloadButton)
{
    ASSERT_TRUE(WriteTextFile(Path(LookupVersionFileName), LookupVersionText("7")));
    source.version = "8";
    source.count = 0;
    search.Find(false);
    EXPECT_FALSE(panel->ADVSearchLoadNewLists->isHidden());
    EXPECT_TRUE(FileExists(Path(LookupUpdateFileName)));
}

// ---- place lists ----

TEST_F(AdvSearchTest, ThePlaceListsLoadOnePerTickOnce)
{
    ASSERT_TRUE(WriteTextFile(Path(LookupListFileName), kLists));
    search.loadcombodata();
    EXPECT_TRUE(loadCombos.isActive());
    EXPECT_EQ(search.TownList(), "Dunmere,Westmoor Bridge,");
    EXPECT_EQ(search.CountyList(), "Westmoor,");
    EXPECT_EQ(search.PostcodeAreaList(), "KV1,KV2,");
    search.loadcombodata();  // opened again while the lists are still coming in
    search.LoadTimer_Tick();
    EXPECT_EQ(panel->InpCountiesComb->count(), 1);
    EXPECT_EQ(panel->InpTownComb->count(), 0);
    search.LoadTimer_Tick();
    EXPECT_EQ(panel->InpTownComb->count(), 2);
    EXPECT_EQ(panel->InpTownComb->itemText(1), "Westmoor Bridge");
    EXPECT_EQ(panel->InpTownComb->currentText(), "");
    search.loadcombodata();
    search.LoadTimer_Tick();
    EXPECT_EQ(panel->InpPostcodeComb->count(), 2);
    EXPECT_EQ(panel->InpCountiesComb->count(), 1);
    search.LoadTimer_Tick();
    EXPECT_FALSE(loadCombos.isActive());
    search.loadcombodata();  // loaded: nothing is read again
    EXPECT_FALSE(loadCombos.isActive());
    EXPECT_TRUE(source.urls.isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(AdvSearchTest, APlaceListDeliversOnlyItemsFollowedByAComma)
{
    struct Case {
        QString list;
        QStringList items;
    };
    const QList<Case> cases = {
        {"Dunmere,Westmoor Bridge,", {"Dunmere", "Westmoor Bridge"}},
        {"Dunmere,Westmoor Bridge", {"Dunmere"}},
        {" Dunmere , Ferry ,", {"Dunmere", "Ferry"}},
        {"Dunmere,,Ferry,", {"Dunmere"}},
        {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list.toStdString());
        ASSERT_TRUE(WriteTextFile(Path(LookupListFileName), "<T>" + c.list + "</T><A>KV1,</A>"));
        AdvSearchPanel fresh;
        AdvSearch s;
        QTimer loader;
        s.FormLoad(dir.path(), &form, &source, fresh.Controls(tree, &clearError, &loader, under));
        s.loadcombodata();
        for (int i = 0; i < 4; ++i)
            s.LoadTimer_Tick();
        QStringList items;
        for (int i = 0; i < fresh.InpTownComb->count(); ++i)
            items << fresh.InpTownComb->itemText(i);
        EXPECT_EQ(items, c.items);
    }
}

TEST_F(AdvSearchTest, NoStoredListIsDownloadedSilentlyFirst)
{
    source.httpReply = kLists;
    search.loadcombodata();
    EXPECT_EQ(source.urls.size(), 1);
    EXPECT_FALSE(form.isHidden());  // shown again after the download
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(search.TownList(), "Dunmere,Westmoor Bridge,");
    EXPECT_TRUE(loadCombos.isActive());
}

TEST_F(AdvSearchTest, AFailedSilentDownloadLeavesThePlaceListsEmptyWithoutAMessage)
{
    source.httpReply = "";
    search.loadcombodata();
    EXPECT_EQ(source.urls.size(), 1);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_FALSE(loadCombos.isActive());
    EXPECT_FALSE(form.isHidden());
    // Any typed place is refused.
    panel->InpTownComb->setEditText("Dunmere");
    bool cancel = false;
    search.Inp_Validate(4, cancel);
    EXPECT_TRUE(cancel);
}

TEST_F(AdvSearchTest, AListThatCannotBeWrittenAfterTheDownloadIsToldOnce)
{
    search.SetPath(Path("missing"));
    source.httpReply = kLists;
    search.loadcombodata();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].prompt.startsWith("An error occured trying to write to file " + Path("missing/lookup.xml")));
    EXPECT_FALSE(loadCombos.isActive());
}

TEST_F(AdvSearchTest, ATooLargeStoredListIsNotRead)
{
    ASSERT_TRUE(WriteTextFile(Path(LookupListFileName), QString(MaximumLookupListBytes + 1, u'x')));
    search.loadcombodata();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].prompt, "An error occured trying to open file " + Path("lookup.xml") +
                                   " which is needed for the Advanced Lookup functionality!");
    EXPECT_FALSE(loadCombos.isActive());
}

TEST_F(AdvSearchTest, TheDownloadButtonFollowsTheMarkerWhenThePanelOpens)
{
    LoadLists();
    ASSERT_TRUE(WriteTextFile(Path(LookupUpdateFileName), LookupVersionText("7")));
    search.loadcombodata();
    EXPECT_FALSE(panel->ADVSearchLoadNewLists->isHidden());
    QFile::remove(Path(LookupUpdateFileName));
    search.loadcombodata();
    EXPECT_TRUE(panel->ADVSearchLoadNewLists->isHidden());
}

// ---- criteria ----

TEST_F(AdvSearchTest, OnlyListedPlacesInTheirExactCaseAreAccepted)
{
    LoadLists();
    struct Case {
        int index;
        QString text;
        bool refused;
    };
    for (const Case &c : {Case{4, "Dunmere", false}, Case{4, "dunmere", true}, Case{4, "Dun", true},
                          Case{4, "", false}, Case{4, "Westmoor Bridge", false}, Case{5, "Westmoor", false},
                          Case{5, "Dunmere", true}, Case{6, "KV2", false}, Case{6, "KV", true}}) {
        SCOPED_TRACE((QString::number(c.index) + " " + c.text).toStdString());
        search.ClearErrorTimer_Tick();
        QComboBox *combo = c.index == 4 ? panel->InpTownComb : c.index == 5 ? panel->InpCountiesComb
                                                                              : panel->InpPostcodeComb;
        combo->setEditText(c.text);
        bool cancel = false;
        search.Inp_Validate(c.index, cancel);
        EXPECT_EQ(cancel, c.refused);
        EXPECT_EQ(!panel->BottomWarning->isHidden(), c.refused);
        if (c.refused) {
            EXPECT_EQ(panel->BottomWarning->text(), "Can only select values from the list!");
        }
    }
}

TEST_F(AdvSearchTest, ShortWordsGiveTheirWarnings)
{
    struct Case {
        int index;
        QString text;
        QString warning;  // "" none
        bool focusBack;
    };
    const QString org = "Organisation must be longer.\r\nPlease be more specific!!!";
    const QList<Case> cases = {
        {1, "ab", org, true},
        {1, "a*b", org, true},
        {1, " ab ", org, true},
        {1, "abc", "", false},
        {1, "**", "", false},
        {2, "12", "Please enter some of Road name!!!", false},
        {2, "123", "", false},
        {3, "st", "Street name must be longer.\r\nPlease be more specific!!!", false},
        {3, "", "", false},
    };
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    for (const Case &c : cases) {
        SCOPED_TRACE((QString::number(c.index) + " " + c.text).toStdString());
        search.ClearErrorTimer_Tick();
        panel->Lines[c.index - 1]->setText(c.text);
        panel->Lines[2 - (c.index == 3 ? 1 : 0)]->setFocus();
        search.Inp_LostFocus(c.index);
        EXPECT_EQ(!panel->TopWarning->isHidden(), !c.warning.isEmpty());
        if (!c.warning.isEmpty()) {
            EXPECT_EQ(panel->TopWarning->text(), c.warning);
        }
        if (c.focusBack) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return panel->Lines[0]->hasFocus(); }));
        } else {
            QApplication::processEvents();
            EXPECT_FALSE(panel->Lines[0]->hasFocus());
        }
        panel->Lines[c.index - 1]->clear();
    }
}

TEST_F(AdvSearchTest, FindIsEnabledOnlyWithWordsAndAPlace)
{
    struct Case {
        QString street;
        QString town;
        bool wordsWarning;
        bool placeWarning;
    };
    for (const Case &c : {Case{"high", "", false, true}, Case{"", "Rugby", true, false},
                          Case{"", "", true, true}, Case{"high", "Rugby", false, false}}) {
        SCOPED_TRACE((c.street + "/" + c.town).toStdString());
        panel->Lines[2]->setText(c.street);
        panel->InpTownComb->setEditText(c.town);
        search.OneLostFocus();
        EXPECT_EQ(!panel->RightTopSectionWarning->isHidden(), c.wordsWarning);
        EXPECT_EQ(!panel->RightBottomSectionWarning->isHidden(), c.placeWarning);
        EXPECT_EQ(panel->ADVSearchFindButton->isEnabled(), !c.wordsWarning && !c.placeWarning);
    }
    EXPECT_EQ(panel->RightTopSectionWarning->text(), "Enter some criteria!");
    EXPECT_EQ(panel->RightBottomSectionWarning->text(), "Select one of these!");
}

TEST_F(AdvSearchTest, TheSummaryListsEachFieldsExactAndPrefixWords)
{
    struct Case {
        QString input;
        QString summaryBefore;
        QString result;
    };
    const QList<Case> cases = {
        {"acme ltd", "", "Field='ACME','LTD'\r\n"},
        {"high st*", "", "Field='HIGH' starts with 'ST*'\r\n"},
        {"ho* st*", "", "Field starts with 'HO*','ST*'\r\n"},
        {"Rugby", "A\r\n", "A\r\n + Field='RUGBY'\r\n"},
        {"", "A\r\n", "A\r\n"},
        {" acme", "", ""},           // a blank at the start ends the word list
        {"acme  ltd", "", "Field='ACME'\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        QString summary = c.summaryBefore;
        AdvSearch::buildSummary(c.input, "Field", summary, " + ");
        EXPECT_EQ(summary, c.result);
    }

    panel->Lines[0]->setText("acme ltd");
    panel->Lines[2]->setText("high st*");
    panel->InpTownComb->setEditText("Rugby");
    search.OneLostFocus();
    EXPECT_EQ(panel->CriteriaLabel->text(),
              "Organisation='ACME','LTD'\r\n AND Street/Road/Av='HIGH' starts with 'ST*'\r\n IN Town/City='RUGBY'\r\n");
}

TEST_F(AdvSearchTest, ChoosingOrTypingAPlaceEmptiesTheOtherTwo)
{
    LoadLists();
    struct Case {
        int index;
        QString town, county, postcode;
    };
    for (const Case &c : {Case{4, "T", "", ""}, Case{5, "", "C", ""}, Case{6, "", "", "P"}, Case{7, "T", "C", "P"}}) {
        SCOPED_TRACE(c.index);
        panel->InpTownComb->setEditText("T");
        panel->InpCountiesComb->setEditText("C");
        panel->InpPostcodeComb->setEditText("P");
        search.Inp_Click(c.index);
        EXPECT_EQ(panel->InpTownComb->currentText(), c.town);
        EXPECT_EQ(panel->InpCountiesComb->currentText(), c.county);
        EXPECT_EQ(panel->InpPostcodeComb->currentText(), c.postcode);
    }

    // Real keys in the town box, through the panel's event forwarding: the type-ahead completes
    // the text, and the first key empties the other two places.
    panel->InpCountiesComb->setEditText("Westmoor");
    panel->InpPostcodeComb->setEditText("KV1");
    EmptyTown();
    panel->InpTownComb->setFocus();
    QTest::keyClick(panel->InpTownComb, Qt::Key_W, Qt::NoModifier, 'w');
    QApplication::processEvents();
    EXPECT_EQ(panel->InpTownComb->currentText(), "Westmoor Bridge");
    EXPECT_EQ(panel->InpTownComb->lineEdit()->selectedText(), "estmoor Bridge");
    EXPECT_EQ(panel->InpCountiesComb->currentText(), "");
    EXPECT_EQ(panel->InpPostcodeComb->currentText(), "");
    EXPECT_EQ(panel->CriteriaLabel->text(), "Town/City='WESTMOOR','BRIDGE'\r\n");
    QTest::keyClick(panel->InpTownComb, Qt::Key_X, Qt::NoModifier, 'x');
    QApplication::processEvents();
    EXPECT_EQ(panel->InpTownComb->currentText(), "Wx");  // the completed entry's first letter stays
    panel->InpTownComb->hidePopup();
}

TEST_F(AdvSearchTest, AnUnlistedPlaceKeepsTheFocusUntilCorrected)
{
    LoadLists();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    panel->InpTownComb->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(panel->InpTownComb->hasFocus());
    panel->InpTownComb->setEditText("dunmere");
    panel->Lines[0]->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->InpTownComb->hasFocus(); }));
    EXPECT_EQ(panel->BottomWarning->text(), "Can only select values from the list!");

    panel->InpTownComb->setEditText("Dunmere");
    panel->Lines[0]->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(panel->Lines[0]->hasFocus());
    EXPECT_EQ(panel->CriteriaLabel->text(), "Town/City='DUNMERE'\r\n");
}

} // namespace

TEST_F(AdvSearchTest, FindSendsNothingWhileAPlaceBoxHoldsATextNotInItsList)
{
    LoadLists();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    struct Case {
        QComboBox *combo;
        QString text;
        bool sent;
    };
    const Case cases[] = {{panel->InpTownComb, "Dunmore", false}, {panel->InpCountiesComb, "westmoor", false},
                          {panel->InpPostcodeComb, "KV9", false}, {panel->InpPostcodeComb, "KV1", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.text));
        source.searches.clear();
        for (QComboBox *combo : {panel->InpTownComb, panel->InpCountiesComb, panel->InpPostcodeComb}) {
            combo->setCurrentIndex(-1);
            combo->clearEditText();
        }
        search.ClearErrorTimer_Tick();
        panel->Lines[2]->setText("hollin");
        c.combo->setEditText(c.text);
        // No check of the box's own focus change has run: Find itself refuses.
        search.Find(false);
        QApplication::processEvents();
        EXPECT_EQ(source.searches.size(), c.sent ? 1 : 0);
        if (!c.sent) {
            EXPECT_TRUE(c.combo->hasFocus() || c.combo->lineEdit()->hasFocus());
            EXPECT_EQ(panel->BottomWarning->text(), "Can only select values from the list!");
            EXPECT_TRUE(panel->isVisible());
        }
    }
}
