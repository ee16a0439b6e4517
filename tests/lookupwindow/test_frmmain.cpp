// The lookup window driven as the user drives it: find, pick, deliver, with fakes of the
// service, the application in front and the key player.
#include "common/bespoke.h"
#include "common/files.h"
#include "common/topbox.h"
#include "lookupwindow/frmcopy.h"
#include "lookupwindow/frmmain.h"
#include "lookupwindow/globals.h"
#include "lookupwindow/lookuplogic.h"
#include "lookupwindow/programidentity.h"
#include "lookupwindow/startup.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace korval;
using namespace korval::lookupwindow;
using korval::lookupwindow::fixture::Records;

namespace {

// Waits as the service transport does: window events keep running until `done` holds or STOP
// set the abort flag (then the request ends as "TimeOut").
bool WaitLikeTransport(const std::function<bool()> &done)
{
    while (!done() && !AbortFlg)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return !AbortFlg;
}

class FakeService : public ServiceRoad {
public:
    std::function<bool(const QString &, AddressQueryReply &)> query;
    std::function<bool(const QString &, QString &)> request;
    QStringList queries, urls, pages;

    bool Querydata(const QString &postcode, const QString &country, AddressQueryReply &reply) override
    {
        queries << postcode + "/" + country;
        return query ? query(postcode, reply) : false;
    }
    bool RequestInformationFromServer(const QString &url, QString &reply, bool silent) override
    {
        urls << url;
        const bool answered = request ? request(url, reply) : false;
        if (!answered)
            ShowCannotReachServer();
        return answered;
    }
    QString AdminServerURL() const override { return "http://127.0.0.1:9"; }
    int COID() const override { return 1234; }
    QString CO_Password() const override { return "secret"; }
    QString WindowsUserName() const override { return "ann"; }
    void GotoStaticPage(const QString &id, bool) override { pages << id; }
};

class FakeWindows : public WindowRoad {
public:
    QString titles = ":App 1:EDITOR";
    QString GetTopApplicationTitles() override { return titles; }
    void CaptureForeground(CapturedWindowInfo &captured) override { captured.ApplicationWhichHasFocus = "EDITOR"; }
    void ProcessWindowInformation(const CapturedWindowInfo &, MatchResult &matched) override
    {
        matched.CurrentDefinition = "{tab},,,";
        matched.ApplicationDescription = "Editor";
        matched.PasteTarget1 = "Editor";
        matched.PasteTarget2.clear();
    }
    void SendKeyString(const QString &) override {}
    void ClickPictureBox(QWidget *, bool) override {}
};

QString RecordReply(const QString &line1)
{
    return "<Confirm>Yes</Confirm><record><organisation>Org</organisation><line1>" + line1 +
           "</line1><line2>Hyde</line2><town>Leeds</town><county>West</county><postcode>LS1 1AA</postcode>"
           "<country>England</country></record>";
}

class LookupWindow : public fixture::WindowFixture {
protected:
    FakeService service;

    void SetUp() override
    {
        PrepareProgram();
        OpenWindow(&service);
    }

    // A window loaded afresh (the offscreen platform activates a window at its first showing
    // only, and focus follows activation).
    void Reload()
    {
        w.reset();
        w = std::make_unique<frmMain>();
    }
};

} // namespace

TEST_F(LookupWindow, DemonstrationFindAndPickTypesTheAddress)
{
    CallUpAndFind("zz99");
    ASSERT_EQ(w->lstItems->count(), 19);
    EXPECT_TRUE(service.queries.isEmpty());
    EXPECT_FALSE(w->Label10->isHidden());
    EXPECT_EQ(w->lstItems->currentRow(), 0);
    EXPECT_TRUE(w->Command1->isEnabled());
    PickWithEnter(3);
    ASSERT_EQ(delivery.played.size(), 1);
    EXPECT_EQ(delivery.played.at(0),
              (AddressRecord{"", "4 Hollin Rd", "Ferry Bank", "", "Dunmere", "Westmoor", "ZZ99 4IU", "UK"}));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(delivery.uploads, 1);  // a key delivery in service mode offers the upload
}

