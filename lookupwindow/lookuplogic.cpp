#include "lookupwindow/lookuplogic.h"

#include "common/files.h"
#include "common/text.h"
#include "korval_version.h"
#include "lookupwindow/programidentity.h"
#include "service/query.h"

#include <QUrl>

namespace korval::lookupwindow {

namespace {

const QString kDemoPostcode = QStringLiteral("ZZ99 4IU");

QString Bar()
{
    return QStringLiteral("|");
}

// A value as it may stand in the "|"-separated answer line.
QString AnswerField(const QString &value)
{
    QString field = value;
    field.replace(QLatin1Char('|'), QLatin1Char(' '));
    return field;
}

} // namespace

QStringList DemonstrationLines()
{
    QStringList lines;
    for (int i = 1; i <= 9; ++i)
        lines << QString::number(i) + QStringLiteral(" Hollin Rd Ferry Bank Dunmere Westmoor ZZ99 4IU");
    lines << QStringLiteral("Line 1 Town ZZ99 4IU")
          << QStringLiteral("Line 1 Line 2 Town ZZ99 4IU")
          << QStringLiteral("Line 1 Line 2 Line 3 Town ZZ99 4IU")
          << QStringLiteral("Line 1 Line 2 Town County ZZ99 4IU")
          << QStringLiteral("Line 1 Line 2 Line 3 Town County ZZ99 4IU")
          << QStringLiteral("Company Name Line 1 Town Postcode")
          << QStringLiteral("Company Name Line 1 Line 2 Town Postcode")
          << QStringLiteral("Company Name Line 1 Line 2 Line 3 Town Postcode")
          << QStringLiteral("Company Name Line 1 Line 2 Town County Postcode")
          << QStringLiteral("Company Name Line 1 Line 2 Line 3 Town County Postcode");
    return lines;
}

bool IsDemonstrationSearch(const QString &findText)
{
    return UpperInvariant(findText.left(4)) == u"ZZ99";
}

bool IsZipDemonstrationSearch(const QString &findText)
{
    return findText.left(5) == u"99999";
}

AddressRecord DemonstrationRecord(int position, const QString &lineText)
{
    AddressRecord r;
    if (position >= 0 && position <= 8) {
        r.Line1 = QString::number(position + 1) + QStringLiteral(" Hollin Rd");
        r.Line2 = QStringLiteral("Ferry Bank");
        r.Town = QStringLiteral("Dunmere");
        r.County = QStringLiteral("Westmoor");
        r.Postcode = kDemoPostcode;
        r.Country = QStringLiteral("UK");
        return r;
    }
    auto has = [&](const char *word) { return lineText.contains(QLatin1String(word)); };
    if (has("Company"))
        r.Company = QStringLiteral("CompanyName");
    if (has("1"))
        r.Line1 = QStringLiteral("Line 1");
    if (has("2"))
        r.Line2 = QStringLiteral("Line 2");
    if (has("3"))
        r.Line3 = QStringLiteral("Line 3");
    if (has("Town"))
        r.Town = QStringLiteral("Town");
    if (has("County"))
        r.County = QStringLiteral("County");
    r.Postcode = QStringLiteral("Postcode");
    r.Country = QStringLiteral("Country");
    return r;
}

AddressRecord ZipDemonstrationRecord(int position, const QString &countryUS)
{
    AddressRecord r;
    r.Line1 = QString::number(position + 1) + QStringLiteral(" 5th Avenue");
    r.Line2 = QStringLiteral("Ferry Bank");
    r.Town = QStringLiteral("Manhattan");
    r.County = QStringLiteral("NY");
    r.Postcode = QStringLiteral("99999-9999");
    r.Country = countryUS;
    return r;
}

AddressList ParseAddressList(const QString &addressData)
{
    AddressList list;
    QString text = addressData;
    for (;;) {
        QString rec = GetBetweenTags(QStringLiteral("<record>"), text, QStringLiteral("</record>"), true);
        if (rec.isEmpty())
            break;
        const QString id = GetBetweenTags(QStringLiteral("<id>"), rec, QStringLiteral("</id>"), true);
        // The query's reply keeps the service's "&amp;"; the user reads "&".
        const QString line = GetBetweenTags(QStringLiteral("<Line>"), std::as_const(rec), QStringLiteral("</Line>"))
                                 .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        if (line.contains(u'|')) {
            list.StreetLevel = true;
            list.StreetId = id;
            list.StreetLine = line;
            list.PendingRecord = text;
            break;
        }
        list.Lines << line.trimmed();
        list.RecordIds << id;
    }
    return list;
}

QString RecordText(const QString &reply)
{
    return GetBetweenTags(QStringLiteral("<record>"), reply, QStringLiteral("</record>"));
}

QString AttributeValue(const QString &record, const QString &name)
{
    const QString lead = name + QLatin1Char('=');
    const int at = record.indexOf(lead);
    if (at < 0)
        return QString();
    const int start = at + lead.size() + 1;  // past the opening quotation mark
    if (start > record.size())
        return QString();
    const int end = record.indexOf(QLatin1Char('"'), start);
    return end < 0 ? record.mid(start) : record.mid(start, end - start);
}

AddressRecord AddressFromRecord(const QString &record, bool zipCodePick, const QString &countryUS,
                                const QString &countryUK)
{
    auto tag = [&](const char *name) {
        const QString n = QLatin1String(name);
        return GetBetweenTags(QLatin1Char('<') + n + QLatin1Char('>'), record,
                              QStringLiteral("</") + n + QLatin1Char('>'));
    };
    AddressRecord r;
    r.Company = tag("organisation");
    r.Line1 = tag("line1");
    r.Line2 = tag("line2");
    r.Line3 = tag("line3");
    if (zipCodePick) {
        r.Town = AttributeValue(record, QStringLiteral("city"));
        r.County = AttributeValue(record, QStringLiteral("state"));
        r.Postcode = AttributeValue(record, QStringLiteral("zip4"));
    } else {
        r.Town = tag("town");
        r.County = tag("county");
        r.Postcode = tag("postcode");
    }
    r.Country = countryUS == u"YES" ? tag("country") : countryUK;
    return r;
}

QString RecordRequestUrl(const RecordRequest &request)
{
    service::ServiceQuery query(request.AdminServerURL + QStringLiteral("/AppQueryGetRecord.aspx"));
    query.AddScrambled(QStringLiteral("?co="), QString::number(request.COID))
        .AddScrambled(QStringLiteral("&ps="), request.CO_Password)
        .AddScrambled(QStringLiteral("&us="), request.UserName)
        .Add(QStringLiteral("&ap="), request.DefinitionID)
        .Add(QStringLiteral("&cu="), QStringLiteral("UK"))
        .Add(QStringLiteral("&sv="), NumberText(request.OwnVersion))
        .Add(QStringLiteral("&ho="), request.GeoHomePostcode)
        .Add(QStringLiteral("&ex="), request.GetGeoData ? QStringLiteral("PZ") : QString())
        .Add(QStringLiteral("&id="), request.AddressID);
    return query.Url();
}

StreetPanelFill FillStreetPanel(const QString &thoroughfareLine, const QString &countryUS,
                                const QString &countryUK)
{
    StreetPanelFill fill;
    QString copy = thoroughfareLine;
    QString record = thoroughfareLine + Bar();
    AddressRecord &b = fill.Boxes;
    b.Line1 = GetField(record, true, Bar());
    b.Line2 = GetField(record, true, Bar());
    b.Line3 = GetField(record, true, Bar());
    b.Town = GetField(record, true, Bar());
    b.County = GetField(record, true, Bar());
    b.Postcode = GetField(record, true, Bar());
    const QString country = GetField(record, true, Bar());
    if (countryUS != u"YES") {
        b.Country = countryUK;
        if (!country.isEmpty())
            copy.replace(country, countryUK, Qt::CaseSensitive);
    } else {
        b.Country = country;
    }
    const int firstBar = copy.indexOf(u'|');
    copy = firstBar < 0 ? QString() : copy.mid(firstBar + 1);
    copy += Bar();
    while (!copy.isEmpty()) {
        const QString field = GetField(copy, true, Bar());
        if (!field.isEmpty())
            fill.AddressText += field + QStringLiteral("\r\n");
    }
    fill.Street = b.Line1.trimmed();
    return fill;
}

void ComposeStreetLines(const QString &building, const QString &number, const QString &street,
                        AddressRecord &record)
{
    const bool numberOrStreet = !number.trimmed().isEmpty() || !street.trimmed().isEmpty();
    const QString numberAndStreet = (number + QLatin1Char(' ') + street).trimmed();
    if (building.isEmpty()) {
        if (numberOrStreet)
            record.Line1 = numberAndStreet;
        return;
    }
    if (numberOrStreet) {
        record.Line3 = record.Line2;
        record.Line1 = building;
        record.Line2 = numberAndStreet;
    } else {
        record.Line1 = building;
    }
}

void SwitchCase(AddressRecord &record, const ProgramIdentityClass &wording)
{
    auto on = [](const QString &caps) { return caps == u"1"; };
    if (on(wording.CAPS0))
        record.Company = UpperInvariant(record.Company);
    if (on(wording.CAPS1)) {
        record.Line1 = UpperInvariant(record.Line1);
        record.Line2 = UpperInvariant(record.Line2);
        record.Line3 = UpperInvariant(record.Line3);
    }
    if (on(wording.CAPS2))
        record.Town = UpperInvariant(record.Town);
    if (on(wording.CAPS3))
        record.County = UpperInvariant(record.County);
    if (on(wording.CAPS4))
        record.Country = UpperInvariant(record.Country);
}

const QStringList &GeographyElements()
{
    static const QStringList names = {
        QStringLiteral("PZ_mailsort"),        QStringLiteral("deliverypointsuffix"),
        QStringLiteral("nohouseholds"),       QStringLiteral("smallorg"),
        QStringLiteral("PZ_longitude_WGS84"), QStringLiteral("PZ_latitude_WGS84"),
        QStringLiteral("PZ_osreference"),     QStringLiteral("PZ_gridrefeast"),
        QStringLiteral("PZ_gridrefnorth"),    QStringLiteral("PZ_NHS_code"),
        QStringLiteral("PZ_NHS_region"),      QStringLiteral("PZ_country"),
        QStringLiteral("PZ_introductiondate"), QStringLiteral("PZ_county"),
        QStringLiteral("PZ_district"),        QStringLiteral("PZ_ward"),
        QStringLiteral("PZ_gridstatus"),      QStringLiteral("PZ_wardstatus"),
        QStringLiteral("PZ_GeoDistanceToHomePostcode"),
    };
    return names;
}

QString ReturnedAddressLine(const AddressRecord &record, const QString &recordText,
                            bool getGeoData)
{
    QStringList fields = {record.Company, record.Line1, record.Line2, record.Line3,
                          record.Town,    record.County, record.Postcode, record.Country};
    for (const QString &name : GeographyElements())
        fields << (getGeoData ? GetBetweenTags(QLatin1Char('<') + name + QLatin1Char('>'), recordText,
                                               QStringLiteral("</") + name + QLatin1Char('>'))
                              : QString());
    for (QString &field : fields)
        field = AnswerField(field);
    return fields.join(Bar());
}

double OwnVersionNumber(int major, int minor, int revision)
{
    return VersionText(major, minor, revision).toDouble();
}

double OwnVersionNumber()
{
    return OwnVersionNumber(KORVAL_VERSION_MAJOR, KORVAL_VERSION_MINOR, KORVAL_VERSION_REVISION);
}

bool UpgradeOffered(double ownVersion, double serviceVersion)
{
    return ownVersion < NumberText(serviceVersion).toDouble();
}

bool IsWebLink(const QString &link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

} // namespace korval::lookupwindow
