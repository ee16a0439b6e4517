// The roads and links of the lookup window over the real areas of the program: the lookup
// service client, the address lookup library (by its ProgID), the window capture and the
// definitions, the key player, and the CRM conversations; and, the other way round, what the
// service client and the definition store ask of the main window, the definitions and the
// wording. Main makes one of each for the whole run.
#pragma once

#include "delivery/definitions_service.h"
#include "delivery/editsettings_link.h"
#include "lookupwindow/crmdelivery.h"
#include "lookupwindow/lookuproads.h"
#include "service/servicecontext.h"

#include <QString>
#include <memory>

namespace korval {
class InterfaceDefClass;
namespace com {
class ComObject;
}
namespace service {
class IdentityClass;
class TalkToServerClass;
} // namespace service
} // namespace korval

namespace korval::lookupwindow {

class frmMain;
class ProgramIdentityClass;

// The lookup service through the service client and the account of the installation.
class ServiceClientRoad : public ServiceRoad {
public:
    ServiceClientRoad(service::ServiceContext &context, service::TalkToServerClass &talk,
                      service::IdentityClass &identity);
    // A new Querydata object per search, with the account's password and number passed so
    // that a password the user enters, and the number the reply names, are kept.
    bool Querydata(const QString &queryPostCode, const QString &queryCountry,
                   AddressQueryReply &reply) override;
    bool RequestInformationFromServer(const QString &url, QString &reply, bool silent) override;
    QString AdminServerURL() const override;
    int COID() const override;
    QString CO_Password() const override;
    QString WindowsUserName() const override;
    void GotoStaticPage(const QString &id, bool suppressMessage) override;

private:
    service::ServiceContext &context_;
    service::TalkToServerClass &talk_;
    service::IdentityClass &identity_;
};

// The address lookup library's public class, created by its ProgID and called by member name.
class LibraryLookupRoad : public LocalLookupRoad {
public:
    // The object of the library's class with its data folder set (LMSetDataPath); nullptr, with
    // the reason in `error`, when the class cannot be created.
    static std::unique_ptr<LibraryLookupRoad> Create(const QString &dataPath, QString *error);
    ~LibraryLookupRoad() override;

    bool GetThoroughfareAddressRecord(const QString &Postcode) override;
    bool GetFullAddressToList(const QString &Postcode) override;
    QString GetFullAddressLineForSelection() override;
    bool GetFullAddressRecord(int SelectedListIndex) override;
    AddressRecord AddressProperties() const override;
    QString General_errormessage() const override;

private:
    explicit LibraryLookupRoad(std::unique_ptr<com::ComObject> object);
    // A method with one argument and a Boolean result; a failed call is logged and is False.
    bool CallBool(const QString &member, const QVariant &argument);
    QString Text(const QString &property) const;

