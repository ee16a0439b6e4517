#include "lookupwindow/startup.h"

#include "common/files.h"
#include "common/system.h"
#include "common/text.h"
#include "common/topbox.h"
#include "korval_version.h"
#include "lookupwindow/frmmain.h"
#include "lookupwindow/globals.h"
#include "lookupwindow/lookuproads.h"
#include "lookupwindow/programidentity.h"
#include "lookupwindow/startupnotices.h"
#include "lookupwindow/wiring.h"
#include "common/bespoke.h"
#include "common/mailslot.h"
#include "delivery/definitions.h"
#include "delivery/desktop_target.h"
#include "delivery/hotkey.h"
#include "delivery/starter_definitions.h"
#include "lookupwindow/programsettings.h"
#include "library/include/TavolyPostCodeLookup.h"
#include "platform/com/com.h"
#include "platform/ipc/socketdir.h"
#include "platform/store/registry.h"
#include "platform/x11/hotkeys.h"
#include "service/identity.h"
#include "service/talktoserver.h"
#include "service/transport.h"

#include <QAction>
#include <QDir>
#include <memory>
#include <QApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace korval::lookupwindow {

namespace {

const QString kAdrelloKey = QStringLiteral("SOFTWARE\\Adrello");

QPointer<FrmSpalshFirst> &SplashFirstWindow()
{
    static QPointer<FrmSpalshFirst> window;
    return window;
}

bool Present(const QString &name)
{
    return FileExists(JoinPath(DataPath, name));
}

// Everything Main creates, owned for the whole run and released in an order that suits Qt
// (the window and the hot keys before the objects they use).
struct ProgramObjects {
    std::unique_ptr<service::IdentityClass> identity;
    std::unique_ptr<ProgramIdentityClass> wording;
    std::unique_ptr<InterfaceDefClass> definitions;
    std::unique_ptr<service::HttpTransport> transport;
    std::unique_ptr<service::TalkToServerClass> talk;
    std::unique_ptr<MainWindowServiceLink> windowLink;
    std::unique_ptr<DefinitionStoreServiceLink> definitionsLink;
    std::unique_ptr<WordingServiceLink> wordingLink;
    std::unique_ptr<DefinitionsServiceOverClient> definitionsService;
    std::unique_ptr<DesktopDeliveryTarget> target;
    std::unique_ptr<ServiceClientRoad> serviceRoad;
    std::unique_ptr<DesktopWindowRoad> windowRoad;
    std::unique_ptr<PlayerDeliveryRoad> deliveryRoad;
    std::unique_ptr<LibraryLookupRoad> library;
    std::unique_ptr<zHotKey> hotKey;
    std::unique_ptr<ipc::FolderLockFile> instanceLock;
    // Released first, in this order (members are destroyed from the last one up).
    std::unique_ptr<CrmLinkRoad> crmRoad;
    std::unique_ptr<x11::GlobalHotKeys> hotKeys;
    std::unique_ptr<frmMain> window;
};

ProgramObjects &Objects()
{
    static ProgramObjects objects;
    return objects;
}


// Taken when no other main program of this user runs: a lock in the user's private socket
// folder (never a shared folder such as /tmp, where another user could take the name first),
// held for the whole run and released by the kernel however the program ends.
enum class InstanceCheck { Alone, AnotherRuns, CannotTell };
InstanceCheck TakeInstanceLock(QString &why)
{
    auto lock = std::make_unique<ipc::FolderLockFile>(InstanceLockName);
    if (!lock->Held()) {
        why = lock->Why();
        return lock->HeldByAnother() ? InstanceCheck::AnotherRuns : InstanceCheck::CannotTell;
    }
    Objects().instanceLock = std::move(lock);
    return InstanceCheck::Alone;
}

// What keeps local mode from working when the address lookup library cannot be created, and
// what to do about it: the class map setting that names the library, the library file, or the
// reason the file could not be loaded.
QString NoLocalLibraryMessage(const QString &reason)
{
    const QString progId = QStringLiteral(TPC_PROGID);
    const QString setting = QStringLiteral("HKEY_LOCAL_MACHINE\\") + com::ClassKeyPath(progId) +
                            QStringLiteral("\\") + com::LibraryValueName;
    const QString library = com::RegisteredLibrary(progId);
    QString what;
    if (library.isEmpty())
        what = QStringLiteral("The registry setting ") + setting +
               QStringLiteral(", which names the address lookup library, is missing.");
    else if (!QFileInfo::exists(library))
        what = QStringLiteral("The address lookup library ") + library +
               QStringLiteral(" is missing (it is named by the registry setting ") + setting + QStringLiteral(").");
    else
        what = QStringLiteral("The address lookup library ") + library + QStringLiteral(" could not be loaded: ") +
               OneLine(reason);
    return QStringLiteral("To use this program in local mode the address lookup library must be installed.\r\n\r\n") +
           what + QStringLiteral("\r\n\r\nRun '") + JoinPath(DataPath, QStringLiteral("ClientInstall.EXE")) +
           QStringLiteral("' to install it.    Tavoly Postcode will not work until it is installed");
}

// The critical top-most box of CheckDirectoryRights, and its advice.
void TellNoDirectoryRights(const QString &step, const QString &error)
{
    TopMsgBox(QStringLiteral("You do not have full rights to the directory ") + DataPath +
                  QStringLiteral(".\r\n\r\nThis program needs full rights to this directory in order "
                                 "to work.   \r\n\r\nPlease ask your network Administrator to give you "
                                 "the rights to this directory or see web page opened in a moment.\r\n\r\n") +
                  step + QLatin1Char(' ') + error,
              vbCritical, ProgramTitle());
    if (ServiceLookup)
        ServiceLookup->GotoStaticPage(QStringLiteral("dirRights"), false);
    TopMsgBox(QStringLiteral("If installation has been moved, then run 'UnInstallClient.exe'.  Reboot and "
                             "run 'ClientInstall.exe' from new location.  This should fix this error."),
              vbCritical, ProgramTitle());
}

// The exit status of the start that ended early (StartEndStatus).
int startEndStatus = 1;

} // namespace

