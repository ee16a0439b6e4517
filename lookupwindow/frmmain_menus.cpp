// The lookup window's advanced-search panel, its menus and pages, and the settings access in
// front of the definitions editor.
#include "lookupwindow/frmmain.h"

#include "common/files.h"
#include "common/system.h"
#include "common/text.h"
#include "common/topbox.h"
#include "delivery/frmeditsettings.h"
#include "lookupwindow/advsearch_online.h"
#include "lookupwindow/globals.h"
#include "lookupwindow/programidentity.h"
#include "lookupwindow/programsettings.h"
#include "lookupwindow/smalldialogs.h"
#include "lookupwindow/startup.h"
#include "lookupwindow/wiring.h"
#include "service/identity.h"
#include "service/talktoserver.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QWindow>
#include <QTimer>
#include <QTreeWidget>

namespace korval::lookupwindow {

namespace {

const QString UninstallProgramName = QStringLiteral("UnInstallClient.exe");

// Stores a menu option as "True" or "False" (expandable text).
void StoreOption(const QString &name, bool state)
{
    QString value = state ? QStringLiteral("True") : QStringLiteral("False");
    if (!SetKeyValue(HKEY_LOCAL_MACHINE, setting::Key, name, value, false))
        LogError(QStringLiteral("The option could not be stored"), name);
}

} // namespace

// ---- menus ----

void frmMain::BuildMenus()
{
    QMenu *options = menuBar()->addMenu(QStringLiteral("&Options"));
    options->setObjectName(QStringLiteral("mnuOptions"));
    MnuLocal = options->addAction(QStringLiteral("&Local Data Manager"));
    options->addSeparator();
    mnuaccessSettings = options->addAction(QStringLiteral("&Access settings"));
    options->addSeparator();
    mnuSnedKeys = options->addAction(QStringLiteral("Use New Send Keys Routine"));
    mnuSnedKeys->setCheckable(true);
    mnuThorughfareLicense = options->addAction(QStringLiteral("Street Level Searches (Thoroughfare)"));
    mnuThorughfareLicense->setCheckable(true);
    options->addSeparator();
    mnuVideo = options->addAction(QStringLiteral("Set for Video"));
    mnuVideo->setVisible(false);
    mnuClose = options->addAction(QStringLiteral("&Close"));

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    auto page = [this](QMenu *menu, const QString &caption, const QString &key) {
        QAction *item = menu->addAction(caption);
        connect(item, &QAction::triggered, this, [this, key] { GotoPage(key); });
        return item;
    };
    mnuxx979 = page(help, QStringLiteral("&Goto Home Page"), QStringLiteral("HomePage"));
    help->addSeparator();
    mnuManual = page(help, QStringLiteral("Online Manual"), QStringLiteral("OnLineManual"));
    mnuSearch = page(help, QStringLiteral("Search Options"), QStringLiteral("mnuSearch"));
    mnudemo = page(help, QStringLiteral("Demo video on how to use this software"), QStringLiteral("DesktopVideo"));
    mnuworkwithApp = page(help, QStringLiteral("How to make work with application"), QStringLiteral("mnuApplication"));
    mnuFAQ = page(help, QStringLiteral("&Frequently Asked Questions "), QStringLiteral("FAQ"));
    QMenu *support = help->addMenu(QStringLiteral("&Support"));
    support->setObjectName(QStringLiteral("mnuSupport"));
    mnuSugestApp = page(support, QStringLiteral("Suggest an application to work with"), QStringLiteral("mnuSugestApp"));
    mnuSupportQ = page(support, QStringLiteral("Ask a support &question"), QStringLiteral("mnuSupportQ"));
    mnuRemoteSupport = page(support, QStringLiteral("&Remote support"), QStringLiteral("Support"));
    help->addSeparator();
    mnuUninstall2 = help->addAction(QStringLiteral("&Un-Install this program"));
    mnu435 = help->addAction(QStringLiteral("&About"));

    mnuUpgrade = menuBar()->addAction(QStringLiteral("*** Upgrade Avalialable ***"));
    mnuUpdateList = menuBar()->addAction(QStringLiteral("*** Download Updated Lookup List ***"));
    mnuUpdateList->setVisible(false);
    QMenu *kelvane = menuBar()->addMenu(QStringLiteral("&Kelvane"));
    mnuKelvane = kelvane->menuAction();
    mnubacktonormal = kelvane->addAction(QStringLiteral("Back to normal"));
    mnuTestServer = kelvane->addAction(QStringLiteral("&Use Test Server"));
    mnuTestServer->setCheckable(true);
    mnuKelvane->setVisible(false);

    connect(MnuLocal, &QAction::triggered, this, &frmMain::MnuLocal_Click);
    connect(mnuaccessSettings, &QAction::triggered, this, [this] {
        ShowCount = 0;
        Command7->show();
        showsettings(false);
    });
    connect(mnuSnedKeys, &QAction::triggered, this, &frmMain::mnuSnedKeys_Click);
    connect(mnuThorughfareLicense, &QAction::triggered, this, &frmMain::mnuThorughfareLicense_Click);
    connect(mnuVideo, &QAction::triggered, this, &frmMain::mnuVideo_Click);
    connect(mnuClose, &QAction::triggered, this, &frmMain::mnuClose_Click);
    connect(mnuUninstall2, &QAction::triggered, this, &frmMain::mnuUninstall2_Click);
    connect(mnu435, &QAction::triggered, this, &frmMain::mnu435_Click);
    connect(mnuUpgrade, &QAction::triggered, this, &frmMain::mnuUpgrade_Click);
    connect(mnuUpdateList, &QAction::triggered, this, &frmMain::mnuUpdateList_Click);
    connect(mnubacktonormal, &QAction::triggered, this, &frmMain::mnubacktonormal_Click);
    connect(mnuTestServer, &QAction::triggered, this, &frmMain::mnuTestServer_Click);
}

void frmMain::GotoPage(const QString &key)
{
    if (ServiceLookup)
        ServiceLookup->GotoStaticPage(key, false);
}

void frmMain::Form_DblClick()
{
    SetForTesting();
    Command7->show();
    mnuVideo->setVisible(true);
    if (IsKeyDown(VK_SHIFT) && IsKeyDown(VK_CONTROL))
        mnuKelvane->setVisible(true);
}

void frmMain::UpdateTestLine(const QString &t)
{
    const QString url = ServiceLookup ? ServiceLookup->AdminServerURL() : QString();
    const int coid = ServiceLookup ? ServiceLookup->COID() : 0;
    QString caption = QStringLiteral("Test ") + QString::number(coid) + QLatin1Char(' ') + t;
    if (UpperInvariant(url).contains(QStringLiteral("-TEST")))
        caption = QStringLiteral("TEST SERVER ") + caption;
    mnuKelvane->setText(caption.trimmed());
    mnuKelvane->setVisible(true);
}

void frmMain::mnuUpgrade_Click()
{
    GotoPage(QStringLiteral("CheckForUpgrades"));
}

// The options are checkable items: when the handler runs, the tick is already the new state.
void frmMain::mnuThorughfareLicense_Click()
{
    const bool on = mnuThorughfareLicense->isChecked();
    StoreOption(QStringLiteral("Throughfare"), on);
    if (!UseLocalDataFlg)
        Command9->setVisible(!on);
}

void frmMain::mnuSnedKeys_Click()
{
    StoreOption(QStringLiteral("newSendKeys"), mnuSnedKeys->isChecked());
}

void frmMain::MnuLocal_Click()
{
    hide();
    StartProgram(JoinPath(ProgramFolder(), ManagerProgramName), {}, ProgramFolder());
}

void frmMain::mnuUpdateList_Click()
{
    hide();
    CreateAdvancedSearch();
    AdvSearchObj->LoadUpdatedList();
    show();
    mnuUpdateList->setVisible(false);
}

void frmMain::mnuVideo_Click()
{
    ProgramIdentityClass &w = Wording();
    w.MainFormCaption = QStringLiteral("Postcode/Zip code Lookup for ");
    setWindowTitle(w.MainFormCaption + QStringLiteral(" for Video!!!"));
    w.LookupWord = w.LookupWord == u"Postcode" ? QStringLiteral("Zip Code") : QStringLiteral("Postcode");
}

void frmMain::mnuClose_Click()
{
    HideMeNow(false);
    if (TopMsgBox(QStringLiteral("Are you sure you want to close?"), vbYesNo + vbQuestion, ProgramTitle()) == vbYes)
        EndProgram();
    else
        show();
}

void frmMain::mnuUninstall2_Click()
{
    HideMeNow(false);
    if (TopMsgBox(QStringLiteral("Are you sure you want to un-install this program from your computer?"),
                  vbYesNo + vbQuestion, ProgramTitle()) != vbYes) {
        show();
        return;
    }
    if (!StartProgram(JoinPath(DataPath, UninstallProgramName), {}, DataPath))
        LogError(QStringLiteral("The uninstaller could not be started"), UninstallProgramName);
    TopMsgBox(QStringLiteral("If you want to delete the system completely, then delete folder '") + DataPath +
                  QLatin1Char('\''),
              vbInformation, ProgramTitle());
    EndProgram();
}

void frmMain::mnu435_Click()
{
    hide();
    int ret = 0;
    {
        frmAbout about(Identity, InterfaceDefs);
        about.exec();
        ret = about.ret;
    }
    if (ret == 99)
        MnuLocal_Click();
}

void frmMain::mnubacktonormal_Click()
{
    mnuKelvane->setVisible(false);
    if (Identity)
        Identity->load();
    HideMeNow(false);
    TopMsgBox(QStringLiteral("The saved account has been restored. Please search again so that the password is set."),
              vbInformation, ProgramTitle());
}

void frmMain::mnuTestServer_Click()
{
    if (TalkToServer) {
        if (mnuTestServer->isChecked()) {
            startAdminServerURL_ = TalkToServer->AdminServerURL;
            startAdminServerURLSecure_ = TalkToServer->AdminServerURLSecure;
            TalkToServer->AdminServerURL = Service.Settings.TestServerURL;
            TalkToServer->AdminServerURLSecure = Service.Settings.TestServerURLSecure;
        } else {
            TalkToServer->AdminServerURL = startAdminServerURL_;
            TalkToServer->AdminServerURLSecure = startAdminServerURLSecure_;
        }
    }
    UpdateTestLine(QString());
}

// ---- the advanced-search panel ----

void frmMain::CreateAdvancedSearch()
{
    if (AdvSearchObj)
        return;
    if (ServiceLookup) {
        LookupObj = std::make_unique<TavolyPostCode>(
            *ServiceLookup, [this](int Index, const QString &AddressID) { SelectAddress(Index, AddressID); });
        LookupObj->Init();
    }
    AdvSearchObj = new AdvSearch(this);
    AdvSearchObj->FormLoad(DataPath, this, LookupObj.get(),
                           Frame2->Controls(AdvResultsTree, ClearError, LoadCombos, Label7), &AdvSearchFormRet);
    AdvSearchObj->ConnectControlEvents();
    AdvSearchObj->ParentFormIsDesktop = true;
}

void frmMain::Command9_Click()
{
    CreateAdvancedSearch();
    Frame2->show();
    Frame2->Lines[0]->setFocus();
    AdvResultsTree->hide();
    const bool download = !FileExists(AdvSearchObj->LookupListPath());
    AdvSearchObj->loadcombodata();
    // The window stepped aside while the lists came down and is shown again, the keys in the
    // panel. When the desktop's focus never left it, no new focus event comes: its widgets
    // would take no keys and no clicks until Qt knows it is active again.
    if (download && isVisible()) {
        if (QGuiApplication::focusWindow() == windowHandle() && QApplication::activeWindow() != this)
            QApplication::setActiveWindow(this);
        Frame2->Lines[0]->setFocus();
    }
}

void frmMain::Command10_Click()
{
    for (QLineEdit *line : Frame2->Lines)
        line->clear();
    for (QComboBox *combo : {Frame2->InpTownComb, Frame2->InpCountiesComb, Frame2->InpPostcodeComb})
        combo->setEditText(QString());
    // The summary, the warnings and Find follow the emptied criteria.
    if (AdvSearchObj)
        AdvSearchObj->OneLostFocus();
    if (Frame2->isVisible())
        Frame2->Lines[0]->setFocus();
}

void frmMain::Command11_Click()
{
    Frame2->hide();
    txtFind->setFocus();
}

void frmMain::ADVSearchFindButton_Click()
{
    CreateAdvancedSearch();
    AdvSearchObj->Find(false);
}

void frmMain::AdvResultsTree_DblClick()
{
    CreateAdvancedSearch();
    SetMousePointer(11);
    AdvSearchObj->SelectFromTree(true);
    SetMousePointer(0);
}

void frmMain::ADVSearchLoadNewLists_Click()
{
    CreateAdvancedSearch();
    hide();
    AdvSearchObj->LoadUpdatedList();
}

// ---- settings access ----

void frmMain::showsettings(bool FromGrayRegion)
{
    HideMeNow(false);
    if (!SettingsUnlocked) {
        QString input;
        {
            frmPasswordEnter prompt;
            prompt.InpPassword->clear();
            prompt.Timer1->start();
            // The close box counts as an empty input.
            if (prompt.exec() == QDialog::Accepted)
                input = prompt.InpPassword->text();
        }
        const SettingsPasswordVerdict verdict =
            CheckSettingsPassword(input, UseLocalDataFlg, Identity ? Identity->CO_Password : QString());
        if (verdict.result == SettingsPasswordVerdict::CannotRead) {
            // Fail closed: no password opens the settings while their password cannot be read.
            LogError(QStringLiteral("The settings password cannot be read"), verdict.why);
            TopMsgBox(QStringLiteral("The settings password cannot be read on this computer, so the settings "
                                     "cannot be opened.   Please ask your administrator to check it."),
                      vbCritical, ProgramTitle());
            ShowMeNow(QString(), false);
            return;
        }
        if (verdict.result != SettingsPasswordVerdict::Accepted) {
            if (UseLocalDataFlg) {
                if (TopMsgBox(QStringLiteral("Sorry wrong Password!   Try again?"), vbYesNo + vbInformation,
                              ProgramTitle()) == vbYes)
                    ShowMeNow(QString(), false);
            } else if (TopMsgBox(QStringLiteral("Sorry wrong Password!   Click yes to get forgotten password "
                                                "from our web site."),
                                 vbYesNo + vbInformation, ProgramTitle()) == vbYes) {
                if (ServiceLookup)
                    ServiceLookup->GotoStaticPage(QStringLiteral("ManageAccount"), true);
            } else {
                ShowMeNow(QString(), false);
            }
            return;
        }
        if (!FromGrayRegion)
            TopMsgBox(QStringLiteral("Tip : To quickly go to the definitions, double click on any of the grey "
                                     "region of the main lookup window, then click the [Defs] button."),
                      vbInformation, ProgramTitle());
        SettingsUnlocked = true;
    }
    HideMeNow(false);
    if (!InterfaceDefs) {
        LogError(QStringLiteral("The definitions editor cannot open: no definitions are loaded"));
        return;
    }
    if (!settingsLink_)
        settingsLink_ = std::make_unique<ProgramEditSettingsLink>(Service, TalkToServer, ProgramIdentity);
    if (!EditSettings)
        EditSettings = new frmEditSettings(*InterfaceDefs, CapturedWindow, SettingsOpenFlg, settingsLink_.get(), HotKey);
    EditSettings->DoStuffWhenShowing();
    EditSettings->exec();
}

void frmMain::SaveAndHideSettings()
{
    if (!EditSettings || !EditSettings->isVisible())
        return;
    EditSettings->SaveIfNeedBe(false);
    EditSettings->hide();
}

} // namespace korval::lookupwindow
