// Pages and map addresses: the account pages built here, the map and directory pages whose
// addresses the service gives, and the opener of a page in the desktop's program.
#include "common/system.h"
#include "common/text.h"
#include "common/topbox.h"
#include "library/tavolypostcode.h"
#include "library/webroad.h"


namespace korval::library {

namespace {

void ShowUnableToOpen(const QString &URL)
{
    TopMsgBox(QStringLiteral("Unable to open ") + URL, vbOKOnly, QString());
}

} // namespace

QString TavolyPostCode::RequestMapUrl(const QString &postcode, const QString &zoomLevel)
{
    if (ServerURL.isEmpty())
        ServerURL = DefaultServiceURL();
    if (postcode.size() < 5 || postcode.size() > 8)
        return QString();
    const QString reply = GetDataFromHTTPRequest(ServerURL + QStringLiteral("/xmlservice/GetUrlforPrefuredMap.aspx?postcode=")
                                                 + UrlEncode(postcode) + QStringLiteral("&zoomlevel=") + UrlEncode(zoomLevel)
                                                 + QStringLiteral("&COM=1"));
    return korval::GetBetweenTags(QStringLiteral("<url>"), reply, QStringLiteral("</url>"));
}

QString TavolyPostCode::GetUrlforPrefuredMapArea(const QString &Postcode)
{
    return Postcode.isEmpty() ? QString() : RequestMapUrl(Postcode, QStringLiteral("Area"));
}

QString TavolyPostCode::GetUrlforPrefuredMapStreet(const QString &Postcode)
{
    return Postcode.isEmpty() ? QString() : RequestMapUrl(Postcode, QStringLiteral("Street"));
}

QString TavolyPostCode::GetUrlforPrefuredMapDistrict(const QString &Postcode)
{
    return Postcode.isEmpty() ? QString() : RequestMapUrl(Postcode, QStringLiteral("District"));
}

QString TavolyPostCode::GetUrlDirectoryOfService(const QString &PostcodeOrTown, const QString &KeyWords,
                                                 const QString &TypeOfService)
{
    if (PostcodeOrTown.isEmpty())
        return QString();
    return RequestMapUrl(PostcodeOrTown, TypeOfService + QLatin1Char(':') + KeyWords);
}

QString TavolyPostCode::DisplayPrefuredMapArea(const QString &Postcode)
{
    if (!Postcode.isEmpty())
        DisplayServicePage(GetUrlforPrefuredMapArea(Postcode));
    return QString();
}

QString TavolyPostCode::DisplayPrefuredMapStreet(const QString &Postcode)
{
    if (!Postcode.isEmpty())
        DisplayServicePage(GetUrlforPrefuredMapStreet(Postcode));
    return QString();
}

QString TavolyPostCode::DisplayPrefuredMapDistrict(const QString &Postcode)
{
    if (!Postcode.isEmpty())
        DisplayServicePage(GetUrlforPrefuredMapDistrict(Postcode));
    return QString();
}

QString TavolyPostCode::DisplayDirectoryOfService(const QString &PostcodeOrTown, const QString &KeyWords,
                                                  const QString &TypeOfService)
{
    if (!PostcodeOrTown.isEmpty())
        DisplayServicePage(GetUrlDirectoryOfService(PostcodeOrTown, KeyWords, TypeOfService));
    return QString();
}

void TavolyPostCode::ShowAccountAdminPage()
{
    if (General_accountadminpage.isEmpty())
        General_accountadminpage = AccountLoginPage();
    DisplayServicePage(General_accountadminpage);
}

void TavolyPostCode::OpenAccountPage(const char *query)
{
    if (ServerURL.isEmpty())
        ServerURL = DefaultServiceURL();
    DisplayServicePage(ServerURL + QStringLiteral("/A2CustomerAccount/WebAccountCreateFromReseller.aspx")
                       + QLatin1String(query) + QString::number(m_resellerId));
}

void TavolyPostCode::OpenAnAccountAndLinkToResellerForInternalUse()
{
    OpenAccountPage("?r=I&id=");
}

void TavolyPostCode::OpenAnAccountAndLinkToResellerForWebUse()
{
    OpenAccountPage("?r=W&id=");
}

void TavolyPostCode::OpenAnAccountAndLinkToResellerForWebAndInternalUse()
{
    OpenAccountPage("?r=&id=");
}

void TavolyPostCode::DisplayWebPage(const QString &URL)
{
    ShowHTTPDebugInfo(URL);
    // Web addresses open only when they are http or https (checked as the main program checks
    // them); a local document opens in its program with its folder as the working folder. A
    // program or script is never started. The opener's failure is told in the library's own
    // words, whatever the document.
    if (!OpenPageOrDocument(URL, [URL] { ShowUnableToOpen(URL); }))
        ShowUnableToOpen(URL);
}

void TavolyPostCode::DisplayServicePage(const QString &URL)
{
    if (!IsWebPageAddress(URL)) {
        ShowHTTPDebugInfo(URL);
        ShowUnableToOpen(URL);
        return;
    }
    DisplayWebPage(URL);
}

} // namespace korval::library