TEST_F(LookupWindow, DemonstrationLayoutSampleAndNoUploadInLocalMode)
{
    UseLocalDataFlg = true;
    CallUpAndFind("ZZ99");
    PickWithEnter(15);
    ASSERT_EQ(delivery.played.size(), 1);
    EXPECT_EQ(delivery.played.at(0),
              (AddressRecord{"CompanyName", "Line 1", "Line 2", "", "Town", "", "Postcode", "Country"}));
    EXPECT_EQ(delivery.uploads, 0);
}

TEST_F(LookupWindow, DemonstrationPickWithNoLineSelectedDeliversTheEmptyLayoutSample)
{
    CallUpAndFind("ZZ99");
    ASSERT_EQ(w->lstItems->count(), 19);
    w->lstItems->setCurrentRow(-1);
    w->txtLine1->setText("Left from before");
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    ASSERT_EQ(delivery.played.size(), 1);
    EXPECT_EQ(delivery.played.at(0), (AddressRecord{"", "", "", "", "", "", "Postcode", "Country"}));
    for (const TopBoxRequest &b : boxes)
        EXPECT_FALSE(b.prompt.contains("Please select address first!"));
}

TEST_F(LookupWindow, ServiceSearchListsEveryLineAndFetchesById)
{
    service.query = [](const QString &, AddressQueryReply &reply) {
        reply.AddressData = Records(2502);
        reply.CurrentProgVersionNo = 2.0703;
        return true;
    };
    service.request = [](const QString &, QString &reply) {
        reply = RecordReply("2501 Long Rd");
        return true;
    };
    CallUpAndFind("LS1");
    EXPECT_EQ(service.queries, QStringList{"LS1/UK"});
    ASSERT_EQ(w->lstItems->count(), 2502);
    EXPECT_EQ(w->windowTitle(), "Please select address...");
    EXPECT_TRUE(w->mnuUpgrade->isVisible());
    EXPECT_EQ(w->Command6->text(), "Find");
    PickWithEnter(2501);
    ASSERT_EQ(service.urls.size(), 1);
    EXPECT_TRUE(service.urls.at(0).endsWith("&id=R2501"));
    ASSERT_EQ(delivery.played.size(), 1);
    EXPECT_EQ(delivery.played.at(0),
              (AddressRecord{"Org", "2501 Long Rd", "Hyde", "", "Leeds", "West", "LS1 1AA", "England"}));
}

TEST_F(LookupWindow, UpgradeHiddenForTheSameVersion)
{
    service.query = [](const QString &, AddressQueryReply &reply) {
        reply.AddressData = Records(1);
        reply.CurrentProgVersionNo = 2.0702;
        return true;
    };
    CallUpAndFind("LS1");
    EXPECT_FALSE(w->mnuUpgrade->isVisible());
}

TEST_F(LookupWindow, StopDuringASearch)
{
    answer = [](const TopBoxRequest &) { return QVariant(int(vbNo)); };
    bool stopped = false;
    service.query = [&](const QString &, AddressQueryReply &reply) {
        // STOP is pressed while the reply is awaited, with a demonstration text in the box.
        QTimer::singleShot(0, w.get(), [&] {
            w->txtFind->setText("ZZ99");
            QTest::mouseClick(w->Command6, Qt::LeftButton);
            stopped = true;
        });
        EXPECT_EQ(w->Command6->text(), "STOP");
        const bool answered = WaitLikeTransport([&] { return false; });
        if (!answered)
            ShowCannotReachServer();
        reply.AddressData = Records(3);
        return answered;
    };
    CallUpAndFind("LS1");
    EXPECT_TRUE(stopped);
    ASSERT_EQ(boxes.size(), 1);  // the STOP question only, no cannot-reach question
    EXPECT_TRUE(boxes.at(0).prompt.startsWith("You have stopped the lookup process!"));
    EXPECT_EQ(boxes.at(0).buttons, vbYesNo + vbQuestion);
    EXPECT_EQ(w->Command6->text(), "Find");
    EXPECT_TRUE(w->Command6->isDefault());
    EXPECT_FALSE(AbortFlg);
    EXPECT_EQ(w->lstItems->count(), 0);
    EXPECT_FALSE(PasteButtonsEnabled());
    EXPECT_EQ(w->windowTitle(), "Stopped... You may be having problems with internet connection");
    EXPECT_TRUE(service.pages.isEmpty());
}

