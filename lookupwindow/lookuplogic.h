// The lookup window's rules that need no window: the demonstration data, the reading of the
// service's address list and record replies, the street panel, the case switches, the answer
// line of a bespoke caller, the version rule of the upgrade offer and the record request.
#pragma once

#include "lookupwindow/lookuproads.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace korval::lookupwindow {

class ProgramIdentityClass;

// ---- demonstration data ("ZZ99") ----

// The nineteen demonstration lines, in list order.
QStringList DemonstrationLines();
// True when the find text lists the demonstration lines: its first four characters,
// upper-cased, are "ZZ99".
bool IsDemonstrationSearch(const QString &findText);
// The record of a postcode pick of demonstration line `position` whose text is `lineText`.
AddressRecord DemonstrationRecord(int position, const QString &lineText);
// True when a zip-code pick gives the zip-code demonstration record (find text "99999...").
bool IsZipDemonstrationSearch(const QString &findText);
AddressRecord ZipDemonstrationRecord(int position, const QString &countryUS);

// ---- the service's address list ----

struct AddressList {
    QStringList Lines;      // display lines, trimmed, in list order
    QStringList RecordIds;  // the record id of each line, same positions
    // A street-level entry ends the list: its id, its ThoroughfareLine and the list text that
    // followed its record.
    bool StreetLevel = false;
    QString StreetId;
    QString StreetLine;
    QString PendingRecord;
};
AddressList ParseAddressList(const QString &addressData);

// ---- the record reply ----

// The record text of a reply: between the first "<record>" and the next "</record>".
QString RecordText(const QString &reply);
// Company to country of a record. A zip-code pick takes town, county and postcode from the
// attributes city, state and zip4; the country is the record's own when countryUS is "YES",
// else countryUK.
AddressRecord AddressFromRecord(const QString &record, bool zipCodePick, const QString &countryUS,
                                const QString &countryUK);
// The value of an attribute: the text after name + "=" and its opening quotation mark, up to
// the next quotation mark; "" when the attribute is missing.
QString AttributeValue(const QString &record, const QString &name);

// The program's own version as the service compares it: 2.7.2 gives 2.0702.
double OwnVersionNumber(int major, int minor, int revision);
double OwnVersionNumber();

// The record request "AppQueryGetRecord.aspx" ("" when an account value cannot be scrambled).
struct RecordRequest {
    QString AdminServerURL;
    int COID = 0;
    QString CO_Password;
    QString UserName;
    int DefinitionID = 0;
    QString GeoHomePostcode;
    bool GetGeoData = false;
    QString AddressID;
    double OwnVersion = OwnVersionNumber();  // sent as a number: 2.7.0 gives 2.07
};
QString RecordRequestUrl(const RecordRequest &request);

// ---- street panel ----

// What the street panel shows for a ThoroughfareLine.
struct StreetPanelFill {
    AddressRecord Boxes;   // company empty; line 1 to postcode, country by the country rule
    QString AddressText;   // the fields after the street, non-empty ones, each + CR LF
    QString Street;        // Text1(8): the street, trimmed
};
StreetPanelFill FillStreetPanel(const QString &thoroughfareLine, const QString &countryUS,
                                const QString &countryUK);
// Lines 1 to 3 from the panel's building, number and street boxes.
void ComposeStreetLines(const QString &building, const QString &number, const QString &street,
                        AddressRecord &record);

// ---- case switches, answer line, version ----

// Upper-cases the fields whose switch (CAPS0 to CAPS4) is "1"; the postcode never changes.
void SwitchCase(AddressRecord &record, const ProgramIdentityClass &wording);

// The element names of answer fields 9 to 27, in field order.
const QStringList &GeographyElements();
// The 27-field answer line of a bespoke caller: the eight fields, then the geography elements
// of `recordText` when `getGeoData` (else empty). A "|" inside a value becomes a blank.
QString ReturnedAddressLine(const AddressRecord &record, const QString &recordText,
                            bool getGeoData);

// The upgrade menu item shows when the own version is lower than the service's
// (the service's number taken to text and back).
bool UpgradeOffered(double ownVersion, double serviceVersion);

// Only web addresses open from service text: true for a valid http or https URL.
bool IsWebLink(const QString &link);

} // namespace korval::lookupwindow
