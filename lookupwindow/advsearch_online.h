// The main program's lookup object of the advanced search: it sends the search to the lookup
// service, keeps the reply's records and hands them to the result tree one element at a time,
// and turns a picked record id into a normal pick of the main window. It works on the service
// only (in local mode the advanced search is not offered).
#pragma once

#include "advsearch/advsearch_source.h"
#include "service/servicecontext.h"

#include <QString>
#include <functional>

class QObject;

namespace korval::advsearch {
class AdvSearch;
}

namespace korval::lookupwindow {

using advsearch::AdvSearch;
using advsearch::AdvSearchSource;
class ServiceRoad;

class TavolyPostCode : public AdvSearchSource {
public:
    // How a picked record reaches the main window: SelectAddress(Index, AddressID).
    using SelectAddressFn = std::function<void(int Index, const QString &AddressID)>;

    TavolyPostCode(ServiceRoad &service, SelectAddressFn selectAddress);

    // Called once by the window's load. The base URL is not copied here: every request takes
    // the one in force when it is sent (the start sets it after the window exists, and the
    // test-service switch of the menus changes it during the run).
    void Init();

    // The search request "/xmlservice/SearchForAddressAdv.aspx" for these criteria and account.
    static QString SearchUrl(const QString &serverUrl, int coid, const QString &password,
                             const QString &company, const QString &house, const QString &street,
                             const QString &town, const QString &county, const QString &postcodearea,
                             const QString &userName);

    bool GetFullAddressToListAdv(const QString &company, const QString &house, const QString &street,
                                 const QString &town, const QString &county,
                                 const QString &postcodearea) override;
    QString GetFullAddressLineForSelectionAdv(QString &id, QString &LineType) override;
    // Hands the id to the main window's pick (the first paste button's delivery); True.
    bool GetFullAddressRecordByAddressID(const QString &Key) override;
    // The reply of a silent service request; "" after a time-out.
    QString GetDataFromHTTPRequest(const QString &URL) override;
    QString GetBetweenTags(const QString &AttributeName, QString &html, const QString &ToEndChr,
                           bool ConsumeHTMLBefore, const QString &DefaultValue) override;

    QString ServerURL() const override;
    int32_t RecordCount() const override { return recordCount_; }
    QString General_LookupListVersion() const override { return lookupListVersion_; }
    QString General_Pop_Message() const override { return popMessage_; }
    QString General_errormessage() const override { return errorMessage_; }
    // The rest of the last reply's records, consumed by the line iterator.
    const QString &AddressLinesXML() const { return addressLinesXml_; }
    bool General_confirm() const { return confirm_; }

private:
    void ReadXMLToRecords(const QString &XML);

    ServiceRoad &service_;
    SelectAddressFn selectAddress_;
    QString lookupListVersion_;
    QString errorMessage_;
    QString addressLinesXml_;
    int32_t recordCount_ = 0;
    QString popMessage_;
    bool confirm_ = false;
};

// The advanced search's lookup-list check as the address query of the service client calls it:
// the version a reply names is compared once, and `DownloadButton` (the main window's
// "*** Download Updated Lookup List ***" menu item) is shown when it differs.
class AdvSearchListCheck : public service::LookupListCheck {
public:
    AdvSearchListCheck(AdvSearch &search, QObject *DownloadButton)
        : search_(search), button_(DownloadButton) {}
    void CheckForAddressUpdates(const QString &LookupListVersion) override;

private:
    AdvSearch &search_;
    QObject *button_;
};

} // namespace korval::lookupwindow