TEST_F(LookupWindow, SecondPickDuringAFetchIsRefused)
{
    service.query = [](const QString &, AddressQueryReply &reply) {
        reply.AddressData = Records(3);
        return true;
    };
    int secondPicks = 0;
    service.request = [&](const QString &, QString &reply) {
        // The user double-clicks another line while the reply is awaited.
        QTimer::singleShot(0, w.get(), [&] {
            w->lstItems->setCurrentRow(2);
            w->lstItems_DblClick();
            ++secondPicks;
        });
        bool released = false;
        QTimer::singleShot(0, w.get(), [&] { released = true; });
        WaitLikeTransport([&] { return released && secondPicks > 0; });
        reply = RecordReply("1 Long Rd");
        return true;
    };
    CallUpAndFind("LS1");
    PickWithEnter(1);
    EXPECT_EQ(secondPicks, 1);
    EXPECT_EQ(service.urls.size(), 1);
    ASSERT_EQ(delivery.played.size(), 1);
    EXPECT_EQ(delivery.played.at(0).Line1, "1 Long Rd");
}

TEST_F(LookupWindow, PasteWithNothingToFetchLeavesTheCaptionAsItWas)
{
    // A fresh call-up: Paste with the list empty fetches nothing, and the caption says no
    // paste is under way; after a search that found lines, the same.
    w->ShowMeNow(QString(), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Timer1->isActive(); }));
    const QString caption = w->windowTitle();
    ASSERT_TRUE(w->Command1->isEnabled());
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    EXPECT_EQ(w->windowTitle(), caption);
    EXPECT_TRUE(service.urls.isEmpty());
    EXPECT_TRUE(delivery.played.isEmpty());

    service.query = [](const QString &, AddressQueryReply &reply) {
        reply.AddressData = Records(3);
        return true;
    };
    QTest::keyClicks(w->txtFind, "LS1");
    QTest::keyClick(w->txtFind, Qt::Key_Return);
    ASSERT_EQ(w->lstItems->count(), 3);
    EXPECT_EQ(w->windowTitle(), "Please select address...");
    w->lstItems->setCurrentRow(-1);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    EXPECT_FALSE(w->windowTitle().startsWith("Pasting information")) << w->windowTitle().toStdString();
    EXPECT_TRUE(delivery.played.isEmpty());
}

TEST_F(LookupWindow, RecordBoxesShowTheStartOfEveryValue)
{
    w->ShowMeNow(QString(), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Timer1->isActive(); }));
    const QString longName = "Hollin Trading and Engineering Limited of the Ferry Bank Estate";
    w->SetAddress({longName, "Unit 14 Ferry Bank Industrial Estate, Upper Dunmere", "", "", "", "", "", ""});
    EXPECT_EQ(w->txtCompany->cursorPosition(), 0);
    EXPECT_EQ(w->txtLine1->cursorPosition(), 0);
    w->SwitchCase();
    EXPECT_EQ(w->txtCompany->cursorPosition(), 0);
    // What the user types keeps the caret after it.
    w->txtLine2->setFocus();
    QTest::keyClicks(w->txtLine2, "Hyde");
    EXPECT_EQ(w->txtLine2->cursorPosition(), 4);
}