int StartEndStatus()
{
    return startEndStatus;
}

QString RunningVersion()
{
    return QStringLiteral(KORVAL_VERSION_STRING);
}

bool Main(const QString &commandLine)
{
    startEndStatus = 1;
    // 1. The program-wide objects.
    ProgramObjects &objects = Objects();
    objects.identity = std::make_unique<service::IdentityClass>(Service);
    Identity = objects.identity.get();
    objects.wording = std::make_unique<ProgramIdentityClass>();
    ProgramIdentity = objects.wording.get();
    objects.definitions = std::make_unique<InterfaceDefClass>(DataPath, CapturedWindow, Matched);
    InterfaceDefs = objects.definitions.get();
    objects.transport = std::make_unique<service::HttpTransport>(Service);
    Transport = objects.transport.get();
    objects.talk = std::make_unique<service::TalkToServerClass>(Service, *Transport, *Identity);
    TalkToServer = objects.talk.get();
    ProgramIdentity->GenericProgramName = QStringLiteral("Desktop Postcode Lookup");
    ProgramTitle() = QStringLiteral("Desktop Tavoly Postcode Lookup");

    // The links between them and the roads of the lookup window.
    objects.windowLink = std::make_unique<MainWindowServiceLink>();
    objects.definitionsLink = std::make_unique<DefinitionStoreServiceLink>(*InterfaceDefs);
    objects.wordingLink = std::make_unique<WordingServiceLink>(*ProgramIdentity);
    Service.MainWindow = objects.windowLink.get();
    Service.Definitions = objects.definitionsLink.get();
    Service.Wording = objects.wordingLink.get();
    objects.definitionsService = std::make_unique<DefinitionsServiceOverClient>(*TalkToServer);
    objects.target = std::make_unique<DesktopDeliveryTarget>(CapturedWindow);
    InterfaceDefs->SetDefinitionsService(objects.definitionsService.get());
    InterfaceDefs->SetDeliveryTarget(objects.target.get());
    InterfaceDefs->SetDebugLogFlag(&DebugLogFlg);
    InterfaceDefs->SetAllUpperCaseSetting([] { return ProgramIdentity && ProgramIdentity->IsAllUPPERCase(); });
    objects.serviceRoad = std::make_unique<ServiceClientRoad>(Service, *TalkToServer, *Identity);
    ServiceLookup = objects.serviceRoad.get();
    objects.windowRoad = std::make_unique<DesktopWindowRoad>(*InterfaceDefs);
    WindowInspection = objects.windowRoad.get();
    objects.deliveryRoad = std::make_unique<PlayerDeliveryRoad>(*InterfaceDefs, Matched);
    AddressDelivery = objects.deliveryRoad.get();

    // 2. The install folder and the switch files.
    DataPath = GetKeyValue(HKEY_LOCAL_MACHINE, kAdrelloKey, QStringLiteral("PATH"));
    ProgramFolder() = DataPath;
    RemoveStaleTempFiles(DataPath);  // saves a crash cut short
    DevMachineFlg = Present(QStringLiteral("ThisIsAdevMachine.flg"));
    DebugLogFlg = Present(QStringLiteral("debugLog.flg"));
    ThoroughfareDataFlg = false;
    FullDataFlg = false;
    UseLocalDataFlg = false;
    if (Present(QStringLiteral("PAF_THOURGHFARE.dat")))
        ThoroughfareDataFlg = UseLocalDataFlg = true;
    if (Present(QStringLiteral("PAF_FULL.dat")))
        FullDataFlg = UseLocalDataFlg = true;

    StopWatchFlg = Present(QStringLiteral("StopwatchON.flg"));
    // The passwords an administrator wrote in clear become hashes at once (when this program
    // may write the machine-wide store), in whichever mode.
    store::HashClearSecrets();

    // One main program per user. A second start ends here, silently: before anything the user
    // would see (the please-wait strip, a box) and before the hot keys, which stay the first
    // program's. It is the one early end that is no failure (status 0); every other is 1.
    QString lockFailure;
    const InstanceCheck instance = TakeInstanceLock(lockFailure);
    if (instance == InstanceCheck::AnotherRuns) {
        if (StopWatchFlg)
            LogActivity(QStringLiteral("END cause already intstance"));
        startEndStatus = 0;
        return false;
    }
    if (instance == InstanceCheck::CannotTell) {
        const QString text = QStringLiteral("The program cannot tell whether it is already running for this user: ") + lockFailure;
        LogError(text);
        TopMsgBox(text, vbCritical, ProgramTitle());
        return false;
    }

    objects.window = std::make_unique<frmMain>();
    frmMain *window = objects.window.get();
    MainWindow = window;
    objects.crmRoad = std::make_unique<CrmLinkRoad>(*window);
    CrmDelivery = objects.crmRoad.get();

    // 3. Service mode: the please-wait strip until the account exists. Local mode: the
    // address lookup library, created by its ProgID, reads the install folder's data files.
    if (!UseLocalDataFlg) {
        if (!Present(LicenseFileName))
            ShowSplashFirstMessage(QStringLiteral("Finishing installation...Please wait..."));
    } else {
        QString error;
        objects.library = LibraryLookupRoad::Create(ProgramFolder(), &error);
        if (!objects.library) {
            LogError(QStringLiteral("The address lookup library cannot be created"), OneLine(error));
            TopMsgBox(NoLocalLibraryMessage(error), vbCritical, QStringLiteral("Tavoly postcode"));
            return false;
        }
        LocalLookupObject = objects.library.get();
        if (!CheckFileExistsOrEnd(JoinPath(DataPath, DefinitionsFileName)) ||
            !CheckFileExistsOrEnd(JoinPath(DataPath, ManagerProgramName)))
            return false;
    }

    // 4. The service base URLs.
    Service.Settings = service::LoadServiceSettings();
    TalkToServer->AdminServerURL = Service.Settings.AdminServerURL;
    TalkToServer->AdminServerURLSecure = Service.Settings.AdminServerURLSecure;

    // 5. The hot keys.
    objects.hotKeys = std::make_unique<x11::GlobalHotKeys>();
    window->SetUpHotKeys(objects.hotKeys.get());
    objects.hotKey = std::make_unique<zHotKey>();
    HotKey = objects.hotKey.get();
    HotKey->SetControl(objects.hotKeys.get(), kVBHotKey1);
    HotKey->LoadAndSetHotKey();

    // 7.
    if (IsUnsupportedWindows()) {
        TopMsgBox(QStringLiteral("This program will not run on Windows 95, ME or 98!\r\n\r\n"
                                 "We only support Windows 2000,XP and Vista!"),
                  vbCritical, QApplication::applicationName());
        return false;
    }

    // 8. The client files.
    TraceStep() = QStringLiteral("main (Initialising) : 1 ");
    if (GetKeyValue(HKEY_LOCAL_MACHINE, kAdrelloKey, QStringLiteral("InstVer")) != u"2") {
        ShowSplashFirstMessage(QStringLiteral("Installing Client files...Please wait..."));
        const QString installer = JoinPath(DataPath, QStringLiteral("ClientInstall.EXE"));
        ShellAndWait(installer, {}, 1);
        if (GetKeyValue(HKEY_LOCAL_MACHINE, kAdrelloKey, QStringLiteral("InstVer")) != u"2") {
            const QString installerName = JoinPath(DataPath, QStringLiteral("ClientInstall.exe"));
            TopMsgBox(QStringLiteral("Could not install required components!  You will need Administrator "
                                     "rights to install '") + installerName + QLatin1Char('\''),
                      vbCritical, ProgramTitle());
            TopMsgBox(QStringLiteral("This program will terminate until '") + installerName +
                          QStringLiteral("' has been run and completed for this user."),
                      vbCritical, ProgramTitle());
            return false;
        }
    }

    // 9.
    const QString licensePath = JoinPath(DataPath, LicenseFileName);
    TraceStep() = QStringLiteral("main (Initialising) : 2 Load Identity ") + licensePath;

    int domain = 1;
    if (!UseLocalDataFlg) {
        // 10. The account: opened now when the installation has none.
        bool loaded = Identity->load();
        while (!loaded || Identity->COID == 0) {
            loaded = true;
            TraceStep() = QStringLiteral("main (Initialising) : 3 Test network rights");
            if (!CheckDirectoryRights())
                return false;
            TraceStep() = QStringLiteral("main (Initialising) : 4 Opening an account");
            LogActivity(QStringLiteral("Opening an Account"));
            CloseSplashFirst();
            if (!Identity->OpenAnAccount(*TalkToServer))
                return false;
            SaveSetting(SettingsApplication, QStringLiteral("Installed"), QStringLiteral("Ver"), RunningVersion());
        }
        // 11. The wording.
        TraceStep() = QStringLiteral("main (Initialising) : 10 Load Program Identity ") +
                      JoinPath(DataPath, ProgramIdentityFileName);
        domain = Identity->CO_Domain_ID;
        ProgramTitle() = ProgramIdentity->load(Identity->CO_COUNTRY, domain, false);
        Identity->CO_Domain_ID = domain;
    } else {
        // 12.
        Identity->CO_Domain_ID = 1;
        ProgramIdentity->load(QStringLiteral("UK"), domain, false);
        window->Label15->show();
    }

    // 13.
    CloseSplashFirst();
    if (!CheckDirectoryRights())
        return false;

    // 14. The application definitions (the shipped ones when the folder has none yet).
    TraceStep() = QStringLiteral("main (Initialising) : 11 Load Identity ") + licensePath;
    InstallStarterDefinitions(DataPath);
    InterfaceDefs->Init();
    CloseSplashFirst();

    // 15.
    TraceStep() = QStringLiteral("main (Initialising) : 30 Writeing installed PATH to registry for other software to use");
    if (commandLine.isEmpty() || commandLine == u"NOSPLASH")
        SaveInstalledPath(DataPath);

    // 16. The internet-access test once per version, or the local-mode password.
    if (!UseLocalDataFlg) {
        if (GetSetting(SettingsApplication, QStringLiteral("Installed"), QStringLiteral("Ver")) != RunningVersion()) {
            FrmFirewall firewall;
            firewall.exec();
            if (firewall.ret == 1)
                SaveSetting(SettingsApplication, QStringLiteral("Installed"), QStringLiteral("Ver"), RunningVersion());
        }
        window->MnuLocal->setVisible(false);
    } else {
        Identity->CO_Password = LocalModePasswordSetting();
    }

    // 17. The splash.
    if (!commandLine.contains(QStringLiteral("NOSPLASH"))) {
        TraceStep() = QStringLiteral("main (Initialising) : 40 Cosmetic stuff");
        frmSplash splash;
        splash.setWindowTitle(ProgramIdentity->GenericProgramName + QStringLiteral("  V") +
                              SplashVersion(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
        splash.Label1->setText(ProgramIdentity->GenericProgramName);
        splash.exec();
    }

    // 18.
    window->setWindowTitle(QStringLiteral("Startup"));
    window->mnuKelvane->setVisible(false);
    window->mnuUpdateList->setVisible(false);

    // 19. The command mailslot, and its name for the launcher.
    TraceStep() = QStringLiteral("main (Initialising) : 50 Creating mail slot");
    QString slotName;
    MailSlotHandle = CreateCommandMailslot(slotName);
    if (MailSlotHandle <= 0) {
        const QString message = NoCommandSlotMessage();
        LogError(message);
        TopMsgBox(message, vbCritical, ProgramTitle());
        return false;
    }
    TraceStep() = QStringLiteral("main (Initialising) : 52 saving mail slot to registry so 'Lookup.exe' knows how "
                                 "to call me! for bespoke links");
    PublishCommandMailslot(slotName);
    window->StartConversationServer();

    // 20. The first tip.
    if (!UseLocalDataFlg && !Present(QStringLiteral("ShownSplash.flg"))) {
        const QString word = domain == 1 || domain == 3 ? QStringLiteral("Postcode") : QStringLiteral("Zip code");
        TopMsgBox(QStringLiteral("Tip : Use ") + word +
                      QStringLiteral(" 'ZZ99' to return test data, for testing and demonstration purposes!"),
                  vbInformation, ProgramTitle());
        WriteTextFile(JoinPath(DataPath, QStringLiteral("ShownSplash.flg")), QStringLiteral("Initial tip shown"));
    }

    // 21. Ctrl+F12 with the Windows key as well.
    if (Present(QStringLiteral("SuppressCtrlF12.flg")))
        window->SetVBHotKey2WindowsKey();

    // 22. Street-level searches.
    const QString street = GetKeyValue(HKEY_LOCAL_MACHINE, kAdrelloKey, QStringLiteral("Throughfare"), QStringLiteral("0"));
    window->mnuThorughfareLicense->setChecked(street.trimmed() != u"0" && !street.trimmed().isEmpty() &&
                                              street.trimmed().compare(u"False", Qt::CaseInsensitive) != 0);
    if (window->mnuThorughfareLicense->isChecked() || UseLocalDataFlg)
        window->Command9->hide();

    // 23.
    if (HotKey->KeyMain.trimmed() == u"83")
        KillMobilityCentre();
    return true;
}

void ReleaseProgramObjects(bool terminate)
{
    ProgramObjects &objects = Objects();
    if (terminate && objects.window)
        objects.window->Form_Terminate();
    else
        CloseMailslot(MailSlotHandle);
    Service.MainWindow = nullptr;
    Service.Definitions = nullptr;
    Service.Wording = nullptr;
    ServiceLookup = nullptr;
    WindowInspection = nullptr;
    AddressDelivery = nullptr;
    CrmDelivery = nullptr;
    LocalLookupObject = nullptr;
    HotKey = nullptr;
    MainWindow = nullptr;
    objects = ProgramObjects{};
    Identity = nullptr;
    ProgramIdentity = nullptr;
    InterfaceDefs = nullptr;
    Transport = nullptr;
    TalkToServer = nullptr;
}

bool CheckDirectoryRights()
{
    QString step;
    const QString test = JoinPath(DataPath, QStringLiteral("test.txt"));
    if (FileExists(test)) {
        step = QStringLiteral("When deleteing existing file ") + test;
        QFile::remove(test);
    }
    step = QStringLiteral("When writting to file ") + test;
    bool ok = WriteTextFile(test, QStringLiteral("Hello"));
    QString error;
    if (ok) {
        step = QStringLiteral("When delete File after write ") + test;
        ok = QFile::remove(test);
    }
    if (ok) {
        const QString readme = JoinPath(DataPath, QStringLiteral("readme.txt"));
        if (!FileExists(readme))
            return true;
        step = QStringLiteral("When reading existing File ") + readme;
        ok = !ReadTextFile(readme).isEmpty();
        if (ok) {
            // Opening for writing without truncating proves the right and leaves the text as it is.
            step = QStringLiteral("When writing to existing File ") + readme;
            QFile file(readme);
            ok = file.open(QIODevice::ReadWrite);
            if (!ok)
                error = file.errorString();
        }
    }
    if (ok)
        return true;
    TellNoDirectoryRights(step, error);
    return false;
}

void ShowCannotReachServer()
{
    if (AbortFlg)
        return;
    const int answer = TopMsgBox(
        QStringLiteral("Sorry cannot lookup Postcode information!\r\n\r\n"
                       "This may due to, no internet connection or a firewall stopping comunication to "
                       "Lookup server.\r\n"
                       "If your Internet Web browser works OK then a firewall is probably stopping "
                       "communication.\r\n\r\n"
                       "Do you want to view trouble shooting firewall web page?\r\n"),
        vbYesNo + vbQuestion, ProgramTitle());
    if (answer != vbYes)
        return;
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    if (ServiceLookup)
        ServiceLookup->GotoStaticPage(QStringLiteral("Firewall"), true);
}

bool CheckFileExistsOrEnd(const QString &path)
{
    if (FileExists(path))
        return true;
    TopMsgBox(QStringLiteral("File ") + path + QStringLiteral(" is missing!   Please put file in place..."),
              vbOKOnly, QApplication::applicationName());
    return false;
}

void ShowSplashFirst(const QString &caption, const QString &text, bool selfClosing)
{
    CloseSplashFirst();
    auto *strip = new FrmSpalshFirst;
    SplashFirstWindow() = strip;
    strip->setWindowTitle(caption);
    strip->Label1->setText(text);
    strip->show();
    strip->repaint();
    if (selfClosing)
        strip->Timer1->start();
    QApplication::processEvents();
}

void ShowSplashFirstMessage(const QString &text)
{
    ShowSplashFirst(ProgramTitle(), text, false);
}

void CloseSplashFirst()
{
    if (FrmSpalshFirst *strip = SplashFirstWindow())
        strip->close();
    SplashFirstWindow() = nullptr;
}

bool SplashFirstShown()
{
    return SplashFirstWindow() && SplashFirstWindow()->isVisible();
}

void SaveInstalledPath(const QString &folder)
{
    SaveSetting(SettingsApplication, QStringLiteral("Installed"), QStringLiteral("PATH"), folder);
}

void KillMobilityCentre()
{
    // There is no Mobility Center here: the policy value is not written.
    TraceStep() = QStringLiteral("KillMobilityCentre");
}

} // namespace korval::lookupwindow
