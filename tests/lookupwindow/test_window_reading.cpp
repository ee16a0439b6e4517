// What the user reads in the lookup window after the real start (Main): the window keeps one
// size from the first call-up through the panels, service list lines show the character of the
// service's "&amp;", the advanced panel's summary follows emptied criteria, and a local search
// that finds nothing says that local data is searched by postcode.
#include "common/files.h"
#include "common/system.h"
#include "common/topbox.h"
#include "lookupwindow/frmmain.h"
#include "lookupwindow/globals.h"
#include "lookupwindow/startup.h"
#include "service/identity.h"
#include "service/servicecontext.h"
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/targets/service_installation.h"
#include "tests/support/targets/temp_installation.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace korval;
using namespace korval::lookupwindow;

namespace {

bool Eventually(const std::function<bool()> &condition, int timeoutMs = 15000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

class ReadingTest : public ::testing::Test {
protected:
    korval::testing::TempInstallation installation;
    QString install = installation.InstallFolder();
    bool started = false;

    void SetUp() override
    {
        ASSERT_TRUE(installation.IsValid());
        QString error;
        ASSERT_TRUE(installation.Lay(&error)) << error.toStdString();
        SetTopBoxHandler([](const TopBoxRequest &r) { return DefaultAnswer(r); });
    }
    void TearDown() override
    {
        if (started)
            ReleaseProgramObjects(false);
        SetTopBoxHandler({});
    }
    void Start()
    {
        ASSERT_TRUE(Main(QStringLiteral("NOSPLASH")));
        started = true;
        ASSERT_NE(MainWindow, nullptr);
    }
    frmMain &Window() { return *MainWindow; }
    void CallUp()
    {
        Window().ShowMeNow(QString(), false);
        ASSERT_TRUE(Eventually([&] { return !Window().Timer1->isActive(); }));
    }
    void Find(const QString &text)
    {
        Window().txtFind->setText(text);
        QTest::keyClick(Window().txtFind, Qt::Key_Return);
        ASSERT_TRUE(Eventually([&] { return Window().Command6->text() != u"STOP"; }));
    }
};

// The controls that ask for more room than the window had at first, for a size that changed.
std::string WideControls(QWidget *window, int width)
{
    std::string named;
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w->isVisible() && w->minimumSizeHint().width() > width - 40)
            named += std::string(w->metaObject()->className()) + " " + w->objectName().toStdString() + " " +
                     std::to_string(w->minimumSizeHint().width()) + "; ";
    return named;
}

class ServiceReadingTest : public ReadingTest {
protected:
    test::FakeService fake;