TEST_F(LookupWindow, FailedFetchDeliversNothingAndTellsWhy)
{
    service.query = [](const QString &, AddressQueryReply &reply) {
        reply.AddressData = Records(3);
        return true;
    };
    struct Case {
        std::function<bool(QString &)> reply;
        QString shown;
    } cases[] = {
        {[](QString &r) { r = "<ErrorMessage>Account suspended</ErrorMessage>"; return true; }, "Account suspended"},
        {[](QString &r) { r = "<Confirm>Yes</Confirm>"; return true; }, "no address"},
        {[](QString &r) { r = "TimeOut"; return false; }, "did not answer"},
    };
    w->txtLine1->setText("Previous customer");
    for (const Case &c : cases) {
        boxes.clear();
        Reload();
        service.request = [&](const QString &, QString &r) { return c.reply(r); };
        CallUpAndFind("LS1");
        PickWithEnter(0);
        EXPECT_TRUE(delivery.played.isEmpty()) << c.shown.toStdString();
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->windowTitle().contains(c.shown)) << w->windowTitle().toStdString() << " / " << c.shown.toStdString() << " urls " << service.urls.size();
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_TRUE(boxes.last().prompt.contains(c.shown == "did not answer" ? "Sorry cannot lookup" : c.shown));
        // The same line may be tried again.
        service.request = [](const QString &, QString &r) {
            r = RecordReply("1 Long Rd");
            return true;
        };
        PickWithEnter(0);
        ASSERT_EQ(delivery.played.size(), 1);
        EXPECT_EQ(delivery.played.at(0).Line1, "1 Long Rd");
        delivery.played.clear();
    }
}

TEST_F(LookupWindow, PickFollowsTheRoadOfTheLastFind)
{
    CallUpAndFind("ZZ99");
    w->txtFind->setText("LS1 1AA");  // typed after the search
    PickWithEnter(0);
    EXPECT_TRUE(service.urls.isEmpty());
    ASSERT_EQ(delivery.played.size(), 1);
    EXPECT_EQ(delivery.played.at(0).Line1, "1 Hollin Rd");

    service.query = [](const QString &, AddressQueryReply &reply) {
        reply.AddressData = Records(2);
        return true;
    };
    service.request = [](const QString &, QString &r) {
        r = RecordReply("1 Long Rd");
        return true;
    };
    Reload();
    CallUpAndFind("LS1");
    w->txtFind->setText("ZZ99");
    PickWithEnter(1);
    EXPECT_EQ(service.urls.size(), 1);
    ASSERT_EQ(delivery.played.size(), 2);
    EXPECT_EQ(delivery.played.at(1).Line1, "1 Long Rd");
}

TEST_F(LookupWindow, StreetLevelResultAndBespokeAnswer)
{
    service.query = [](const QString &, AddressQueryReply &reply) {
        reply.AddressData = "<record><id>S1</id><Line>High St|Ferry||Dunmere|Westmoor|AB1 2CD|England</Line></record>"
                            "<record><PZ_mailsort>777</PZ_mailsort><PZ_ward>Hyde|Park</PZ_ward></record>";
        return true;
    };
    w->ShowMeNow("/play:|AB1 2CD|Caller|-1|a,b,HOME 1|", false);
    EXPECT_EQ(Matched.CurrentDefinition, "COMOBJECT");
    EXPECT_TRUE(ReadReturnedData().startsWith("ZZZZRunning"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->Frame3->isVisible(); }));  // the bespoke search ran from its timer
    EXPECT_EQ(w->windowTitle(), "Please enter Building Name/Number");
    EXPECT_FALSE(w->PendingRecord.isEmpty());
    EXPECT_EQ(w->Text1_8->text(), "High St");
    QTest::keyClicks(w->Text1_4, "Rose House");
    QTest::keyClick(w->Text1_4, Qt::Key_Return);
    QTest::keyClicks(w->Text1_7, "12");
    QTest::keyClick(w->Text1_7, Qt::Key_Return);
    EXPECT_TRUE(delivery.played.isEmpty());
    const QStringList fields = ReadReturnedData().split('|');
    ASSERT_EQ(fields.size(), 27);
    EXPECT_EQ(fields.mid(0, 8), (QStringList{"", "Rose House", "12 High St", "Ferry", "Dunmere", "Westmoor",
                                              "AB1 2CD", "England"}));
    EXPECT_EQ(fields.at(8), "777");
    EXPECT_EQ(fields.at(23), "Hyde Park");
    EXPECT_TRUE(w->PendingRecord.isEmpty());
}

