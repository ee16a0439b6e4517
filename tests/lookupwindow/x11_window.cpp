// The lookup window in the test desktop as its user works it with the mouse and the keyboard:
// the real start (Main) in this process, service mode against the fake lookup service or local
// mode on the sample data, and real clicks and keys through the X server: the advanced panel's
// Find after a place typed and Tab, Escape, and the local data manager of the Options menu.
#include "common/files.h"
#include "common/system.h"
#include "common/topbox.h"
#include "lookupwindow/frmmain.h"
#include "lookupwindow/globals.h"
#include "lookupwindow/startup.h"
#include "platform/x11/windows.h"
#include "service/identity.h"
#include "service/servicecontext.h"
#include "tests/lookupwindow/program_fixture.h"
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/targets/service_installation.h"
#include "tests/support/targets/temp_installation.h"
#include "tools/clientinstall/managerwindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QWindow>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace korval;
using namespace korval::lookupwindow;
using korval::testing::Xdotool;

namespace {

bool Eventually(const std::function<bool()> &condition, int timeoutMs = 15000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// A real click of the left button in the middle of the control.
bool ClickOn(QWidget *w)
{
    const QPoint p = w->mapToGlobal(w->rect().center());
    return Xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())}) &&
           Xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

bool TypeText(const QString &text)
{
    return Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

bool Key(const QString &key)
{
    return Xdotool({QStringLiteral("key"), key});
}

int Requests(const test::FakeService &fake, const QString &path)
{
    int count = 0;
    for (const test::FakeRequest &r : fake.requests())
        if (r.path.compare(path, Qt::CaseInsensitive) == 0)
            ++count;
    return count;
}

class WindowInDesktop : public ::testing::Test {
protected:
    korval::testing::TempInstallation installation;
    QString install = installation.InstallFolder();
    QList<TopBoxRequest> boxes;
    bool started = false;

    void SetUp() override
    {
        ASSERT_TRUE(installation.IsValid());
        QString error;
        ASSERT_TRUE(installation.Lay(&error)) << error.toStdString();
        SetTopBoxHandler([this](const TopBoxRequest &r) {
            boxes << r;
            return DefaultAnswer(r);
        });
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
    // A plain call-up; done once the window is shown, active and its call-up timer has run.
    void CallUp()
    {
        Window().ShowMeNow(QString(), false);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
        ASSERT_TRUE(Eventually([&] { return !Window().Timer1->isActive(); }));
    }
};

class ServiceWindowInDesktop : public WindowInDesktop {
protected:
    test::FakeService fake;

    void SetUp() override
    {
        WindowInDesktop::SetUp();
        ASSERT_TRUE(fake.start());
        test::FakeAccount account;
        account.COID = 1234;
        account.Password = QStringLiteral("secret");
        fake.addAccount(account);
        ASSERT_TRUE(korval::testing::MakeServiceInstallation(install, fake.baseUrl()));
        // The place lists of an earlier opening of the advanced panel are in the folder.
        const QString lists = ReadTextFile(QStringLiteral(KORVAL_SOURCE_DIR "/tests/support/fakeservice/fixtures/xmlservice/getlookups.aspx"),
                                           QString(), QString());
        ASSERT_TRUE(lists.contains(QStringLiteral("<T>")));
        ASSERT_TRUE(WriteTextFile(QDir(install).filePath(QStringLiteral("lookup.xml")), lists));
        Start();
        ASSERT_FALSE(UseLocalDataFlg);
    }
};

TEST_F(ServiceWindowInDesktop, AfterAPlaceTypedAndTabOneClickOnFindSearches)
{
    CallUp();
    ASSERT_TRUE(ClickOn(Window().Command9));
    ASSERT_TRUE(Eventually([&] { return Window().Frame2->isVisible() && Window().Frame2->InpTownComb->count() >= 2; }));
    ASSERT_TRUE(ClickOn(Window().Frame2->Lines[2]));
    ASSERT_TRUE(Eventually([&] { return Window().Frame2->Lines[2]->hasFocus(); }));
    ASSERT_TRUE(TypeText(QStringLiteral("Hollin")));
    ASSERT_TRUE(ClickOn(Window().Frame2->InpTownComb));
    ASSERT_TRUE(Eventually([&] { return Window().Frame2->InpTownComb->lineEdit()->hasFocus() ||
                                        Window().Frame2->InpTownComb->view()->isVisible(); }));
    // The type-ahead completes the town and opens the place list; Tab takes the typed town
    // and closes the list.
    ASSERT_TRUE(TypeText(QStringLiteral("Dunm")));
    ASSERT_TRUE(Eventually([&] { return Window().Frame2->InpTownComb->currentText() == u"Dunmere"; }));
    ASSERT_TRUE(Key(QStringLiteral("Tab")));
    ASSERT_TRUE(Eventually([&] { return !Window().Frame2->InpTownComb->view()->isVisible(); }));
    ASSERT_TRUE(Eventually([&] { return Window().ADVSearchFindButton->isEnabled(); }));

    const QString search = QStringLiteral("/xmlservice/SearchForAddressAdv.aspx");
    ASSERT_EQ(Requests(fake, search), 0);
    ASSERT_TRUE(ClickOn(Window().ADVSearchFindButton));
    ASSERT_TRUE(Eventually([&] { return Window().AdvResultsTree->isVisible() && Window().AdvResultsTree->topLevelItemCount() == 1; }))
        << Requests(fake, search) << " searches sent";
    EXPECT_EQ(Requests(fake, search), 1);
    EXPECT_EQ(fake.requests().last().value(QStringLiteral("town")), QStringLiteral("Dunmere"));
    EXPECT_EQ(fake.requests().last().value(QStringLiteral("street")), QStringLiteral("Hollin"));
}

TEST_F(ServiceWindowInDesktop, EscapeIsTheCancelButton)
{
    // With the advanced panel open Escape closes the panel, as Cancel does; then it puts the
    // window away.
    CallUp();
    ASSERT_TRUE(ClickOn(Window().Command9));
    ASSERT_TRUE(Eventually([&] { return Window().Frame2->Lines[0]->hasFocus(); }));
    ASSERT_TRUE(Key(QStringLiteral("Escape")));
    ASSERT_TRUE(Eventually([&] { return Window().Frame2->isHidden() && Window().txtFind->isVisible(); }));
    EXPECT_TRUE(Window().isVisible());
    ASSERT_TRUE(ClickOn(Window().txtFind));
    ASSERT_TRUE(TypeText(QStringLiteral("TR1")));
    ASSERT_TRUE(Eventually([&] { return Window().txtFind->text() == u"TR1"; }));
    ASSERT_TRUE(Key(QStringLiteral("Escape")));
    ASSERT_TRUE(Eventually([&] { return !Window().isVisible(); }));
    EXPECT_TRUE(Window().txtFind->text().isEmpty());
}

class LocalWindowInDesktop : public WindowInDesktop {};

TEST_F(LocalWindowInDesktop, TheLocalDataManagerItemShowsTheDataFilesWithTheirRecordCounts)
{
    Start();
    ASSERT_TRUE(UseLocalDataFlg);
    const QList<LocalDataFileInfo> files = LocalDataFiles(install);
    ASSERT_EQ(files.size(), 3);
    for (const LocalDataFileInfo &file : files)
        ASSERT_GT(file.records, 0) << file.name.toStdString();

    CallUp();
    // Options, then the item, with the mouse.
    QMenuBar *bar = Window().menuBar();
    QAction *options = bar->actions().at(0);
    const QRect optionsBox = bar->actionGeometry(options);
    const QPoint at = bar->mapToGlobal(optionsBox.center());
    ASSERT_TRUE(Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}) &&
                Xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    QMenu *menu = options->menu();
    ASSERT_TRUE(Eventually([&] { return menu->isVisible(); }));
    const QPoint item = menu->mapToGlobal(menu->actionGeometry(Window().MnuLocal).center());
    ASSERT_TRUE(Xdotool({QStringLiteral("mousemove"), QString::number(item.x()), QString::number(item.y())}) &&
                Xdotool({QStringLiteral("click"), QStringLiteral("1")}));

    // The manager's own window comes up in front, listing each file with its record count.
    ASSERT_TRUE(Eventually([] { return x11::WindowTitle(x11::ActiveWindow()) == u"Local Data Manager"; }, 20000))
        << x11::WindowTitle(x11::ActiveWindow()).toStdString();
    EXPECT_FALSE(Window().isVisible());
    const x11::WindowId manager = x11::ActiveWindow();
    QString outline;
    const bool listed = Eventually([&] {
        outline = korval::testing::FrontOutline();
        for (const LocalDataFileInfo &file : files)
            if (!outline.contains(file.name.toUpper()) || !outline.contains(QString::number(file.records)))
                return false;
        return true;
    });
    EXPECT_TRUE(listed) << outline.toStdString();

    // Its Close button (which has the keys) ends it; should it not, it is ended here.
    EXPECT_TRUE(x11::ActivateWindow(manager, 5000));
    ASSERT_TRUE(Key(QStringLiteral("Return")));
    const bool closed = Eventually([&] { return x11::WindowTitle(manager).isEmpty(); });
    if (!closed)
        Xdotool({QStringLiteral("windowkill"), QString::number(manager)});
    EXPECT_TRUE(closed);
}

} // namespace

namespace {

TEST_F(ServiceWindowInDesktop, AfterTheListsDownloadThePanelTakesTheKeys)
{
    // The first opening downloads the place lists; the window steps aside meanwhile.
    ASSERT_TRUE(QFile::remove(QDir(install).filePath(QStringLiteral("lookup.xml"))));
    CallUp();
    ASSERT_TRUE(ClickOn(Window().Command9));
    ASSERT_TRUE(Eventually([&] { return Window().Frame2->InpTownComb->count() >= 2; }));
    ASSERT_TRUE(Eventually([&] { return Window().Frame2->Lines[0]->hasFocus(); }));
    ASSERT_TRUE(TypeText(QStringLiteral("Hollin")));
    EXPECT_TRUE(Eventually([&] { return Window().Frame2->Lines[0]->text() == u"Hollin"; }))
        << Window().Frame2->Lines[0]->text().toStdString();
    ASSERT_TRUE(ClickOn(Window().Frame2->Lines[2]));
    EXPECT_TRUE(Eventually([&] { return Window().Frame2->Lines[2]->hasFocus(); }));
}

} // namespace
