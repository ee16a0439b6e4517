// Street and PostZon lookups, and the key form of a postcode.
#include "common/files.h"
#include "common/text.h"
#include "library/demodata.h"
#include "library/distance.h"
#include "library/localdata.h"
#include "library/reply.h"
#include "library/tavolypostcode.h"

#include <cmath>

namespace korval::library {

namespace {

const char *const PostZonColumns =
    "PZ_IntroductionDate, PZ_GridRefEast, PZ_GridRefNorth, PZ_County, PZ_District, PZ_Ward, PZ_UserType,"
    " PZ_GridStatus, PZ_Country, PZ_WardStatus, PZ_NHS_Code, PZ_NHS_Region, PZ_Lat, PZ_Long, PZ_OSRef, PZ_Postcode";

} // namespace

QString TavolyPostCode::FormatPostCode(const QString &Postcode)
{
    if (Postcode.isEmpty())
        return QString();
    QString p = Postcode;
    p.replace(QLatin1String("  "), QLatin1String(" "));
    static const struct { char16_t shifted; char16_t digit; } shifts[] = {
        {u'!', u'1'}, {u'"', u'2'}, {u'\u00A3', u'3'}, {u'$', u'4'}, {u'%', u'5'},
        {u'^', u'6'}, {u'&', u'7'}, {u'(', u'9'}, {u')', u'0'}};
    for (const auto &s : shifts)
        p.replace(QChar(s.shifted), QChar(s.digit));
    if (p.size() == 8)
        return p.left(4) + p.right(3);
    if (p.size() == 6)
        return p.left(3) + QLatin1Char(' ') + p.right(3);
    return p;
}

bool TavolyPostCode::GetThoroughfareAddressRecord(QString &Postcode)
{
    BeginLookup();
    if (!CheckDataFile(true, ThoroughfareDataFile))
        return false;
    if (Postcode.size() < 4 || Postcode.size() > 8) {
        General_errormessage = QStringLiteral("Please specify Postcode");
        return false;
    }
    QString reply;
    if (!IsLocal()) {
        reply = GetDataFromHTTPRequest(ServicePageURL(QStringLiteral("SearchForThoroughfareAddress.aspx"),
                                                      UrlKey("postcode", Postcode), UserNameKey()));
    } else if (IsDemonstrationPostcode(Postcode)) {
        reply = DemoStreetReply();
    } else {
        DataFile file(JoinPath(m_dataPath, ThoroughfareDataFile));
        Query query(file, "SELECT FT_Address FROM PAF_StreetAddress WHERE FT_Postcode = ?1");
        query.Bind(1, FormatPostCode(Postcode));
        if (query.Next()) {
            QString text = UnscrambleText(query.Text(0)) + QLatin1Char('|');
            reply = QStringLiteral("<confirm>Yes</confirm>\r\n<organisation></organisation>\r\n");
            static const char *const tags[] = {"line1", "line2", "line3", "town", "county", "postcode",
                                               "country", nullptr, "pz_mailsort"};
            for (const char *tag : tags) {
                const QString field = GetField(text, true, QStringLiteral("|"));
                if (tag)
                    reply += TagLine(tag, field);
            }
        } else if (query.Failed()) {
            General_errormessage = file.FailureText();
            return false;
        }
        reply += TagLine("errormessage", General_errormessage);
    }
    ParseReplyXml(reply, true);
    return General_confirm;
}

bool TavolyPostCode::LookupPostZonLatLong(double &latitude, double &longitude, const QString &postcode, QString *failure)
{
    DataFile file(JoinPath(m_dataPath, PostZonDataFile));
    Query query(file, "SELECT PZ_Lat, PZ_Long FROM PAF_PostZon WHERE PZ_Postcode = ?1");
    query.Bind(1, UpperInvariant(FormatPostCode(postcode)));
    if (!query.Next()) {
        if (query.Failed() && failure)
            *failure = file.FailureText();
        return false;
    }
    if (query.IsNull(0) || query.IsNull(1))
        return false;  // a postcode without a position
    latitude = query.Number(0);
    longitude = query.Number(1);
    return true;
}

QString TavolyPostCode::GetPostZonAddressLongLat(double TargetLongitude, double TargetLatitude,
                                                 const QString &RawHomePostCode, QString *failure)
{
    Q_UNUSED(RawHomePostCode);
    if (m_dataPath.isEmpty()) {
        if (failure)
            *failure = QStringLiteral("No data folder has been set");
        return QString();
    }
    DataFile file(JoinPath(m_dataPath, PostZonDataFile));
    Query query(file, "SELECT PZ_Postcode, PZ_Lat, PZ_Long FROM PAF_PostZon"
                      " WHERE PZ_Lat > ?1 AND PZ_Lat < ?2 AND PZ_Long > ?3 AND PZ_Long < ?4");
    query.Bind(1, TargetLatitude - 0.091);
    query.Bind(2, TargetLatitude + 0.091);
    query.Bind(3, TargetLongitude - 0.091);
    query.Bind(4, TargetLongitude + 0.091);
    double best = 1000.0;
    QString result;
    while (query.Next()) {
        const double km = GetDistance(TargetLatitude, TargetLongitude, query.Number(1), query.Number(2));
        if (km < best) {
            best = km;
            result = query.Text(0);
        }
    }
    if (query.Failed()) {
        if (failure)
            *failure = file.FailureText();
        return QString();
    }
    return result;
}

bool TavolyPostCode::GetPostZonAddressRecord(QString &Postcode)
{
    BeginLookup();
    if (!CheckDataFile(true, PostZonDataFile))
        return false;
    if (Postcode.size() < 5) {
        General_errormessage = QStringLiteral("Please specify Postcode");
        return false;
    }
    QString reply;
    if (!IsLocal()) {
        QString after = UserNameKey();
        if (!m_homePostCode.isEmpty())
            after += UrlKey("homepostcode", m_homePostCode);
        reply = GetDataFromHTTPRequest(ServicePageURL(QStringLiteral("SearchForPostZonData.aspx"),
                                                      UrlKey("postcode", Postcode), after));
    } else {
        const QString select = QStringLiteral("SELECT ") + QString::fromLatin1(PostZonColumns) + QStringLiteral(" FROM PAF_PostZon WHERE ");
        QString condition, value;
        if (Postcode.size() < 9) {
            condition = QStringLiteral("PZ_Postcode = ?1");
            value = UpperInvariant(FormatPostCode(Postcode));
        } else if (!Postcode.contains(QLatin1Char('|'))) {
            condition = QStringLiteral("PZ_OSRef = ?1");
            value = Postcode;
        } else {
            const QString text = Postcode + QLatin1Char('|');
            bool okLong = false, okLat = false;
            const double longitude = text.section(QLatin1Char('|'), 0, 0).toDouble(&okLong);
            const double latitude = text.section(QLatin1Char('|'), 1, 1).toDouble(&okLat);
            if (!okLong || !okLat)
                return false;
            QString failure;
            const QString nearest = GetPostZonAddressLongLat(longitude, latitude, m_homePostCode, &failure);
            if (!failure.isEmpty()) {
                General_errormessage = failure;
                return false;
            }
            Postcode = nearest;
            if (nearest.isEmpty())
                return false;
            condition = QStringLiteral("PZ_Postcode = ?1");
            value = nearest;
        }
        DataFile file(JoinPath(m_dataPath, PostZonDataFile));
        const QByteArray sql = (select + condition).toUtf8();
        Query query(file, sql.constData());
        query.Bind(1, value);
        if (query.Next()) {
            static const char *const tags[] = {"pz_introductiondate", "pz_gridrefeast", "pz_gridrefnorth", "pz_county",
                                               "pz_district", "pz_ward", "pz_usertype", "pz_gridstatus", "pz_country",
                                               "pz_wardstatus", "pz_nhs_code", "pz_nhs_region", "pz_latitude_wgs84",
                                               "pz_longitude_wgs84", "pz_osreference", "pz_postcode"};
            reply = QStringLiteral("<confirm>Yes</confirm>\r\n");
            int column = 0;
            for (const char *tag : tags)
                reply += TagLine(tag, query.ValueText(column++));
            reply += TagLine("errormessage", General_errormessage);
            if (!m_homePostCode.isEmpty() && !query.IsNull(12) && !query.IsNull(13)) {
                // A home postcode that is not in the file, or either postcode without a
                // position, gives no distance (not one from 0N 0E).
                double homeLat = 0, homeLong = 0;
                if (LookupPostZonLatLong(homeLat, homeLong, m_homePostCode)) {
                    const double km = GetDistance(query.Number(12), query.Number(13), homeLat, homeLong);
                    reply += TagLine("pz_geodistancetohomepostcode", NumberText(std::nearbyint(km)));
                }
            }
        } else if (query.Failed()) {
            General_errormessage = file.FailureText();
            return false;
        }
    }
    ParseReplyXml(reply, false);
    return General_confirm;
}

} // namespace korval::library