TEST_F(LookupWindow, PendingRecordIsEmptiedAtEveryFindAndCallUp)
{
    service.query = [](const QString &, AddressQueryReply &reply) {
        reply.AddressData = "<record><id>S1</id><Line>High St|||T|C|P|UK</Line></record><record><PZ_ward>W</PZ_ward></record>";
        return true;
    };
    CallUpAndFind("AB1");
    ASSERT_FALSE(w->PendingRecord.isEmpty());
    w->DisplayThoroughfareReset();
    w->txtFind->setText("ZZ99");
    bool advanced = false;
    w->Find(advanced);
    EXPECT_TRUE(w->PendingRecord.isEmpty());

    CallUpAndFind("AB1");
    ASSERT_FALSE(w->PendingRecord.isEmpty());
    w->ShowMeNow(QString(), false);
    EXPECT_TRUE(w->PendingRecord.isEmpty());
}

TEST_F(LookupWindow, ClipboardTemplateRoad)
{
    wording.UseClipboard = "1";
    ASSERT_TRUE(WriteTextFile(JoinPath(dir.path(), "ClipboardTemplate.txt"), "<clipformat>To: [Line1]<BR>[Town]</clipformat>"));
    CallUpAndFind("ZZ99");
    EXPECT_EQ(w->Command1->text(), "Copy to Clipboard (Left Dbl Click)");
    bool copied = false;
    QTimer::singleShot(0, [&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<frmCopy *>(top); box && box->isVisible()) {
                EXPECT_EQ(box->InpCopyData->toPlainText(), "TO: 2 Hollin Rd\nDunmere");
                box->InpCopyData->setPlainText("edited");
                QTest::mouseClick(box->Command1, Qt::LeftButton);
                copied = true;
            }
    });
    PickWithEnter(1);
    EXPECT_TRUE(copied);
    EXPECT_TRUE(delivery.played.isEmpty());
    // The template's line breaks go on the clipboard as the desktop's (LF).
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "TO: 2 Hollin Rd\nDunmere");
}

TEST_F(LookupWindow, WindowSwitchGuard)
{
    FakeWindows windows;
    WindowInspection = &windows;
    CallUpAndFind("ZZ99");
    EXPECT_EQ(w->windowTitle(), "Tavoly PostCode Lookup Service for 'Editor'");
    windows.titles = ":App 1:OTHER";
    PickWithEnter(0);
    EXPECT_TRUE(delivery.played.isEmpty());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.at(0).prompt.startsWith("You seem to have switched between windows"));
    EXPECT_FALSE(w->isVisible());
}

TEST_F(LookupWindow, TipLinkOpensOnlyWebAddresses)
{
    w->TipLink = "file:///etc/passwd";
    w->Tips_Click();
    EXPECT_TRUE(service.pages.isEmpty());
    w->TipLink = "https://www.example.com/news";
    w->Tips_Click();
    EXPECT_EQ(service.pages, QStringList{"https://www.example.com/news"});
}

TEST_F(LookupWindow, ClosingOnlyHides)
{
    w->show();
    w->close();
    EXPECT_FALSE(w->isVisible());
    w->show();
    EXPECT_TRUE(w->isVisible());
}

TEST_F(LookupWindow, EmptyFindChangesNothing)
{
    CallUpAndFind("");
    EXPECT_TRUE(service.queries.isEmpty());
    EXPECT_EQ(w->Command6->text(), "Find");
}

TEST_F(LookupWindow, DirectoryRightsLeaveReadmeUnchanged)
{
    const QString readme = JoinPath(dir.path(), "readme.txt");
    const QString text = QString(1500, 'x') + "\r\nend\r\n";
    ASSERT_TRUE(WriteTextFile(readme, text));
    EXPECT_TRUE(CheckDirectoryRights());
    EXPECT_TRUE(CheckDirectoryRights());
    QFile file(readme);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), text);
    EXPECT_FALSE(QFile::exists(JoinPath(dir.path(), "test.txt")));
    EXPECT_TRUE(boxes.isEmpty());
}