    std::unique_ptr<com::ComObject> object_;
};

// The application in front through the window capture, and matching through the definitions.
class DesktopWindowRoad : public WindowRoad {
public:
    explicit DesktopWindowRoad(InterfaceDefClass &definitions) : definitions_(definitions) {}
    QString GetTopApplicationTitles() override;
    void CaptureForeground(CapturedWindowInfo &captured) override;
    void ProcessWindowInformation(const CapturedWindowInfo &captured, MatchResult &matched) override;
    void SendKeyString(const QString &script) override;
    void ClickPictureBox(QWidget *pictureBox, bool click) override;

private:
    InterfaceDefClass &definitions_;
};

// The key player of the definitions and the upload of a used user definition.
class PlayerDeliveryRoad : public DeliveryRoad {
public:
    PlayerDeliveryRoad(InterfaceDefClass &definitions, MatchResult &match)
        : definitions_(definitions), match_(match) {}
    int InterfaceWithDefinitionID() const override;
    void PrepareKeys(int Index, const AddressRecord &address) override;
    // Plays the matched definition; when the player typed nothing, tells the user why.
    void PlayCommandLine(int Index, QString &txtCompany, QString &txtLine1, QString &txtLine2,
                         QString &txtLine3, QString &txtTown, QString &txtCounty,
                         const QString &txtPostcode, bool ZipCodeSearchFlag, QString &CountryCode,
                         bool &DoNotOfferClipboard, QString &ClipBoardContents) override;
    void UploadUsedUserDefinition(const QString &ApplicationTitle, const QString &ChildWindow) override;

private:
    InterfaceDefClass &definitions_;
    MatchResult &match_;
};

// DDE to the CRM packages with the address the window holds (GoldMine may move line 3 into
// line 2: the window shows the change). A failed transfer is logged.
class CrmLinkRoad : public CrmRoad {
public:
    explicit CrmLinkRoad(frmMain &window) : window_(window) {}
    void SendToMaximiser(int Index) override;
    void SendToGoldmine(int Index) override;
    void SendToACT(int Index) override;

private:
    CrmAddress Address() const;
    void Report(bool ok, const QString &package);
    frmMain &window_;
    CrmLink link_;
};

// What the service client asks of the main window.
class MainWindowServiceLink : public service::MainWindowLink {
public:
    void ShowCannotReachServer() override;
    void SetCaption(const QString &caption) override;
    void HideMeNow(bool keepList) override;
    void HideMainWindow() override;
    void ShowMainWindow() override;
    void SaveReturnedData(const QString &text) override;
    bool GetGeoData() const override;
    QString GeoHomePostcode() const override;
    bool StreetLevelSearches() const override;
};

// The definitions as the service client uses them.
class DefinitionStoreServiceLink : public service::DefinitionStoreLink {
public:
    explicit DefinitionStoreServiceLink(InterfaceDefClass &definitions) : definitions_(definitions) {}
    double CurrentDefVersionNo() const override;
    void SetCurrentDefVersionNo(double version) override;
    double CurrentProgVersionNo() const override;
    void SetCurrentProgVersionNo(double version) override;
    int InterfaceWithDefinitionID() const override;
    void Save(const QString &definitions) override;
    void Init() override;

private:
    InterfaceDefClass &definitions_;
};

// The wording settings as the service client uses them.
class WordingServiceLink : public service::WordingLink {
public:
    explicit WordingServiceLink(ProgramIdentityClass &wording) : wording_(wording) {}
    QString load(const QString &country, int &domain, bool identityFlag) override;
    void SetLookupWord(const QString &word) override;
    QString GenericProgramName() const override;
    QString HomePage() const override;

private:
    ProgramIdentityClass &wording_;
};

// The definitions exchange of the service client, as the definition store asks for it.
class DefinitionsServiceOverClient : public DefinitionsService {
public:
    explicit DefinitionsServiceOverClient(service::TalkToServerClass &talk) : talk_(talk) {}
    void UpdateDefintions() override;
    void SendDefTOServer(const QString &Desc, const QString &WindowDef, const QString &Def,
                         const QString &ApplicationTitle, const QString &ChildWindowTitle) override;

private:
    service::TalkToServerClass &talk_;
};

// What the definitions editor asks of the program: the definitions download of the service
// client, the help site of the service settings, and the wording settings with their "Other
// Settings" dialog. `talk` and `wording` may be null: their parts then do nothing.
class ProgramEditSettingsLink : public EditSettingsLink {
public:
    ProgramEditSettingsLink(const service::ServiceContext &context, service::TalkToServerClass *talk,
                            ProgramIdentityClass *wording)
        : context_(context), talk_(talk), wording_(wording) {}
    bool DownloadNewDefinions() override;
    QString HelpSiteURL() const override;
    CountrySettings GetCountrySettings() const override;
    void SaveCountryNames(const CountrySettings &settings) override;
    int ShowOtherSettings(OtherSettingsValues &values) override;
    bool IsAllUPPERCase() const override;
    void SaveAllUPPERCase(bool state) override;

private:
    const service::ServiceContext &context_;
    service::TalkToServerClass *talk_;
    ProgramIdentityClass *wording_;
};

} // namespace korval::lookupwindow
