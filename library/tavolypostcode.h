// The public class of the address lookup library: result properties, setters and the lookups
// of the web, local and demonstration roads. Callers outside the library reach it only by
// member name (members.h, the C interface and platform/com).
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace korval::library {

// The file names of the local data files.
inline const QString FullDataFile = QStringLiteral("PAF_FULL.dat");
inline const QString ThoroughfareDataFile = QStringLiteral("PAF_THOURGHFARE.dat");
inline const QString PostZonDataFile = QStringLiteral("PAF_POSTZON.dat");

// Settings of the library, values of the machine registry store under "SOFTWARE\Adrello"; an
// unset value, or one that is no http or https address, gives the placeholder default.
// The service base URL of an instance whose caller set none ("LibraryServerURL").
QString DefaultServiceURL();
// The account login page shown when the service named none ("LibraryAccountLoginPage").
QString AccountLoginPage();
// The base URL of the help pages ("HelpSiteURL", shared with the main program).
QString HelpSiteURL();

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

    // The find-an-address dialog: True when the user picked an address and its record was
    // fetched. The two Booleans keep their places and change nothing. The advanced variant
    // also offers the advanced-search panel, whose list files are in `path`; it refuses in
    // local mode. When the dialog cannot be shown (no display) the result is False and
    // `failure` says why.
    bool SearchForFullAddressWithDialogue(const QString &PostcodePrima, const QString &Caption, bool Reserved1,
                                          bool Reserved2, bool DisplayErrors, QString *failure = nullptr);
    bool SearchForFullAddressWithDialogueAdv(const QString &PostcodePrima, const QString &Caption, const QString &path,
                                             bool Reserved1, bool Reserved2, bool DisplayErrors,
                                             QString *failure = nullptr);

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

    // The nearest-points list: a target postcode and a radius, the caller's points within it,
    // nearest first.
    bool Nearest_StartList(QString &TargetPostcode, double WithInKm, double &Longtitude, double &Latitude,
                           double &Difference);
    bool Nearest_AddToList(double Longtitude, double Latitude, const QString &YouData1, const QString &YouData2,
                           const QString &YouData3);
    int32_t Nearest_GetNumberOfRecordsReturned();
    bool Nearest_GetRecord(int32_t x, double &distance, double &Longtitude, double &Latitude, QString &YouData1,
                           QString &YouData2, QString &YouData3) const;
    void Nearest_EndList();
    int32_t NearestCapacity() const { return m_nearestCapacity; }

    // The local data files: the date of a type ("F", "T", "Z"; "19000101" for another letter,
    // "" for a missing file) and the update procedure (always False). A file that cannot be
    // read leaves its reason in `failure`.
    QString LMGetLastUpdateDate(const QString &DataType, QString *failure = nullptr);
    bool LMUpdateData(bool InternetIsAvailable, const QString &Title, QString *failure = nullptr);

    // Pages and map addresses.
    void ShowAccountAdminPage();
    void OpenAnAccountAndLinkToResellerForInternalUse();
    void OpenAnAccountAndLinkToResellerForWebUse();
    void OpenAnAccountAndLinkToResellerForWebAndInternalUse();
    QString GetUrlforPrefuredMapArea(const QString &Postcode);
    QString GetUrlforPrefuredMapStreet(const QString &Postcode);
    QString GetUrlforPrefuredMapDistrict(const QString &Postcode);
    QString DisplayPrefuredMapArea(const QString &Postcode);
    QString DisplayPrefuredMapStreet(const QString &Postcode);
    QString DisplayPrefuredMapDistrict(const QString &Postcode);
    QString GetUrlDirectoryOfService(const QString &PostcodeOrTown, const QString &KeyWords,
                                     const QString &TypeOfService = QString());
    QString DisplayDirectoryOfService(const QString &PostcodeOrTown, const QString &KeyWords,
                                      const QString &TypeOfService = QString());
    // Opens a web page (http or https) or a local document in the desktop's program.
    void DisplayWebPage(const QString &URL);
    // The map or directory page address the service gives for a postcode (5 to 8 characters).
    QString RequestMapUrl(const QString &postcode, const QString &zoomLevel);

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
    void OpenAccountPage(const char *query);
    // A page address that came from the service: opened only when it is http or https.
    void DisplayServicePage(const QString &URL);
    bool IsLocal() const { return !m_dataPath.isEmpty(); }

    QString m_dataPath;
    QString m_dataKey;
    QString m_homePostCode;
    int32_t m_resellerId = 0;

    // The current result list and the ids of the lines handed out.
    QString m_addressListXml;
    int m_listCursor = 0;
    std::array<QString, 102> m_addressIds;

    // The nearest-points list: entries at positions 0 to capacity, the target and radius.
    QStringList m_nearestList;
    double m_nearestLongitude = 0;
    double m_nearestLatitude = 0;
    double m_nearestRadius = 0;
    int32_t m_nearestCapacity = 0;
    int32_t m_nearestCount = 0;
};

// Percent-encoding of a value for a request address: every character other than letters,
// digits and "-", "_", ".", "~" (UTF-8 bytes).
QString UrlEncode(const QString &value);
// One key of a request address: "&", the name, "=" and the percent-encoded value.
QString UrlKey(const char *name, const QString &value);

} // namespace korval::library
