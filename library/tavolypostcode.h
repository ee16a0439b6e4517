// The public class of the address lookup library: result properties, setters and the lookups
// of the web, local and demonstration roads. Callers outside the library reach it only by
// member name (members.h, the C interface and platform/com).
#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace korval::library {

// The file names of the local data files.
inline const QString FullDataFile = QStringLiteral("PAF_FULL.dat");
inline const QString ThoroughfareDataFile = QStringLiteral("PAF_THOURGHFARE.dat");
inline const QString PostZonDataFile = QStringLiteral("PAF_POSTZON.dat");

// Settings of the library: the built-in service base URL and the account login page address.
inline const QString DefaultServiceURL = QStringLiteral("https://services.tavolypostcode.co.uk");
inline const QString AccountLoginPage = QStringLiteral("https://services.tavolypostcode.co.uk/login.aspx");

// The title of the library's message boxes.
inline const QString LibraryBoxTitle = QStringLiteral("Tavoly Postcode Lookup");

class TavolyPostCode {
public:
    // Result properties (LookupResult): ordinary read/write fields.
    QString ServerURL;
    QString General_Pop_Message;
    QString General_LookupListVersion;
    bool General_confirm = false;
    QString General_accountadminpage;
    QString General_errormessage;
    int32_t RecordCount = 0;
    QString PostZon_postcode;
    QString Address_Id;
    QString Address_Organisation;
    QString Address_Line1;
    QString Address_Line2;
    QString Address_Line3;
    QString Address_Town;
    QString Address_County;
    QString Address_Postcode;
    QString Address_Country;
    QString Address_Deliverypointsuffix;
    QString Address_NoHouseHolds;
    QString Address_Smallorg;
    QString Address_PoBox;
    QString Address_Rawpostcode;
    QString Address_Mailsort;
    QString Address_Unique;
    QString Address_UDPRN;
    QString Address_Spare;
    QString PostZon_IntroductionDate;
    QString PostZon_Gridrefeast;
    QString PostZon_Gridrefnorth;
    QString PostZon_County;
    QString PostZon_District;
    QString PostZon_Ward;
    QString PostZon_Usertype;
    QString PostZon_Gridstatus;
    QString PostZon_Country;
    QString PostZon_Wardstatus;
    QString PostZon_NHS_code;
    QString PostZon_NHS_region;
    QString PostZon_Latitude_wgs84;
    QString PostZon_Longitude_wgs84;
    QString PostZon_OSreference;
    QString PostZon_DistanceToHomePostcode;
    int16_t ShowHTTPcallsInDetailFlg = 0;
    QString ExtraParms;
    QString GetCountryData;
    QString GetCountryLanguage;
    QString Extra1;
    QString Extra2;
    QString Extra3;
    QString Extra4;
    QString Extra5;

    // Setters.
    void LMSetDataPath(const QString &DataPath);
    void SetDataKey(const QString &DataKey);
    QString GetVersion() const;
    void SetHomePostCode(const QString &HomePostCode);
    void SetResellerID(int32_t ResellerID);
    void SetServiceURL(const QString &URL);

    // Street and PostZon lookups.
    bool GetThoroughfareAddressRecord(QString &Postcode);
    bool GetPostZonAddressRecord(QString &Postcode);
    // The nearest postcode of the PostZon file to a position; "" when none lies within the
    // search box. A failure (no data folder, a damaged file) leaves its reason in `failure`.
    QString GetPostZonAddressLongLat(double TargetLongitude, double TargetLatitude,
                                     const QString &RawHomePostCode, QString *failure = nullptr);
    static QString FormatPostCode(const QString &Postcode);

    // Lists and records.
    bool GetFullAddressToList(QString &Postcode);
    bool GetFullAddressToListAdv(const QString &company, const QString &house, const QString &street,
                                 const QString &town, const QString &county, const QString &postcodearea);
    QString GetFullAddressLineForSelectionAdv(QString &id, QString &LineType);
    QString GetFullAddressLineForSelection();
    bool GetFullAddressRecord(int32_t SelectedListIndex);
    bool GetFullAddressRecordByAddressID(QString &AddressID);

    // Tags, requests, distance.
    QString GetBetweenTags(const QString &AttributeName, QString &html, const QString &ToEndChr = QString(),
                           int16_t ConsumeHTMLBefore = 0, const QString &DefaultValue = QString()) const;
    QString GetDataFromHTTPRequest(const QString &URL);
    static QString GetComputerName();
    static double GetDistance(double Latitude1, double Longtitude1, double Latitude2, double Longtitude2);

    // Internal operations shared by the lookups (public for the library's own parts and tests).
    bool CheckDataFile(bool DisplayErrors, const QString &FileName);
    void ParseReplyXml(const QString &reply, bool postcodeRequired);
    bool LookupPostZonLatLong(double &latitude, double &longitude, const QString &postcode,
                              QString *failure = nullptr);
    void ShowHTTPDebugInfo(const QString &text) const;
    // The request address of a service page: base URL, "/xmlservice/", page, the key and the
    // page's values (each percent-encoded), "&COM=1" and the values after it.
    QString ServicePageURL(const QString &page, const QString &keysBefore, const QString &keysAfter);
    QString UserNameKey() const;  // "&username=" and the computer name when the key begins with "I"

    const QString &DataPath() const { return m_dataPath; }
    const QString &DataKey() const { return m_dataKey; }
    const QString &HomePostCode() const { return m_homePostCode; }
    int32_t ResellerID() const { return m_resellerId; }

private:
    void BeginLookup();
    bool IsLocal() const { return !m_dataPath.isEmpty(); }

    QString m_dataPath;
    QString m_dataKey;
    QString m_homePostCode;
    int32_t m_resellerId = 0;

    // The current result list and the ids of the lines handed out.
    QString m_addressListXml;
    int m_listCursor = 0;
    std::array<QString, 102> m_addressIds;
};

// Percent-encoding of a value for a request address: every character other than letters,
// digits and "-", "_", ".", "~" (UTF-8 bytes).
QString UrlEncode(const QString &value);
// One key of a request address: "&", the name, "=" and the percent-encoded value.
QString UrlKey(const char *name, const QString &value);

} // namespace korval::library
