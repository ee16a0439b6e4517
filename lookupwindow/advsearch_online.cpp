// The main program's online source of the advanced search.
#include "lookupwindow/advsearch_online.h"

#include "common/text.h"
#include "common/topbox.h"
#include "advsearch/advsearch_driver.h"
#include "lookupwindow/lookuproads.h"
#include "service/query.h"

namespace korval::lookupwindow {

namespace {

const QString kBoxTitle = QStringLiteral("Tavoly Postcode Lookup");

// A record count as the service writes it: plain decimal digits, "" for none.
bool ReadRecordCount(const QString &text, int32_t &count)
{
    if (text.isEmpty()) {
        count = 0;
        return true;
    }
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    bool ok = false;
    count = text.toInt(&ok);
    return ok;
}

} // namespace

TavolyPostCode::TavolyPostCode(ServiceRoad &service, SelectAddressFn selectAddress)
    : service_(service), selectAddress_(std::move(selectAddress))
{
}

void TavolyPostCode::Init()
{
    // Nothing to copy: ServerURL reads the service client's base URL at each request.
}

QString TavolyPostCode::ServerURL() const
{
    return service_.AdminServerURL();
}

QString TavolyPostCode::SearchUrl(const QString &serverUrl, int coid, const QString &password,
                                  const QString &company, const QString &house, const QString &street,
                                  const QString &town, const QString &county,
                                  const QString &postcodearea, const QString &userName)
{
    service::ServiceQuery q(serverUrl + QStringLiteral("/xmlservice/SearchForAddressAdv.aspx"));
    q.Add(QStringLiteral("?coid="), coid).Add(QStringLiteral("&ps="), password);
    const std::pair<QString, const QString *> criteria[] = {
        {QStringLiteral("&company="), &company}, {QStringLiteral("&house="), &house},
        {QStringLiteral("&street="), &street},   {QStringLiteral("&town="), &town},
        {QStringLiteral("&county="), &county},   {QStringLiteral("&postcodearea="), &postcodearea},
    };
    for (const auto &[lead, value] : criteria)
        if (!value->isEmpty())
            q.Add(lead, *value);
    q.Add(QStringLiteral("&username="), userName);
    return q.Url();
}

bool TavolyPostCode::GetFullAddressToListAdv(const QString &company, const QString &house,
                                             const QString &street, const QString &town,
                                             const QString &county, const QString &postcodearea)
{
    errorMessage_.clear();
    confirm_ = false;
    const QString url = SearchUrl(ServerURL(), service_.COID(), service_.CO_Password(), company, house,
                                  street, town, county, postcodearea, service_.WindowsUserName());
    const QString reply = GetDataFromHTTPRequest(url);
    ReadXMLToRecords(reply);

    int32_t count = 0;
    if (!ReadRecordCount(korval::GetBetweenTags(QStringLiteral("<recordcount>"), reply,
                                                QStringLiteral("</recordcount>")).trimmed(),
                         count)) {
        // Nothing of this reply is handed to the result tree.
        recordCount_ = 0;
        addressLinesXml_.clear();
        TopMsgBox(QStringLiteral("Error:GetFullAddressToList:13 Type mismatch"), vbCritical, kBoxTitle);
        return false;
    }
    recordCount_ = count;
    addressLinesXml_ = korval::GetBetweenTags(QStringLiteral("<records>"), reply, QStringLiteral("</records>"));
    return confirm_;
}

void TavolyPostCode::ReadXMLToRecords(const QString &XML)
{
    if (!XML.contains(QStringLiteral("<confirm>"))) {
        errorMessage_ = XML;
        return;
    }
    auto tag = [&XML](const char *name) {
        const QString n = QString::fromLatin1(name);
        return korval::GetBetweenTags(u'<' + n + u'>', XML, QStringLiteral("</") + n + u'>');
    };
    confirm_ = UpperInvariant(tag("confirm")) == u"YES";
    popMessage_ = tag("pop_message");
    lookupListVersion_ = tag("lookuplistversion");
    errorMessage_ = tag("errormessage");
}

QString TavolyPostCode::GetFullAddressLineForSelectionAdv(QString &id, QString &LineType)
{
    LineType.clear();
    const qsizetype close = addressLinesXml_.indexOf(u'>');
    if (close < 0)
        return QString();
    LineType = close > 0 ? addressLinesXml_.mid(close - 1, 1) : QString();
    if (LineType == u"h") {
        id.clear();
        return korval::GetBetweenTags(QStringLiteral("<h>"), addressLinesXml_, QStringLiteral("</h>"), true);
    }
    if (LineType == u"l") {
        const QString line =
            korval::GetBetweenTags(QStringLiteral("<l>"), addressLinesXml_, QStringLiteral("</l>"), true).trimmed();
        id = korval::GetBetweenTags(QStringLiteral("<id>"), addressLinesXml_, QStringLiteral("</id>"), true);
        return line.isEmpty() ? QString() : u' ' + line;
    }
    return QString();
}

bool TavolyPostCode::GetFullAddressRecordByAddressID(const QString &Key)
{
    if (selectAddress_)
        selectAddress_(1, Key);
    return true;
}

QString TavolyPostCode::GetDataFromHTTPRequest(const QString &URL)
{
    QString reply;
    service_.RequestInformationFromServer(URL, reply, true);
    return reply;
}

QString TavolyPostCode::GetBetweenTags(const QString &AttributeName, QString &html, const QString &ToEndChr,
                                       bool ConsumeHTMLBefore, const QString &DefaultValue)
{
    return korval::GetBetweenTags(AttributeName, html, ToEndChr, ConsumeHTMLBefore, DefaultValue);
}

void AdvSearchListCheck::CheckForAddressUpdates(const QString &LookupListVersion)
{
    search_.CheckForAddressUpdates(LookupListVersion, button_);
}

} // namespace korval::lookupwindow
