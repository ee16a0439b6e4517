// Turns a laid-down installation of the main program into a service installation: the address
// data files go, the service's base URLs are machine registry settings, an opened account
// (1234, "secret") is in the account file and the internet-access notice has been passed for
// this version. Only for test programs that link the main program's areas.
#pragma once

#include "common/filenames.h"
#include "common/files.h"
#include "common/system.h"
#include "lookupwindow/startup.h"
#include "service/identity.h"
#include "service/servicecontext.h"

#include <QDir>
#include <QFile>

namespace korval::testing {

// A value of the machine registry's SOFTWARE\Adrello.
inline bool SetMachineValue(const QString &name, QString value)
{
    return SetKeyValue(HKEY_LOCAL_MACHINE, service::setting::Key, name, value, false);
}

// An empty testBaseUrl: the test service is the service itself.
inline bool MakeServiceInstallation(const QString &install, const QString &baseUrl,
                                    const QString &testBaseUrl = QString())
{
    for (const char *name : {"PAF_FULL.dat", "PAF_THOURGHFARE.dat", "PAF_POSTZON.dat"}) {
        if (!QFile::remove(QDir(install).filePath(QString::fromLatin1(name))))
            return false;
    }
    const QString test = testBaseUrl.isEmpty() ? baseUrl : testBaseUrl;
    if (!SetMachineValue(service::setting::AdminServerURL, baseUrl)
        || !SetMachineValue(service::setting::AdminServerURLSecure, baseUrl)
        || !SetMachineValue(service::setting::TestServerURL, test)
        || !SetMachineValue(service::setting::TestServerURLSecure, test))
        return false;
    service::AccountRecord account;
    account.COID = 1234;
    account.CO_Password = QStringLiteral("secret");
    account.CO_COUNTRY = QStringLiteral("UK");
    account.CO_Domain_ID = 1;
    account.CO_e_mail_address = QStringLiteral("office@example.org");
    bool ok = false;
    const QString license = service::LicenseText(account, &ok);
    return ok && WriteTextFile(QDir(install).filePath(LicenseFileName), license)
           && SaveSetting(SettingsApplication, QStringLiteral("Installed"), QStringLiteral("Ver"),
                          lookupwindow::RunningVersion());
}

} // namespace korval::testing
