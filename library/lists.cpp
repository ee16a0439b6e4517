// Address lists and records: the list searches, the line iterators and the record fetches.
#include "common/files.h"
#include "common/text.h"
#include "library/demodata.h"
#include "library/localdata.h"
#include "library/reply.h"
#include "library/tavolypostcode.h"

namespace korval::library {

namespace {

// A record count as a whole number; `ok` false when it is not one.
int WholeNumber(const QString &text, bool &ok)
{
    return text.trimmed().toInt(&ok);
}

} // namespace

bool TavolyPostCode::GetFullAddressToList(QString &Postcode)
{
    BeginLookup();
    RecordCount = 0;
    m_addressListXml.clear();
    m_listCursor = 0;
    m_addressIds.fill(QString());  // no id of an earlier list can be fetched by position
    if (!CheckDataFile(true, FullDataFile))
        return false;
    if (!IsLocal()) {
        const QString reply = GetDataFromHTTPRequest(ServicePageURL(QStringLiteral("SearchForAddress.aspx"),
                                                                    UrlKey("postcode", Postcode), UserNameKey()));
        ParseReplyXml(reply, false);
        bool ok = false;
        QString text = reply;
        const int count = WholeNumber(korval::GetBetweenTags(QStringLiteral("<recordcount>"), text,
                                                             QStringLiteral("</recordcount>"), false, QStringLiteral("0")), ok);
        if (!ok)
            return false;
        RecordCount = count;
        m_addressListXml = korval::GetBetweenTags(QStringLiteral("<addressdata>"), reply, QStringLiteral("</addressdata>"));
    } else if (IsDemonstrationPostcode(Postcode)) {
        const QString reply = DemoListReply();
        ParseReplyXml(reply, false);
        m_addressListXml = reply;
    } else {
        const LocalListRequest request = ParseListRequest(Postcode);
        DataFile file(JoinPath(m_dataPath, FullDataFile));
        Query query(file, "SELECT FT_Address FROM PAF_FULLAddress WHERE FT_Postcode = ?1");
        query.Bind(1, UpperInvariant(FormatPostCode(request.postcode)));
        if (query.Next())
            RecordCount = AppendListLines(request, UnscrambleText(query.Text(0)), m_addressListXml);
        else if (query.Failed()) {
            General_errormessage = file.FailureText();
            return false;
        }
        ParseReplyXml(QStringLiteral("<confirm>Yes</confirm>\r\n"), false);
    }
    m_listCursor = 0;
    return General_confirm;
}

QString TavolyPostCode::GetFullAddressLineForSelection()
{
    const QString record = korval::GetBetweenTags(QStringLiteral("<record>"), m_addressListXml, QStringLiteral("</record>"), true);
    const QString id = korval::GetBetweenTags(QStringLiteral("<id>"), record, QStringLiteral("</id>"));
    if (m_listCursor < int(m_addressIds.size()))
        m_addressIds[size_t(m_listCursor)] = id;
    if (record.isEmpty() || m_listCursor > 100)
        return QString();
    ++m_listCursor;
    return TrimBlanks(korval::GetBetweenTags(QStringLiteral("<line>"), record, QStringLiteral("</line>")));
}

bool TavolyPostCode::GetFullAddressRecord(int32_t SelectedListIndex)
{
    // Only a line handed out since the last list search can be fetched (positions 0 to 100).
    if (SelectedListIndex < 0 || SelectedListIndex > 100 || SelectedListIndex >= m_listCursor)
        return false;
    QString id = m_addressIds[size_t(SelectedListIndex)];  // a copy: the fetch may take it apart
    return GetFullAddressRecordByAddressID(id);
}

bool TavolyPostCode::GetFullAddressRecordByAddressID(QString &AddressID)
{
    BeginLookup();
    if (!CheckDataFile(true, FullDataFile))
        return false;
    QString reply;
    if (!IsLocal()) {
        reply = GetDataFromHTTPRequest(ServicePageURL(QStringLiteral("GetAddressRecord.aspx"), UrlKey("id", AddressID), UserNameKey()));
    } else {
        const QString postcodePart = AddressID.section(QLatin1Char('_'), 0, 0);
        if (IsDemonstrationPostcode(postcodePart)) {
            GetField(AddressID, true, QStringLiteral("_"));
            const QString n = GetField(AddressID, true, QStringLiteral("_"));
            reply = DemoRecordReply(n);
        } else {
            DataFile file(JoinPath(m_dataPath, FullDataFile));
            Query query(file, "SELECT FT_Address FROM PAF_FULLAddress WHERE FT_Postcode = ?1");
            query.Bind(1, FormatPostCode(postcodePart));
            if (query.Next())
                reply = RecordReply(AddressID, UnscrambleText(query.Text(0)));
            else if (query.Failed()) {
                General_errormessage = file.FailureText();
                return false;
            }
        }
    }
    ParseReplyXml(reply, true);
    return General_confirm;
}

bool TavolyPostCode::GetFullAddressToListAdv(const QString &company, const QString &house, const QString &street,
                                             const QString &town, const QString &county, const QString &postcodearea)
{
    BeginLookup();
    m_addressListXml.clear();
    m_listCursor = 0;
    m_addressIds.fill(QString());
    QString after;
    const std::pair<const char *, const QString *> keys[] = {{"company", &company}, {"house", &house}, {"street", &street},
                                                             {"town", &town}, {"county", &county}, {"postcodearea", &postcodearea}};
    for (const auto &[name, value] : keys)
        if (!value->isEmpty())
            after += UrlKey(name, *value);
    after += UserNameKey();
    const QString reply = GetDataFromHTTPRequest(ServicePageURL(QStringLiteral("SearchForAddressAdv.aspx"), QString(), after));
    ParseReplyXml(reply, false);
    const QString countText = korval::GetBetweenTags(QStringLiteral("<recordcount>"), reply, QStringLiteral("</recordcount>"));
    bool ok = true;
    const int count = countText.trimmed().isEmpty() ? 0 : WholeNumber(countText, ok);
    if (!ok)
        return false;
    RecordCount = count;
    m_addressListXml = korval::GetBetweenTags(QStringLiteral("<records>"), reply, QStringLiteral("</records>"));
    m_listCursor = 0;
    return General_confirm;
}

QString TavolyPostCode::GetFullAddressLineForSelectionAdv(QString &id, QString &LineType)
{
    LineType.clear();
    const qsizetype gt = m_addressListXml.indexOf(QLatin1Char('>'));
    if (gt < 0)
        return QString();
    LineType = gt > 0 ? m_addressListXml.mid(gt - 1, 1) : QString();
    if (LineType == QLatin1String("h")) {
        id.clear();
        return korval::GetBetweenTags(QStringLiteral("<h>"), m_addressListXml, QStringLiteral("</h>"), true);
    }
    if (LineType == QLatin1String("l")) {
        QString line = korval::GetBetweenTags(QStringLiteral("<l>"), m_addressListXml, QStringLiteral("</l>"), true);
        id = korval::GetBetweenTags(QStringLiteral("<id>"), m_addressListXml, QStringLiteral("</id>"), true);
        line = TrimBlanks(line);
        return line.isEmpty() ? line : QLatin1Char(' ') + line;
    }
    return QString();
}

} // namespace korval::library
