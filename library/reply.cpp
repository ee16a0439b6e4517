// Reading a reply into the result properties, and the library's tag extractor.
#include "library/reply.h"

#include "common/text.h"
#include "library/tavolypostcode.h"

#include <vector>

namespace korval::library {

QString LeftOfNthSeparator(const QString &text, const QString &separator, int n)
{
    if (separator.size() != 1 || n < 1)
        return text;
    const QChar sep = separator.at(0);
    int seen = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == sep && ++seen == n)
            return text.left(i);
    }
    return text;
}

QString GetAfterLast(const QString &text, QChar character)
{
    const qsizetype at = text.lastIndexOf(character);
    return at < 0 ? text : text.mid(at + 1);
}

QString TrimBlanks(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && text.at(e - 1) == QLatin1Char(' '))
        --e;
    return text.mid(b, e - b);
}

QString TagLine(const char *name, const QString &value)
{
    const QLatin1StringView n(name);
    return QLatin1Char('<') + n + QLatin1Char('>') + value + QStringLiteral("</") + n + QStringLiteral(">\r\n");
}

int CountOccurrences(const QString &text, const QString &what)
{
    if (what.isEmpty())
        return 0;
    int count = 0;
    for (qsizetype at = text.indexOf(what); at >= 0; at = text.indexOf(what, at + 1))
        ++count;
    return count;
}

QString TavolyPostCode::GetBetweenTags(const QString &AttributeName, QString &html, const QString &ToEndChr,
                                       int16_t ConsumeHTMLBefore, const QString &DefaultValue) const
{
    if (html.isEmpty())
        return DefaultValue;
    return korval::GetBetweenTags(AttributeName, html, ToEndChr, ConsumeHTMLBefore != 0, DefaultValue);
}

namespace {

// The start tags of a reply, read in one pass: for each tag name the position after its first
// start tag. A value is the text from there to the next end tag of its name (or to the end).
class ReplyTags {
public:
    explicit ReplyTags(const QString &reply) : m_reply(reply)
    {
        for (qsizetype lt = reply.indexOf(QLatin1Char('<')); lt >= 0; lt = reply.indexOf(QLatin1Char('<'), lt + 1)) {
            const qsizetype gt = reply.indexOf(QLatin1Char('>'), lt + 1);
            if (gt < 0)
                break;
            const QStringView name = QStringView(reply).mid(lt + 1, gt - lt - 1);
            if (name.isEmpty() || name.size() > 40 || name.front() == QLatin1Char('/'))
                continue;
            bool seen = false;
            for (const auto &[n, at] : m_first)
                if (n == name) {
                    seen = true;
                    break;
                }
            if (!seen)
                m_first.push_back({name, gt + 1});
        }
    }

    QString operator()(const char *name) const
    {
        const QLatin1StringView wanted(name);
        for (const auto &[n, at] : m_first) {
            if (n != wanted)
                continue;
            const QString end = QStringLiteral("</") + wanted + QLatin1Char('>');
            const qsizetype stop = m_reply.indexOf(end, at);
            return stop < 0 ? m_reply.mid(at) : m_reply.mid(at, stop - at);
        }
        return QString();
    }

private:
    const QString &m_reply;
    std::vector<std::pair<QStringView, qsizetype>> m_first;
};

} // namespace

void TavolyPostCode::ParseReplyXml(const QString &reply, bool postcodeRequired)
{
    const ReplyTags Tag(reply);
    // An address part as it is delivered: a control character in it would press a key.
    const auto Field = [&Tag](const char *name) { return TrimBlanks(BlankControlChars(Tag(name))); };
    if (!reply.contains(QLatin1String("<confirm>"))) {
        General_errormessage = IsLocal() ? Tag("errormessage") : reply;
        return;
    }
    General_confirm = UpperInvariant(Tag("confirm")) == QLatin1String("YES");
    General_Pop_Message = Tag("pop_message");
    General_LookupListVersion = Tag("lookuplistversion");
    General_accountadminpage = Tag("accountadminpage");
    General_errormessage = Tag("errormessage");
    Address_Id = Tag("id");
    Address_Organisation = Field("organisation");
    Address_Line1 = Field("line1");
    Address_Line2 = Field("line2");
    Address_Line3 = Field("line3");
    if (Address_Line1.isEmpty()) {
        Address_Line1 = Address_Line2;
        Address_Line2 = Address_Line3;
        Address_Line3.clear();
    }
    if (Address_Line2.isEmpty()) {
        Address_Line2 = Address_Line3;
        Address_Line3.clear();
    }
    Address_Town = Field("town");
    Address_County = Field("county");
    Address_Postcode = Field("postcode");
    Address_Country = Field("country");
    Address_Deliverypointsuffix = Tag("deliverypointsuffix");
    Address_NoHouseHolds = Tag("nohouseholds");
    Address_Smallorg = Tag("smallorg");
    Address_PoBox = Tag("pobox");
    Address_Rawpostcode = Tag("rawpostcode");
    Address_Mailsort = Tag("pz_mailsort");
    if (postcodeRequired && Address_Postcode.isEmpty())
        General_confirm = false;
    Address_Unique = Tag("unique");
    Address_UDPRN = Tag("udprn");
    Address_Spare = Tag("spare");
    PostZon_IntroductionDate = Tag("pz_introductiondate");
    PostZon_Gridrefeast = Tag("pz_gridrefeast");
    PostZon_Gridrefnorth = Tag("pz_gridrefnorth");
    PostZon_County = Tag("pz_county");
    PostZon_District = Tag("pz_district");
    PostZon_Ward = Tag("pz_ward");
    PostZon_Usertype = Tag("pz_usertype");
    PostZon_Gridstatus = Tag("pz_gridstatus");
    PostZon_Country = Tag("pz_country");
    PostZon_Wardstatus = Tag("pz_wardstatus");
    PostZon_NHS_code = Tag("pz_nhs_code");
    PostZon_NHS_region = Tag("pz_nhs_region");
    PostZon_Latitude_wgs84 = Tag("pz_latitude_wgs84");
    PostZon_Longitude_wgs84 = Tag("pz_longitude_wgs84");
    PostZon_OSreference = Tag("pz_osreference");
    PostZon_DistanceToHomePostcode = Tag("pz_geodistancetohomepostcode");
    if (Address_Postcode.isEmpty())
        Address_Postcode = Tag("pz_postcode");
    if (PostZon_DistanceToHomePostcode.isEmpty())
        PostZon_DistanceToHomePostcode = QStringLiteral("0");
}

} // namespace korval::library
