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

#include <QAction>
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

} // namespace

QString RunningVersion()
{
    return QStringLiteral(KORVAL_VERSION_STRING);
}

bool Main(const QString &commandLine)
{
    // 1. The program-wide objects.
    static ProgramIdentityClass wording;
    ProgramIdentity = &wording;
    ProgramIdentity->GenericProgramName = QStringLiteral("Desktop Postcode Lookup");
    ProgramTitle() = QStringLiteral("Desktop Tavoly Postcode Lookup");

    // 2. The install folder and the switch files.
    DataPath = GetKeyValue(HKEY_LOCAL_MACHINE, kAdrelloKey, QStringLiteral("PATH"));
    ProgramFolder() = DataPath;
    DevMachineFlg = Present(QStringLiteral("ThisIsAdevMachine.flg"));
    DebugLogFlg = Present(QStringLiteral("debugLog.flg"));
    ThoroughfareDataFlg = false;
    FullDataFlg = false;
    UseLocalDataFlg = false;
    if (Present(QStringLiteral("PAF_THOURGHFARE.dat")))
        ThoroughfareDataFlg = UseLocalDataFlg = true;
    if (Present(QStringLiteral("PAF_FULL.dat")))
        FullDataFlg = UseLocalDataFlg = true;

    static frmMain *window = new frmMain;
    MainWindow = window;

    // 3. Mode.
    if (!UseLocalDataFlg) {
        if (!Present(QStringLiteral("License.xml")))
            ShowSplashFirstMessage(QStringLiteral("Finishing installation...Please wait..."));
    } else {
        if (!CheckFileExistsOrEnd(JoinPath(DataPath, QStringLiteral("Definitions.xml"))) ||
            !CheckFileExistsOrEnd(JoinPath(DataPath, QStringLiteral("Manager.exe"))))
            return false;
    }

    // 5.
    StopWatchFlg = Present(QStringLiteral("StopwatchON.flg"));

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
    TraceStep() = QStringLiteral("main (Initialising) : 2 Load Identity ") + JoinPath(DataPath, QStringLiteral("License.xml"));

    // 11, 12. The wording.
    int domain = 1;
    if (!UseLocalDataFlg) {
        TraceStep() = QStringLiteral("main (Initialising) : 10 Load Program Identity ") +
                      JoinPath(DataPath, ProgramIdentityFileName);
        ProgramTitle() = ProgramIdentity->load(QString(), domain, false);
    } else {
        ProgramIdentity->load(QStringLiteral("UK"), domain, false);
        window->Label15->show();
    }

    // 13.
    CloseSplashFirst();
    if (!CheckDirectoryRights())
        return false;

    // 14.
    TraceStep() = QStringLiteral("main (Initialising) : 11 Load Identity ") + JoinPath(DataPath, QStringLiteral("License.xml"));
    CloseSplashFirst();

    // 15.
    TraceStep() = QStringLiteral("main (Initialising) : 30 Writeing installed PATH to registry for other software to use");
    if (commandLine.isEmpty() || commandLine == u"NOSPLASH")
        SaveInstalledPath(DataPath);

    // 16.
    if (!UseLocalDataFlg)
        window->MnuLocal->setVisible(false);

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

    // 20. The first tip.
    if (!UseLocalDataFlg && !Present(QStringLiteral("ShownSplash.flg"))) {
        const QString word = domain == 1 || domain == 3 ? QStringLiteral("Postcode") : QStringLiteral("Zip code");
        TopMsgBox(QStringLiteral("Tip : Use ") + word +
                      QStringLiteral(" 'ZZ99' to return test data, for testing and demonstration purposes!"),
                  vbInformation, ProgramTitle());
        WriteTextFile(JoinPath(DataPath, QStringLiteral("ShownSplash.flg")), QStringLiteral("Initial tip shown"));
    }

    // 22. Street-level searches.
    const QString street = GetKeyValue(HKEY_LOCAL_MACHINE, kAdrelloKey, QStringLiteral("Throughfare"), QStringLiteral("0"));
    window->mnuThorughfareLicense->setChecked(street.trimmed() != u"0" && !street.trimmed().isEmpty() &&
                                              street.trimmed().compare(u"False", Qt::CaseInsensitive) != 0);
    if (window->mnuThorughfareLicense->isChecked() || UseLocalDataFlg)
        window->Command9->hide();
    return true;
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

QString GetMDACVersion()
{
    return GetKeyValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\DataAccess"),
                       QStringLiteral("Version"), QStringLiteral("Not LOADED"));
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
