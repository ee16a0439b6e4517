// The lookup window in the test desktop as its user works it with the mouse and the keyboard:
// the real start (Main) in this process, service mode against the fake lookup service or local
// mode on the sample data, and real clicks and keys through the X server: the advanced panel's
// Find after a place typed and Tab, and with the type-ahead list still open (a click, a
// mnemonic), Escape, Tab through every control (the street panel's included), and the local
// data manager of the Options menu.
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
#include <QListView>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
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

// The entries the open type-ahead list shows.
QStringList ShownEntries(QComboBox *combo)
{
    QStringList shown;
    auto *list = qobject_cast<QListView *>(combo->view());
    for (int row = 0; row < combo->count(); ++row)
        if (!list || !list->isRowHidden(row))
            shown << combo->itemText(row);
    return shown;
}

// The controls of `window` that take the focus by Tab as it stands.
QSet<QWidget *> TabStops(QWidget *window)
{
    QSet<QWidget *> stops;
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() &&
            w->window() == window)
            stops << w;
    return stops;
}

// Presses Tab with the keyboard until the focus comes back to where it started; the controls
// it stopped on. Fails (an empty set) when a Tab leaves the focus where it was.
QSet<QWidget *> TabRound(QWidget *window)
{
    QSet<QWidget *> reached;
    QWidget *start = QApplication::focusWidget();
    QWidget *at = start;
    for (int presses = 0; presses < 60; ++presses) {
        if (!Key(QStringLiteral("Tab")))
            return {};
        QWidget *before = at;
        if (!Eventually([&] { return QApplication::focusWidget() != before; }, 5000))
            return {};
        at = QApplication::focusWidget();
        if (at == start)
            return reached << start;
        reached << at;
    }
    Q_UNUSED(window);
    return reached;
}

