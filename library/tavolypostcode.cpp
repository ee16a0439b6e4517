// The class as a whole: setters, the data-file check, the request addresses and the debug
// display of the web road.
#include "library/tavolypostcode.h"

#include "common/files.h"
#include "common/system.h"
#include "common/text.h"
#include "common/topbox.h"
#include "korval_version.h"
#include "library/distance.h"
#include "library/webroad.h"

namespace korval::library {

QString UrlEncode(const QString &value)
{
    return QString::fromLatin1(value.toUtf8().toPercentEncoding());
}

QString UrlKey(const char *name, const QString &value)
{
    return QLatin1Char('&') + QLatin1StringView(name) + QLatin1Char('=') + UrlEncode(value);
}

namespace {

// A web address of the settings, or the default; base addresses lose a trailing "/".
QString AddressSetting(const char *name, const QString &defaultValue, bool base)
{
    QString value = GetKeyValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Adrello"), QLatin1String(name)).trimmed();
    while (base && value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return IsHttpAddress(value) ? value : defaultValue;
}

} // namespace

QString DefaultServiceURL()
{
    return AddressSetting("LibraryServerURL", QStringLiteral("https://lookup.tavolypostcode.example"), true);
}

QString AccountLoginPage()
{
    return AddressSetting("LibraryAccountLoginPage",
                          QStringLiteral("https://lookup.tavolypostcode.example/WebAccountLogin.aspx"), false);
}

QString HelpSiteURL()
{
    return AddressSetting("HelpSiteURL", QStringLiteral("http://help.tavolypostcode.example"), true);
}

void TavolyPostCode::LMSetDataPath(const QString &DataPath)
{
    m_dataPath = DataPath;
    ProgramFolder() = DataPath;
}

void TavolyPostCode::SetDataKey(const QString &DataKey)
{
    m_dataKey = UpperInvariant(RemoveControlChars(DataKey));
}

QString TavolyPostCode::GetVersion() const
{
    return QStringLiteral("%1.%2.%3").arg(KORVAL_VERSION_MAJOR).arg(KORVAL_VERSION_MINOR).arg(KORVAL_VERSION_REVISION);
}

void TavolyPostCode::SetHomePostCode(const QString &HomePostCode)
{
    m_homePostCode = HomePostCode;
}

void TavolyPostCode::SetResellerID(int32_t ResellerID)
{
    m_resellerId = ResellerID;
}

void TavolyPostCode::SetServiceURL(const QString &URL)
{
    ServerURL = URL;
}

bool TavolyPostCode::CheckDataFile(bool DisplayErrors, const QString &FileName)
{
    if (m_dataPath.isEmpty())
        return true;
    const QString path = JoinPath(m_dataPath, FileName);
    if (!FileExists(path)) {
        const QString message = QStringLiteral("Data file does not exist ") + path;
        if (DisplayErrors)
            TopMsgBox(message, vbCritical, LibraryBoxTitle);
        General_errormessage = message;
        return false;
    }
    // The data-access components of the original platform have no counterpart: SQLite is
    // part of the library, so there is nothing further to check.
    return true;
}

void TavolyPostCode::BeginLookup()
{
    if (ServerURL.isEmpty())
        ServerURL = DefaultServiceURL();
    General_errormessage.clear();
    General_confirm = false;
}

QString TavolyPostCode::UserNameKey() const
{
    if (m_dataKey.isEmpty() || UpperInvariant(m_dataKey.left(1)) != QLatin1String("I"))
        return QString();
    return QStringLiteral("&username=") + UrlEncode(GetComputerName());
}

QString TavolyPostCode::ServicePageURL(const QString &page, const QString &keysBefore, const QString &keysAfter)
{
    return ServerURL + QStringLiteral("/xmlservice/") + page + QStringLiteral("?datakey=") + UrlEncode(m_dataKey)
         + keysBefore + QStringLiteral("&COM=1") + keysAfter;
}

QString TavolyPostCode::GetComputerName()
{
    return GetComputerNameString().left(255);
}

double TavolyPostCode::GetDistance(double Latitude1, double Longtitude1, double Latitude2, double Longtitude2)
{
    return zDistance::distance(Latitude1, Longtitude1, Latitude2, Longtitude2, QStringLiteral("K"));
}

void TavolyPostCode::ShowHTTPDebugInfo(const QString &text) const
{
    if (ShowHTTPcallsInDetailFlg == 0)
        return;
    const QString shown = MaskDataKey(text);
    PutOnClipboard(shown);
    TopMsgBox(shown, vbInformation, QStringLiteral("Detailed Debug Info (Also on clipboard!)"));
}

QString TavolyPostCode::GetDataFromHTTPRequest(const QString &URL)
{
    const std::shared_ptr<frmInternetAccessForm> form = InternetAccessForm();
    if (form->Busy || TransferRunning())
        return QString();
    ShowHTTPDebugInfo(QStringLiteral("Calling:\r\n") + URL);
    // The proxy file lives in the data folder (the install folder of the system when the
    // instance has none).
    QString proxyFolder = m_dataPath;
    if (proxyFolder.isEmpty())
        proxyFolder = GetKeyValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Adrello"), QStringLiteral("PATH"));
    QString reply = form->GetURL(URL, proxyFolder);
    if (reply == QLatin1String("TimeOut"))
        reply = QStringLiteral("Sorry your internet connection timed out.   Is the internet working? or a firewall blocking service?");
    ShowHTTPDebugInfo(QStringLiteral("Reply:\r\n") + reply);
    UnloadInternetAccessForm();
    return reply;
}

} // namespace korval::library
