// The roads by which the lookup window reaches the parts of the program it does not own: the
// lookup service, the address lookup library, the application in front, the key player and
// the CRM packages. Main sets one object of each (see globals.h); tests set fakes.
#pragma once

#include "delivery/delivery_values.h"

#include <QString>

class QWidget;

namespace korval::lookupwindow {

// The eight texts of the address the window holds after a pick.
struct AddressRecord {
    QString Company;
    QString Line1;
    QString Line2;
    QString Line3;
    QString Town;
    QString County;
    QString Postcode;
    QString Country;
    bool operator==(const AddressRecord &) const = default;
};

// The reply fields of one address query that the search reads.
struct AddressQueryReply {
    QString SmallMessageLine;
    QString SmallMessageLineLink;
    double CurrentProgVersionNo = 0;
    QString AddressData;
};

// The lookup service as the window uses it. Both requests block the caller while window
// events keep running, so STOP (AbortFlg) and further clicks arrive meanwhile.
class ServiceRoad {
public:
    virtual ~ServiceRoad() = default;
    // One address query with the account of the installation (Querydata with Query_PostCode,
    // Query_Country, the Windows user name, the account password and number, the window's
    // advanced-search object and the lookup-list check). True: the reply was accepted.
    virtual bool Querydata(const QString &queryPostCode, const QString &queryCountry,
                           AddressQueryReply &reply) = 0;
    // A service request of the central request layer; with `silent` it is false only when no
    // reply came ("TimeOut"), after the cannot-reach-server question.
    virtual bool RequestInformationFromServer(const QString &url, QString &reply,
                                              bool silent) = 0;
    // What the record request carries of the service client and the account.
    virtual QString AdminServerURL() const = 0;
    virtual int COID() const = 0;
    virtual QString CO_Password() const = 0;
    virtual QString WindowsUserName() const = 0;
    // Opens a page of the service in the browser (with its question unless suppressMessage).
    virtual void GotoStaticPage(const QString &id, bool suppressMessage) = 0;
};

// The address lookup library's public class in local mode, called by member name.
class LocalLookupRoad {
public:
    virtual ~LocalLookupRoad() = default;
    virtual bool GetThoroughfareAddressRecord(const QString &Postcode) = 0;
    virtual bool GetFullAddressToList(const QString &Postcode) = 0;
    // The next display line of the list; "" after the last.
    virtual QString GetFullAddressLineForSelection() = 0;
    virtual bool GetFullAddressRecord(int SelectedListIndex) = 0;
    // The address properties: Address_Organisation (Company), Address_Line1 to Address_Line3,
    // Address_Town, Address_County, Address_Postcode, Address_Country.
    virtual AddressRecord AddressProperties() const = 0;
    virtual QString General_errormessage() const = 0;
};

// The application in front: window capture and definition matching.
class WindowRoad {
public:
    virtual ~WindowRoad() = default;
    // The first three application titles (GetTopApplicationTitles).
    virtual QString GetTopApplicationTitles() = 0;
    // Fills the title, position and child-window texts of the window in front; the program's
    // own windows are passed over.
    virtual void CaptureForeground(CapturedWindowInfo &captured) = 0;
    // Chooses the definition for the captured values and sets `matched`
    // (ProcessWindowInformation).
    virtual void ProcessWindowInformation(const CapturedWindowInfo &captured,
                                          MatchResult &matched) = 0;
    // Types a key script into the application in front.
    virtual void SendKeyString(const QString &script) = 0;
    // The synthetic click on one of the window's picture boxes that takes the foreground.
    virtual void ClickPictureBox(QWidget *pictureBox, bool click) = 0;
};

// The key player and the definition store's upload.
class DeliveryRoad {
public:
    virtual ~DeliveryRoad() = default;
    // The id of the definition matched at call-up.
    virtual int InterfaceWithDefinitionID() const = 0;
    // Before the pause ahead of PlayCommandLine: gets the keyboard ready for the address.
    virtual void PrepareKeys(int, const AddressRecord &) {}
    // Types the address into the application in front; may rewrite the texts it is given.
    virtual void PlayCommandLine(int Index, QString &txtCompany, QString &txtLine1,
                                 QString &txtLine2, QString &txtLine3, QString &txtTown,
                                 QString &txtCounty, const QString &txtPostcode,
                                 bool ZipCodeSearchFlag, QString &CountryCode,
                                 bool &DoNotOfferClipboard, QString &ClipBoardContents) = 0;
    // After a key delivery in service mode: the user definition that the call-up's matching
    // chose goes to the service when its upload marker exists (SendToServerIfNeedBe with
    // DeleteFlag set); nothing after a service definition or the default definition.
    virtual void UploadUsedUserDefinition(const QString &ApplicationTitle,
                                          const QString &ChildWindow) = 0;
};

// The DDE deliveries to the CRM packages; each reads the window's address boxes.
class CrmRoad {
public:
    virtual ~CrmRoad() = default;
    virtual void SendToMaximiser(int Index) = 0;
    virtual void SendToGoldmine(int Index) = 0;
    virtual void SendToACT(int Index) = 0;
};

} // namespace korval::lookupwindow