    void SetUp() override
    {
        ReadingTest::SetUp();
        ASSERT_TRUE(fake.start());
        test::FakeAccount account;
        account.COID = 1234;
        account.Password = QStringLiteral("secret");
        fake.addAccount(account);
        ASSERT_TRUE(korval::testing::MakeServiceInstallation(install, fake.baseUrl()));
        Start();
    }
};

TEST_F(ServiceReadingTest, TheWindowKeepsItsSizeAndItsRecordBoxesHoldAnAddressLine)
{
    CallUp();
    const QSize first = Window().size();
    const QFontMetrics fm = Window().txtLine1->fontMetrics();
    for (QLineEdit *box : {Window().txtCompany, Window().txtLine1, Window().txtTown, Window().txtCountry})
        EXPECT_GE(box->width(), 30 * fm.averageCharWidth()) << box->objectName().toStdString();
    // A search, the advanced panel with its lists, its results, and the next call-up.
    Find(QStringLiteral("TR1 1AA"));
    EXPECT_EQ(Window().size(), first) << WideControls(&Window(), first.width()) << " title " << Window().windowTitle().toStdString();
    Window().HideMeNow(false);
    CallUp();
    QTest::mouseClick(Window().Command9, Qt::LeftButton);
    ASSERT_TRUE(Eventually([&] { return Window().Frame2->InpTownComb->count() >= 2; }));
    EXPECT_EQ(Window().size(), first) << WideControls(&Window(), first.width()) << " title " << Window().windowTitle().toStdString();
    // The search's reply named a newer list than the installation had; the panel's opening
    // has just downloaded it: nothing newer to offer.
    EXPECT_FALSE(Window().Frame2->ADVSearchLoadNewLists->isVisible());
    // The panel takes the place of the find row and the list; nothing of them stays live.
    EXPECT_FALSE(Window().txtFind->isVisible());
    EXPECT_FALSE(Window().Command6->isVisible());
    EXPECT_FALSE(Window().lstItems->isVisible());
    QTest::keyClicks(Window().Frame2->InpTownComb->lineEdit(), QStringLiteral("Dunmere"));
    QTest::keyClicks(Window().Frame2->Lines[2], QStringLiteral("Hollin"));
    QTest::mouseClick(Window().ADVSearchFindButton, Qt::LeftButton);
    ASSERT_TRUE(Eventually([&] { return Window().AdvResultsTree->isVisible(); }));
    // The tree takes the place of the list, and shows no column header.
    EXPECT_FALSE(Window().lstItems->isVisible());
    EXPECT_TRUE(Window().AdvResultsTree->isHeaderHidden());
    EXPECT_EQ(Window().size(), first) << WideControls(&Window(), first.width()) << " title " << Window().windowTitle().toStdString();
    Window().HideMeNow(false);
    CallUp();
    EXPECT_EQ(Window().size(), first) << WideControls(&Window(), first.width()) << " title " << Window().windowTitle().toStdString();
}

TEST_F(ServiceReadingTest, ListLinesShowTheCharacterOfTheServicesEntity)
{
    fake.setReply(QStringLiteral("/AppQueryData.aspx"),
                  "<Confirm>Yes</Confirm><COID>1234</COID><CO_COUNTRY>UK</CO_COUNTRY><CO_Domain_ID>1</CO_Domain_ID>"
                  "<AddressData><record><id>1</id><Line>Smith &amp; Jones Ltd, 1 Hollin Road</Line></record>"
                  "<record><id>2</id><Line>2 Hollin Road</Line></record></AddressData>");
    CallUp();
    Find(QStringLiteral("TR1 1AA"));
    ASSERT_EQ(Window().lstItems->count(), 2);
    EXPECT_EQ(Window().lstItems->item(0)->text(), QStringLiteral("Smith & Jones Ltd, 1 Hollin Road"));
    // The query itself went out as typed; the record is asked for by the line's own id.
    EXPECT_EQ(Window().RecordIds, QStringList({QStringLiteral("1"), QStringLiteral("2")}));
}

TEST_F(ServiceReadingTest, ClearedCriteriaClearTheSummaryAndDisableFind)
{
    CallUp();
    QTest::mouseClick(Window().Command9, Qt::LeftButton);
    ASSERT_TRUE(Eventually([&] { return Window().Frame2->InpTownComb->count() >= 2; }));
    QTest::keyClicks(Window().Frame2->InpTownComb->lineEdit(), QStringLiteral("Dunmere"));
    QTest::keyClicks(Window().Frame2->Lines[2], QStringLiteral("Hollin"));
    ASSERT_TRUE(Window().Frame2->CriteriaLabel->text().contains(QStringLiteral("HOLLIN")));
    ASSERT_TRUE(Window().ADVSearchFindButton->isEnabled());
    // What the delivery of a pick does, and the panel's "Clear".
    Window().Command10_Click();
    EXPECT_EQ(Window().Frame2->CriteriaLabel->text(), QString());
    EXPECT_FALSE(Window().ADVSearchFindButton->isEnabled());
    EXPECT_TRUE(Window().Frame2->RightTopSectionWarning->isVisible());
}

TEST_F(ReadingTest, AStartThatCannotGoOnTellsWhyAndEndsWithStatusOne)
{
    // The local data manager is one of the files local mode needs.
    ASSERT_TRUE(QFile::remove(QDir(install).filePath(ManagerProgramName)));
    QStringList told;
    SetTopBoxHandler([&](const TopBoxRequest &r) {
        told << r.prompt;
        return DefaultAnswer(r);
    });
    EXPECT_FALSE(Main(QStringLiteral("NOSPLASH")));
    started = true;
    EXPECT_EQ(StartEndStatus(), 1);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QStringLiteral("is missing!"))) << told[0].toStdString();
}

class LocalReadingTest : public ReadingTest {
protected:
    void SetUp() override
    {
        ReadingTest::SetUp();
        Start();
        ASSERT_TRUE(UseLocalDataFlg);
    }
};

TEST_F(LocalReadingTest, NothingFoundSaysThatLocalDataIsSearchedByPostcode)
{
    CallUp();
    const QString hint = Window().Label7->text();
    Find(QStringLiteral("Hollin Road"));
    EXPECT_EQ(Window().windowTitle(), QStringLiteral("Nothing found..."));
    EXPECT_EQ(Window().Label7->text(), LocalSearchHint);
    EXPECT_TRUE(Window().Label7->isVisible());
    Find(QStringLiteral("KV1 2AB"));
    EXPECT_GT(Window().lstItems->count(), 0);
    EXPECT_EQ(Window().Label7->text(), hint);
}

} // namespace
