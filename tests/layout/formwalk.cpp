#include "tests/layout/formwalk.h"

#include "advsearch/advsearch_driver.h"
#include "common/files.h"
#include "common/system.h"
#include "common/topbox.h"
#include "delivery/definitions.h"
#include "delivery/frmeditsettings.h"
#include "delivery/frmhotkeyassign.h"
#include "delivery/hotkey.h"
#include "library/frmaddress.h"
#include "library/tavolypostcode.h"
#include "library/updates.h"
#include "lookupwindow/frmcopy.h"
#include "lookupwindow/frmmain.h"
#include "lookupwindow/globals.h"
#include "lookupwindow/smalldialogs.h"
#include "lookupwindow/startup.h"
#include "lookupwindow/startupnotices.h"
#include "service/frmchangepassword.h"
#include "service/frmopenaccount.h"
#include "service/frmopenaccountlookup.h"
#include "service/frmopenaccountstart.h"
#include "service/identity.h"
#include "service/servicecontext.h"
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/targets/service_installation.h"
#include "tests/support/targets/temp_installation.h"
#include "tools/clientinstall/managerwindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

namespace korval::testing {

namespace {

using namespace korval::lookupwindow;

// The record boxes hold 30 average characters; the street panel's building and street boxes
// a name of 20, its house number box 6.
const BoxRoles MainRecordBoxes = {
    {"txtCompany", RecordBoxCharacters}, {"txtLine1", RecordBoxCharacters},  {"txtLine2", RecordBoxCharacters},
    {"txtLine3", RecordBoxCharacters},   {"txtTown", RecordBoxCharacters},   {"txtCounty", RecordBoxCharacters},
    {"txtPostcode", RecordBoxCharacters}, {"txtCountry", RecordBoxCharacters}, {"Text1_4", 20},
    {"Text1_8", 20}, {"Text1_7", 6}};

// A service reply of plain lines, one of them with the service's "&amp;".
const char ServiceListReply[] =
    "<Confirm>Yes</Confirm><LookupListVersion>7</LookupListVersion><COID>1234</COID>"
    "<CurrentProgVersionNo>2.0702</CurrentProgVersionNo><CurrentDefVersionNo>12.5</CurrentDefVersionNo>"
    "<CO_COUNTRY>UK</CO_COUNTRY><CO_Domain_ID>1</CO_Domain_ID>"
    "<AddressData><record><id>1001</id><Line>Smith &amp; Jones Ltd, 1 Hollin Road, Dunmere, Westmoor</Line></record>"
    "<record><id>1002</id><Line>2 Hollin Road, Dunmere, Westmoor</Line></record>"
    "<record><id>1004</id><Line>Flat 3, Hollin Court, 4 Hollin Road, Dunmere, Westmoor</Line></record></AddressData>";

bool Eventually(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// Lets a shown window lay itself out: the pending show, polish and layout events run.
void Settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Runs `open`, which shows a modal window and returns when it has closed; the window is
// visited once it is the active modal window and `ready` says it is, then it is closed.
void WhileModal(const std::function<void()> &open, const std::function<bool(QWidget *)> &ready,
                const std::function<void(QWidget *)> &seen)
{
    auto poll = std::make_shared<std::function<void(int)>>();
    std::weak_ptr<std::function<void(int)>> self = poll;
    *poll = [self, ready, seen](int tries) {
        QWidget *w = QApplication::activeModalWidget();
        if (w && w->isVisible() && (!ready || ready(w))) {
            Settle();
            seen(w);
            if (auto *dialog = qobject_cast<QDialog *>(w))
                dialog->reject();
            else
                w->close();
            return;
        }
        if (tries > 400)
            return;
        if (auto next = self.lock())
            QTimer::singleShot(25, [next, tries] { (*next)(tries + 1); });
    };
    QTimer::singleShot(0, [poll] { (*poll)(0); });
    open();
}

// A form made by the caller, shown without a modal wait, visited and closed.
void ShowAndVisit(const FormVisitor &visit, const QString &name, QWidget *form, const BoxRoles &boxes = {})
{
    form->show();
    Settle();
    visit(name, form, boxes);
    form->hide();
}

void CallUp()
{
    MainWindow->ShowMeNow(QString(), false);
    Eventually([] { return !MainWindow->Timer1->isActive(); });
    Settle();
}

bool Fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// The main window in local mode on the sample data.
bool WalkLocalMode(const FormVisitor &visit, QString *error)
{
    if (!Main(QStringLiteral("NOSPLASH")) || !MainWindow)
        return Fail(error, QStringLiteral("the local-mode start failed"));
    frmMain &w = *MainWindow;
    CallUp();
    visit(QStringLiteral("main-local-first-callup"), &w, MainRecordBoxes);
    QTest::keyClicks(w.txtFind, QStringLiteral("KV1 2AB"));
    QTest::keyClick(w.txtFind, Qt::Key_Return);
    if (!Eventually([&] { return w.lstItems->count() > 0; }))
        return Fail(error, QStringLiteral("the local search listed nothing"));
    Settle();
    visit(QStringLiteral("main-local-list"), &w, MainRecordBoxes);
    w.txtFind->setText(QStringLiteral("Hollin Road"));
    QTest::keyClick(w.txtFind, Qt::Key_Return);
    Settle();
    visit(QStringLiteral("main-local-nothing-found"), &w, MainRecordBoxes);

    // The street panel of the local street data (Options > "Street Level Searches").
    w.mnuThorughfareLicense->trigger();
    CallUp();
    QTest::keyClicks(w.txtFind, QStringLiteral("KV1 2AB"));
    QTest::keyClick(w.txtFind, Qt::Key_Return);
    if (!Eventually([&] { return w.Frame3->isVisible(); }))
        return Fail(error, QStringLiteral("the local street search showed no street panel"));
    Settle();
    visit(QStringLiteral("main-local-street-panel"), &w, MainRecordBoxes);
    w.mnuThorughfareLicense->trigger();

    // The About box of local mode, with its local data manager button.
    WhileModal([&] { w.mnu435->trigger(); }, {}, [&](QWidget *about) {
        visit(QStringLiteral("about-local"), about, {});
    });
    ReleaseProgramObjects(false);
    return true;
}

// The main window in service mode against the fake service, and the dialogs.
bool WalkServiceMode(TempInstallation &installation, const FormVisitor &visit, QString *error)
{
    test::FakeService fake;
    if (!fake.start())
        return Fail(error, QStringLiteral("the fake service did not start"));
    test::FakeAccount account;
    account.COID = 1234;
    account.Password = QStringLiteral("secret");
    fake.addAccount(account);
    const QString install = installation.InstallFolder();
    if (!MakeServiceInstallation(install, fake.baseUrl()))
        return Fail(error, QStringLiteral("the service installation could not be made"));
    if (!Main(QStringLiteral("NOSPLASH")) || !MainWindow)
        return Fail(error, QStringLiteral("the service-mode start failed"));
    frmMain &w = *MainWindow;

    CallUp();
    visit(QStringLiteral("main-first-callup"), &w, MainRecordBoxes);
    fake.setReply(QStringLiteral("/AppQueryData.aspx"), ServiceListReply);
    QTest::keyClicks(w.txtFind, QStringLiteral("TR1 1AA"));
    QTest::keyClick(w.txtFind, Qt::Key_Return);
    if (!Eventually([&] { return w.lstItems->count() > 0 && w.Command6->text() != u"STOP"; }))
        return Fail(error, QStringLiteral("the service search listed nothing"));
    Settle();
    visit(QStringLiteral("main-service-list"), &w, MainRecordBoxes);
    w.SetAddress({QStringLiteral("Hollin Trading and Engineering Ltd"), QStringLiteral("Unit 14 Ferry Bank Industrial Estate"),
                  QStringLiteral("1 Hollin Road"), QStringLiteral("Upper Dunmere"), QStringLiteral("Dunmere"),
                  QStringLiteral("West Yorkshire"), QStringLiteral("TR1 1AA"), QStringLiteral("United Kingdom")});
    Settle();
    visit(QStringLiteral("main-record"), &w, MainRecordBoxes);

    // The street panel of a street-level line.
    fake.clearReply(QStringLiteral("/AppQueryData.aspx"));
    CallUp();
    QTest::keyClicks(w.txtFind, QStringLiteral("TR1 1AA"));
    QTest::keyClick(w.txtFind, Qt::Key_Return);
    if (Eventually([&] { return w.Command6->text() != u"STOP"; })) {
        if (Eventually([&] { return w.Frame3->isVisible(); })) {
            Settle();
            visit(QStringLiteral("main-street-panel"), &w, MainRecordBoxes);
        }
    }

    // The advanced-search panel: first opening, criteria typed, the results, the second opening.
    CallUp();
    QTest::mouseClick(w.Command9, Qt::LeftButton);
    if (!w.Frame2->isVisible() || !Eventually([&] { return w.Frame2->InpTownComb->count() >= 2; }))
        return Fail(error, QStringLiteral("the advanced panel did not open with its lists"));
    Settle();
    visit(QStringLiteral("advanced-panel"), &w, MainRecordBoxes);
    QTest::keyClicks(w.Frame2->Lines[2], QStringLiteral("Hollin"));
    QTest::keyClicks(w.Frame2->InpTownComb->lineEdit(), QStringLiteral("Dunmere"));
    // The type-ahead list is put away: the walk shows the forms, the desktop tests the list.
    w.Frame2->InpTownComb->hidePopup();
    QTest::keyClick(w.Frame2->Lines[0], Qt::Key_Tab);
    Settle();
    visit(QStringLiteral("advanced-panel-criteria"), &w, MainRecordBoxes);
    if (w.ADVSearchFindButton->isEnabled()) {
        QTest::mouseClick(w.ADVSearchFindButton, Qt::LeftButton);
        if (Eventually([&] { return w.AdvResultsTree->isVisible(); })) {
            Settle();
            visit(QStringLiteral("advanced-results"), &w, MainRecordBoxes);
        }
    }
    QTest::mouseClick(w.Command9, Qt::LeftButton);
    Settle();
    visit(QStringLiteral("advanced-panel-second"), &w, MainRecordBoxes);
    w.Command11_Click();

    // The About box, the settings password and the definitions editor with each of its tabs.
    WhileModal([&] { w.mnu435->trigger(); }, {}, [&](QWidget *about) {
        visit(QStringLiteral("about-service"), about, {});
    });
    {
        frmPasswordEnter prompt;
        ShowAndVisit(visit, QStringLiteral("settings-password"), &prompt);
    }
    {
        bool open = false;
        frmEditSettings editor(*InterfaceDefs, CapturedWindow, open, nullptr, HotKey);
        editor.DoStuffWhenShowing();
        editor.show();
        Settle();
        for (int tab = 0; tab < editor.SSTab1->count(); ++tab) {
            editor.SSTab1->setCurrentIndex(tab);
            Settle();
            visit(QStringLiteral("definitions-editor-tab%1").arg(tab + 1), &editor, {});
        }
        editor.Command3->click();
        if (editor.Frame5->isVisible()) {
            Settle();
            visit(QStringLiteral("definitions-editor-copy"), &editor, {});
            editor.Command6->click();
        }
        editor.hide();
    }
    if (HotKey) {
        frmHotKeyAssign keys(*HotKey);
        ShowAndVisit(visit, QStringLiteral("hot-key"), &keys);
    }
    {
        frmEditOtherSettings other;
        ShowAndVisit(visit, QStringLiteral("other-settings"), &other);
    }
    {
        frmCopy copy;
        ShowAndVisit(visit, QStringLiteral("copy-window"), &copy);
    }
    {
        frmSplash splash;
        ShowAndVisit(visit, QStringLiteral("splash"), &splash);
        FrmSpalshFirst first;
        ShowSplashFirst(QStringLiteral("Please wait"), QStringLiteral("Getting data from web site, please wait..."), false);
        for (QWidget *top : QApplication::topLevelWidgets())
            if (qobject_cast<FrmSpalshFirst *>(top) && top->isVisible()) {
                Settle();
                visit(QStringLiteral("please-wait"), top, {});
            }
        CloseSplashFirst();
        FrmFirewall firewall;
        ShowAndVisit(visit, QStringLiteral("internet-access-notice"), &firewall);
    }

    // The account dialogs.
    {
        service::FrmOpenAccountStart start(Service, *TalkToServer, *Identity);
        ShowAndVisit(visit, QStringLiteral("account-start"), &start);
        service::frmOpenAccount form(Service, *TalkToServer, *Identity);
        ShowAndVisit(visit, QStringLiteral("account-open"), &form);
        service::frmOpenAccountLookup lookup(Service, *TalkToServer, *Identity, form);
        ShowAndVisit(visit, QStringLiteral("account-address-picker"), &lookup);
        service::frmChangePassword password(*Identity);
        ShowAndVisit(visit, QStringLiteral("change-password"), &password);
    }

    // The library's find-an-address dialog with its advanced panel, on the service.
    {
        // The place lists of an earlier opening are in the data folder: the dialog reads them
        // instead of downloading them while the walk goes on.
        const QString lists = ReadTextFile(QStringLiteral(KORVAL_SOURCE_DIR "/tests/support/fakeservice/fixtures/xmlservice/getlookups.aspx"),
                                           QString(), QString());
        if (!lists.contains(QStringLiteral("<T>")) ||
            !WriteTextFile(QDir(installation.FilePath(QStringLiteral("libdata"))).filePath(advsearch::LookupListFileName), lists))
            return Fail(error, QStringLiteral("the place lists could not be laid in the library's data folder"));
        QString missed;
        library::TavolyPostCode object;
        object.SetServiceURL(fake.baseUrl());
        fake.addDataKey(QStringLiteral("KEY42"));
        object.SetDataKey(QStringLiteral("KEY42"));
        WhileModal([&] {
            object.SearchForFullAddressWithDialogueAdv(QStringLiteral("ADV"), QStringLiteral("Find an address"),
                                                       installation.FilePath(QStringLiteral("libdata")), false,
                                                       false, false);
        },
        [](QWidget *d) {
            auto *dialog = qobject_cast<library::frmAddress *>(d);
            return dialog && !dialog->Timer1.isActive() && dialog->Frame1->isVisible();
        },
        [&](QWidget *d) {
            visit(QStringLiteral("library-find-address-advanced"), d, {});
            // Criteria typed and the results listed: the dialog keeps its size.
            auto *dialog = static_cast<library::frmAddress *>(d);
            if (!Eventually([&] { return dialog->InpTownComb->count() >= 2; }, 30000)) {
                missed = QStringLiteral("the library's advanced dialog got no place lists");
                return;
            }
            QTest::keyClicks(dialog->Lines[2], QStringLiteral("Hollin"));
            QTest::keyClicks(dialog->InpTownComb->lineEdit(), QStringLiteral("Dunmere"));
            dialog->InpTownComb->hidePopup();
            QTest::keyClick(dialog->Lines[0], Qt::Key_Tab);
            if (!dialog->ADVSearchFindButton->isEnabled()) {
                missed = QStringLiteral("the library's advanced Find stayed disabled: ") + dialog->CriteriaLabel->text();
                return;
            }
            QTest::mouseClick(dialog->ADVSearchFindButton, Qt::LeftButton);
            if (!Eventually([&] { return dialog->AdvResultsTree->isVisible() && dialog->AdvResultsTree->topLevelItemCount() > 0; },
                            30000)) {
                missed = QStringLiteral("the library's advanced search listed nothing");
                return;
            }
            Settle();
            visit(QStringLiteral("library-find-address-advanced-results"), d, {});
        });
        if (!missed.isEmpty())
            return Fail(error, missed);
    }
    ReleaseProgramObjects(false);
    return true;
}

} // namespace

bool WalkForms(const FormVisitor &visit, QString *error)
{
    SetTopBoxHandler([](const TopBoxRequest &r) { return DefaultAnswer(r); });
    TempInstallation installation;
    QString why;
    if (!installation.IsValid() || !installation.Lay(&why))
        return Fail(error, QStringLiteral("the installation could not be laid down: ") + why);
    QDir().mkpath(installation.FilePath(QStringLiteral("libdata")));

    // The library's dialogs in local mode on the sample data, and its update choice.
    {
        library::TavolyPostCode object;
        object.LMSetDataPath(installation.InstallFolder());
        WhileModal([&] {
            object.SearchForFullAddressWithDialogue(QStringLiteral("KV1 2AB"), QStringLiteral("Find an address"),
                                                    false, false, false);
        },
        [](QWidget *d) {
            auto *dialog = qobject_cast<library::frmAddress *>(d);
            return dialog && !dialog->Timer1.isActive() && dialog->AddressList->count() > 0;
        },
        [&](QWidget *d) { visit(QStringLiteral("library-find-address"), d, {}); });
        library::frmUpdateChoose choose(installation.InstallFolder());
        ShowAndVisit(visit, QStringLiteral("library-update-choice"), &choose);
    }
    {
        ManagerWindow manager(installation.InstallFolder());
        ShowAndVisit(visit, QStringLiteral("local-data-manager"), &manager);
        ManagerWindow empty(installation.FilePath(QStringLiteral("libdata")));
        ShowAndVisit(visit, QStringLiteral("local-data-manager-empty"), &empty);
    }

    const bool ok = WalkLocalMode(visit, error) && WalkServiceMode(installation, visit, error);
    SetTopBoxHandler({});
    return ok;
}

} // namespace korval::testing
