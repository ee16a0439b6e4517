#include "service/servicecontext.h"

#include "common/system.h"
#include "service/query.h"

namespace korval::service {

ServiceSettings DefaultServiceSettings()
{
    ServiceSettings s;
    s.AdminServerURL = QStringLiteral("https://lookup.tavolypostcode.example");
    s.AdminServerURLSecure = QStringLiteral("https://lookup.tavolypostcode.example");
    s.TestServerURL = QStringLiteral("https://lookup-test.tavolypostcode.example");
    s.TestServerURLSecure = QStringLiteral("https://lookup-test.tavolypostcode.example");
    s.HelpSiteURL = QStringLiteral("http://help.tavolypostcode.example");
    s.HelpSite2URL = QStringLiteral("http://support.tavolypostcode.example");
    s.RemoteSupportURL = QStringLiteral("http://remote.tavolypostcode.example");
    s.GuestAccountNumber = 101;
    s.GuestQueryPasswordFormat = QStringLiteral("yyyyMMdd");
    s.GuestRecordPasswordFormat = QStringLiteral("ddMMyy");
    return s;
}

namespace {

QString Read(const QString &name)
{
    return GetKeyValue(HKEY_LOCAL_MACHINE, setting::Key, name).trimmed();
}

void ReadBaseUrl(const QString &name, QString &target)
{
    QString value = Read(name);
    while (value.endsWith(u'/'))
        value.chop(1);
    if (IsWebAddress(value))
        target = value;
}

void ReadText(const QString &name, QString &target)
{
    const QString value = Read(name);
    if (!value.isEmpty())
        target = value;
}

} // namespace

ServiceSettings LoadServiceSettings()
{
    ServiceSettings s = DefaultServiceSettings();
    ReadBaseUrl(setting::AdminServerURL, s.AdminServerURL);
    ReadBaseUrl(setting::AdminServerURLSecure, s.AdminServerURLSecure);
    ReadBaseUrl(setting::TestServerURL, s.TestServerURL);
    ReadBaseUrl(setting::TestServerURLSecure, s.TestServerURLSecure);
    ReadBaseUrl(setting::HelpSiteURL, s.HelpSiteURL);
    ReadBaseUrl(setting::HelpSite2URL, s.HelpSite2URL);
    ReadBaseUrl(setting::RemoteSupportURL, s.RemoteSupportURL);
    bool ok = false;
    const int guest = Read(setting::GuestAccountNumber).toInt(&ok);
    if (ok && guest > 0)
        s.GuestAccountNumber = guest;
    ReadText(setting::GuestQueryPasswordFormat, s.GuestQueryPasswordFormat);
    ReadText(setting::GuestRecordPasswordFormat, s.GuestRecordPasswordFormat);
    return s;
}

MainWindowLink &ServiceContext::Window() const
{
    static MainWindowLink none;
    return MainWindow ? *MainWindow : none;
}

DefinitionStoreLink &ServiceContext::Defs() const
{
    static DefinitionStoreLink none;
    return Definitions ? *Definitions : none;
}

WordingLink &ServiceContext::Words() const
{
    static WordingLink none;
    return Wording ? *Wording : none;
}

void ServiceContext::Open(const QString &address) const
{
    if (OpenPage)
        OpenPage(address);
    else
        ShellOpen(nullptr, address);
}

} // namespace korval::service
