#include "library/demodata.h"

#include "common/text.h"
#include "library/tavolypostcode.h"

namespace korval::library {

bool IsDemonstrationPostcode(const QString &postcode)
{
    return UpperInvariant(postcode) == QLatin1String("ZZ99");
}

namespace {

// The lines of the street and the record reply after their first address line.
const QString DemoLinesAfterLine1 = QStringLiteral("<line2>Ferry bank</line2>\r\n"
                                                   "<line3></line3>\r\n"
                                                   "<town>Dunmere</town>\r\n"
                                                   "<county>Westmoor</county>\r\n"
                                                   "<postcode>ZZ99</postcode>\r\n"
                                                   "<country>Country</country>\r\n"
                                                   "<pz_mailsort>51252</pz_mailsort>\r\n"
                                                   "<errormessage></errormessage>\r\n");

} // namespace

QString DemoStreetReply()
{
    return QStringLiteral("<confirm>Yes</confirm>\r\n"
                          "<organisation></organisation>\r\n"
                          "<line1>Hollin Rd</line1>\r\n")
         + DemoLinesAfterLine1;
}

QString DemoListReply()
{
    QString reply = QStringLiteral("<?xml version=\"1.0\" ?><data>\r\n"
                                   "<functionname>CustomerQuery</functionname>\r\n"
                                   "<errormessage></errormessage>\r\n"
                                   "<confirm>Yes</confirm>\r\n");
    reply += QStringLiteral("<accountadminpage>") + AccountLoginPage() + QStringLiteral("</accountadminpage>\r\n");
    reply += QStringLiteral("<pop_message></pop_message>\r\n"
                            "<addressdata>\r\n"
                            "<recordcount>40</recordcount>\r\n"
                            "<records>\r\n");
    for (int n : {1, 3, 5, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 19}) {
        const QString number = QString::number(n);
        reply += QStringLiteral("  <record>\r\n    <id>ZZ99_") + number + QStringLiteral("_F</id>\r\n    <line>") + number
               + QStringLiteral(" Hollin Road Ferry Bank Demo Data Dunmere</line>\r\n  </record>\r\n");
    }
    reply += QStringLiteral("</records>\r\n</addressdata>\r\n</data>");
    return reply;
}

QString DemoRecordReply(const QString &n)
{
    return QStringLiteral("<confirm>Yes</confirm>\r\n"
                          "<organisation>Demo Data Company</organisation>\r\n"
                          "<line1>")
         + n + QStringLiteral(" Hollin Rd</line1>\r\n") + DemoLinesAfterLine1;
}

} // namespace korval::library