std::string Names(const QSet<QWidget *> &widgets)
{
    QStringList names;
    for (QWidget *w : widgets)
        names << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    names.sort();
    return names.join(u' ').toStdString();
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

// The town typed with its type-ahead list still open: the list shows the towns that begin with
// what is typed, and one click on Find, or the mnemonic of Find (Alt+F, which types nothing
// into the town), searches at once.
TEST_F(ServiceWindowInDesktop, WithTheTownListOpenOneClickOrAltFSearches)
{
    const QString search = QStringLiteral("/xmlservice/SearchForAddressAdv.aspx");
    QComboBox *town = Window().Frame2->InpTownComb;
    for (const bool byMnemonic : {false, true}) {
        SCOPED_TRACE(byMnemonic ? "Alt+F" : "a click on Find");
        CallUp();
        ASSERT_TRUE(ClickOn(Window().Command9));
        ASSERT_TRUE(Eventually([&] { return Window().Frame2->Lines[0]->hasFocus() && town->count() >= 2; }));
        ASSERT_TRUE(TypeText(QStringLiteral("Smith")));
        // Tab past the building and street boxes to the town.
        ASSERT_TRUE(Key(QStringLiteral("Tab")) && Key(QStringLiteral("Tab")) && Key(QStringLiteral("Tab")));
        ASSERT_TRUE(Eventually([&] { return town->lineEdit()->hasFocus(); }));
        ASSERT_TRUE(TypeText(QStringLiteral("Dunm")));
        ASSERT_TRUE(Eventually([&] { return town->currentText() == u"Dunmere" && town->view()->isVisible(); }));
        const QStringList shown = ShownEntries(town);
        EXPECT_FALSE(shown.isEmpty());
        for (const QString &entry : shown)
            EXPECT_TRUE(entry.startsWith(QStringLiteral("Dunm"), Qt::CaseInsensitive)) << entry.toStdString();
        EXPECT_LT(shown.size(), town->count());
        ASSERT_TRUE(Eventually([&] { return Window().ADVSearchFindButton->isEnabled(); }));

        const int before = Requests(fake, search);
        ASSERT_TRUE(byMnemonic ? Key(QStringLiteral("alt+f")) : ClickOn(Window().ADVSearchFindButton));
        ASSERT_TRUE(Eventually([&] { return Requests(fake, search) == before + 1; })) << "the list took the action";
        EXPECT_TRUE(Eventually([&] { return Window().AdvResultsTree->isVisible(); }));
        EXPECT_EQ(Requests(fake, search), before + 1);
        EXPECT_EQ(fake.requests().last().value(QStringLiteral("town")), QStringLiteral("Dunmere"));
        EXPECT_EQ(town->currentText(), QStringLiteral("Dunmere"));
        // Closed, the list shows every town again.
        EXPECT_EQ(ShownEntries(town).size(), town->count());
    }
}

// From the find box Tab goes round every control of the window and comes back.
TEST_F(ServiceWindowInDesktop, TabFromTheFindBoxReachesEveryControl)
{
    CallUp();
    ASSERT_TRUE(Eventually([&] { return Window().txtFind->hasFocus(); }));
    const QSet<QWidget *> stops = TabStops(&Window());
    ASSERT_TRUE(stops.contains(Window().txtCountry) && stops.contains(Window().Command2));
    const QSet<QWidget *> reached = TabRound(&Window());
    EXPECT_EQ(Names(reached), Names(stops));
}

class LocalWindowInDesktop : public WindowInDesktop {};

// The street panel of the local street data: Tab goes from the building name through the
// number, the street and the address to the record boxes and the buttons, and back; the
// address takes no tab.
TEST_F(LocalWindowInDesktop, TabGoesRoundTheStreetPanelAndTheWindow)
{
    Start();
    ASSERT_TRUE(UseLocalDataFlg);
    Window().mnuThorughfareLicense->setChecked(true);
    CallUp();
    ASSERT_TRUE(Eventually([&] { return Window().txtFind->hasFocus(); }));
    ASSERT_TRUE(TypeText(QStringLiteral("KV1 2AB")));
    ASSERT_TRUE(Key(QStringLiteral("Return")));
    ASSERT_TRUE(Eventually([&] { return Window().Frame3->isVisible() && Window().Text1_4->hasFocus(); }));
    EXPECT_EQ(Window().Text1_8->text(), QStringLiteral("Hollin Road"));
    const QString address = Window().Text1_6->toPlainText();
    const QSet<QWidget *> stops = TabStops(&Window());
    for (QWidget *w : {static_cast<QWidget *>(Window().Text1_4), static_cast<QWidget *>(Window().Text1_7),
                       static_cast<QWidget *>(Window().Text1_8), static_cast<QWidget *>(Window().Text1_6),
                       static_cast<QWidget *>(Window().txtCompany), static_cast<QWidget *>(Window().Command1),
                       static_cast<QWidget *>(Window().Command2)})
        EXPECT_TRUE(stops.contains(w)) << w->objectName().toStdString();
    const QSet<QWidget *> reached = TabRound(&Window());
    EXPECT_EQ(Names(reached), Names(stops));
    EXPECT_EQ(Window().Text1_6->toPlainText(), address);
    EXPECT_FALSE(Window().Text1_6->toPlainText().contains(u'\t'));
}

TEST_F(LocalWindowInDesktop, TheLocalDataManagerItemShowsTheDataFilesWithTheirPostcodesAndPremises)
{
    Start();
    ASSERT_TRUE(UseLocalDataFlg);
    const QList<LocalDataFileInfo> files = LocalDataFiles(install);
    ASSERT_EQ(files.size(), 3);
    for (const LocalDataFileInfo &file : files)
        ASSERT_GT(file.postcodes, 0) << file.name.toStdString();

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

    // The manager's own window comes up in front, listing each file with its postcodes (and the
    // full-address file with its premises).
    ASSERT_TRUE(Eventually([] { return x11::WindowTitle(x11::ActiveWindow()) == u"Local Data Manager"; }, 20000))
        << x11::WindowTitle(x11::ActiveWindow()).toStdString();
    EXPECT_FALSE(Window().isVisible());
    const x11::WindowId manager = x11::ActiveWindow();
    QString outline;
    const bool listed = Eventually([&] {
        outline = korval::testing::FrontOutline();
        for (const LocalDataFileInfo &file : files)
            if (!outline.contains(file.name.toUpper()) || !outline.contains(QString::number(file.postcodes)) ||
                (file.premises >= 0 && !outline.contains(QString::number(file.premises))))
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
