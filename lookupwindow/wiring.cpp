#include "lookupwindow/wiring.h"

#include "common/bespoke.h"
#include "common/clicker.h"
#include "common/files.h"
#include "common/system.h"
#include "common/text.h"
#include "common/topbox.h"
#include "delivery/definitions.h"
#include "delivery/sendkeys.h"
#include "library/include/TavolyPostCodeLookup.h"
#include "lookupwindow/advsearch_online.h"
#include "lookupwindow/frmmain.h"
#include "lookupwindow/globals.h"
#include "lookupwindow/programidentity.h"
#include "lookupwindow/smalldialogs.h"
#include "lookupwindow/startup.h"
#include "platform/com/com.h"
#include "platform/x11/windows.h"
#include "service/identity.h"
#include "service/querydata.h"
#include "service/talktoserver.h"

#include <QAction>
#include <QLineEdit>

namespace korval::lookupwindow {

// ---- the lookup service ----

ServiceClientRoad::ServiceClientRoad(service::ServiceContext &context, service::TalkToServerClass &talk,
                                     service::IdentityClass &identity)
    : context_(context), talk_(talk), identity_(identity)
{
}

bool ServiceClientRoad::Querydata(const QString &queryPostCode, const QString &queryCountry,
                                  AddressQueryReply &reply)
{
    service::Querydata query(context_, talk_, identity_);
    query.Query_PostCode = queryPostCode;
    query.Query_Country = queryCountry;
    std::unique_ptr<AdvSearchListCheck> listCheck;
    if (MainWindow && MainWindow->AdvSearchObj)
        listCheck = std::make_unique<AdvSearchListCheck>(*MainWindow->AdvSearchObj, MainWindow->mnuUpdateList);
    const bool accepted = query.Run(GetUserNameString(), identity_.CO_Password, identity_.COID,
                                    listCheck.get(), true);
    reply.SmallMessageLine = query.SmallMessageLine;
    reply.SmallMessageLineLink = query.SmallMessageLineLink;
    reply.CurrentProgVersionNo = query.CurrentProgVersionNo;
    reply.AddressData = query.AddressData;
    return accepted;
}

bool ServiceClientRoad::RequestInformationFromServer(const QString &url, QString &reply, bool silent)
{
    return talk_.RequestInformationFromServer(url, reply, silent);
}

QString ServiceClientRoad::AdminServerURL() const
{
    return talk_.AdminServerURL;
}

int ServiceClientRoad::COID() const
{
    return identity_.COID;
}

QString ServiceClientRoad::CO_Password() const
{
    return identity_.CO_Password;
}

QString ServiceClientRoad::WindowsUserName() const
{
    return GetUserNameString();
}

void ServiceClientRoad::GotoStaticPage(const QString &id, bool suppressMessage)
{
    talk_.GotoStaticPage(id, suppressMessage);
}

// ---- the address lookup library ----

std::unique_ptr<LibraryLookupRoad> LibraryLookupRoad::Create(const QString &dataPath, QString *error)
{
    std::unique_ptr<com::ComObject> object = com::CreateObject(QStringLiteral(TPC_PROGID), error);
    if (!object)
        return nullptr;
    QVariantList args{dataPath};
    const com::CallResult set = object->Call(QStringLiteral("LMSetDataPath"), args);
    if (!set.ok()) {
        if (error)
            *error = QStringLiteral("LMSetDataPath failed: ") + set.description;
        return nullptr;
    }
    return std::unique_ptr<LibraryLookupRoad>(new LibraryLookupRoad(std::move(object)));
}

LibraryLookupRoad::LibraryLookupRoad(std::unique_ptr<com::ComObject> object) : object_(std::move(object)) {}

LibraryLookupRoad::~LibraryLookupRoad() = default;

bool LibraryLookupRoad::CallBool(const QString &member, const QVariant &argument)
{
    QVariantList args{argument};
    const com::CallResult result = object_->Call(member, args);
    if (!result.ok()) {
        LogError(QStringLiteral("The address lookup library failed"), member, OneLine(result.description));
        return false;
    }
    return result.value.toBool();
}

QString LibraryLookupRoad::Text(const QString &property) const
{
    return object_->Get(property).toString();
}

bool LibraryLookupRoad::GetThoroughfareAddressRecord(const QString &Postcode)
{
    return CallBool(QStringLiteral("GetThoroughfareAddressRecord"), Postcode);
}

bool LibraryLookupRoad::GetFullAddressToList(const QString &Postcode)
{
    return CallBool(QStringLiteral("GetFullAddressToList"), Postcode);
}

QString LibraryLookupRoad::GetFullAddressLineForSelection()
{
    const com::CallResult result = object_->Invoke(QStringLiteral("GetFullAddressLineForSelection"));
    if (!result.ok()) {
        LogError(QStringLiteral("The address lookup library failed"),
                 QStringLiteral("GetFullAddressLineForSelection"), OneLine(result.description));
        return QString();
    }
    return result.value.toString();
}

bool LibraryLookupRoad::GetFullAddressRecord(int SelectedListIndex)
{
    return CallBool(QStringLiteral("GetFullAddressRecord"), SelectedListIndex);
}

AddressRecord LibraryLookupRoad::AddressProperties() const
{
    return {Text(QStringLiteral("Address_Organisation")), Text(QStringLiteral("Address_Line1")),
            Text(QStringLiteral("Address_Line2")),        Text(QStringLiteral("Address_Line3")),
            Text(QStringLiteral("Address_Town")),         Text(QStringLiteral("Address_County")),
            Text(QStringLiteral("Address_Postcode")),     Text(QStringLiteral("Address_Country"))};
}

QString LibraryLookupRoad::General_errormessage() const
{
    return Text(QStringLiteral("General_errormessage"));
}

// ---- the application in front ----

QString DesktopWindowRoad::GetTopApplicationTitles()
{
    return x11::GetTopApplicationTitles();
}

void DesktopWindowRoad::CaptureForeground(CapturedWindowInfo &captured)
{
    captured = x11::CaptureWindowInfo();
}

void DesktopWindowRoad::ProcessWindowInformation(const CapturedWindowInfo &captured, MatchResult &)
{
    // The definitions write the program's own match result (Matched), which they were given.
    definitions_.ProcessWindowInformation(captured.ApplicationWhichHasFocus, captured.ChildWindowName,
                                          captured.FirstWindowText, captured.AllApplicationsRunning);
}

void DesktopWindowRoad::SendKeyString(const QString &script)
{
    QString error;
    if (!korval::SendKeyString(script, &error))
        LogError(QStringLiteral("Keys could not be typed"), OneLine(error));
}

void DesktopWindowRoad::ClickPictureBox(QWidget *pictureBox, bool click)
{
    korval::ClickPictureBox(pictureBox, click);
}

// ---- the key player ----

int PlayerDeliveryRoad::InterfaceWithDefinitionID() const
{
    return definitions_.InterfaceWithDefinitionID;
}

void PlayerDeliveryRoad::PrepareKeys(int Index, const AddressRecord &a)
{
    definitions_.PrepareKeys(Index, {a.Company, a.Line1, a.Line2, a.Line3, a.Town, a.County,
                                     a.Postcode, a.Country});
}

void PlayerDeliveryRoad::PlayCommandLine(int Index, QString &txtCompany, QString &txtLine1, QString &txtLine2,
                                         QString &txtLine3, QString &txtTown, QString &txtCounty,
                                         const QString &txtPostcode, bool ZipCodeSearchFlag,
                                         QString &CountryCode, bool &DoNotOfferClipboard,
                                         QString &ClipBoardContents)
{
    match_.CompanyNotPasted.clear();
    definitions_.PlayCommandLine(Index, txtCompany, txtLine1, txtLine2, txtLine3, txtTown, txtCounty,
                                 txtPostcode, ZipCodeSearchFlag, CountryCode, DoNotOfferClipboard,
                                 ClipBoardContents);
    if (!definitions_.PlayError.isEmpty()) {
        LogError(QStringLiteral("The address was not typed"), OneLine(definitions_.PlayError));
        TopMsgBox(definitions_.PlayError, vbExclamation, ProgramTitle());
    }
}

void PlayerDeliveryRoad::UploadUsedUserDefinition(const QString &ApplicationTitle, const QString &ChildWindow)
{
    definitions_.SendMatchedUserDefinitionIfNeedBe(ApplicationTitle, ChildWindow);
}

// ---- the CRM packages ----

CrmAddress CrmLinkRoad::Address() const
{
    const AddressRecord a = window_.Address();
    return {a.Company, a.Line1, a.Line2, a.Line3, a.Town, a.County, a.Postcode, a.Country};
}

void CrmLinkRoad::Report(bool ok, const QString &package)
{
    if (!ok)
        LogError(QStringLiteral("The address could not be sent to ") + package, OneLine(link_.ErrorText()));
}

void CrmLinkRoad::SendToMaximiser(int Index)
{
    Report(korval::SendToMaximiser(link_, Index, Address()), QStringLiteral("Maximiser"));
}

void CrmLinkRoad::SendToGoldmine(int Index)
{
    CrmAddress address = Address();
    const bool ok = korval::SendToGoldmine(link_, Index, address, DataPath);
    window_.txtLine2->setText(address.line2);
    window_.txtLine3->setText(address.line3);
    Report(ok, QStringLiteral("GoldMine"));
}

void CrmLinkRoad::SendToACT(int Index)
{
    Report(korval::SendToACT(link_, Index, Address()), QStringLiteral("ACT!"));
}

// ---- what the service client asks of the main window ----

void MainWindowServiceLink::ShowCannotReachServer()
{
    lookupwindow::ShowCannotReachServer();
}

void MainWindowServiceLink::SetCaption(const QString &caption)
{
    if (MainWindow)
        MainWindow->setWindowTitle(caption);
}

void MainWindowServiceLink::HideMeNow(bool keepList)
{
    if (MainWindow)
        MainWindow->HideMeNow(keepList);
}

void MainWindowServiceLink::HideMainWindow()
{
    if (MainWindow)
        MainWindow->hide();
}

void MainWindowServiceLink::ShowMainWindow()
{
    if (MainWindow)
        MainWindow->show();
}

void MainWindowServiceLink::SaveReturnedData(const QString &text)
{
    korval::SaveReturnedData(text);
}

bool MainWindowServiceLink::GetGeoData() const
{
    return MainWindow && MainWindow->GetGeoData;
}

QString MainWindowServiceLink::GeoHomePostcode() const
{
    return MainWindow ? MainWindow->GeoHomePostcode : QString();
}

bool MainWindowServiceLink::StreetLevelSearches() const
{
    return BespokeThoroughfareFlg || (MainWindow && MainWindow->mnuThorughfareLicense->isChecked());
}

// ---- the definitions and the wording, as the service client uses them ----

double DefinitionStoreServiceLink::CurrentDefVersionNo() const
{
    return definitions_.CurrentDefVersionNo;
}

void DefinitionStoreServiceLink::SetCurrentDefVersionNo(double version)
{
    definitions_.CurrentDefVersionNo = version;
}

double DefinitionStoreServiceLink::CurrentProgVersionNo() const
{
    return definitions_.CurrentProgVersionNo;
}

void DefinitionStoreServiceLink::SetCurrentProgVersionNo(double version)
{
    definitions_.CurrentProgVersionNo = version;
}

int DefinitionStoreServiceLink::InterfaceWithDefinitionID() const
{
    return definitions_.InterfaceWithDefinitionID;
}

void DefinitionStoreServiceLink::Save(const QString &definitions)
{
    definitions_.Save(definitions);
}

void DefinitionStoreServiceLink::Init()
{
    definitions_.Init();
}

QString WordingServiceLink::load(const QString &country, int &domain, bool identityFlag)
{
    return wording_.load(country, domain, identityFlag);
}

void WordingServiceLink::SetLookupWord(const QString &word)
{
    wording_.LookupWord = word;
}

QString WordingServiceLink::GenericProgramName() const
{
    return wording_.GenericProgramName;
}

QString WordingServiceLink::HomePage() const
{
    return wording_.HomePage;
}

void DefinitionsServiceOverClient::UpdateDefintions()
{
    talk_.UpdateDefintions();
}

void DefinitionsServiceOverClient::SendDefTOServer(const QString &Desc, const QString &WindowDef,
                                                   const QString &Def, const QString &ApplicationTitle,
                                                   const QString &ChildWindowTitle)
{
    talk_.SendDefTOServer(Desc, WindowDef, Def, ApplicationTitle, ChildWindowTitle);
}

// ---- what the definitions editor asks of the program ----

bool ProgramEditSettingsLink::DownloadNewDefinions()
{
    return talk_ && talk_->DownloadNewDefinions();
}

QString ProgramEditSettingsLink::HelpSiteURL() const
{
    return context_.Settings.HelpSiteURL;
}

CountrySettings ProgramEditSettingsLink::GetCountrySettings() const
{
    CountrySettings settings;
    if (!wording_)
        return settings;
    settings.Country_UK = wording_->Country_UK;
    settings.Country_US = wording_->Country_US;
    settings.CAPS = {wording_->CAPS0, wording_->CAPS1, wording_->CAPS2, wording_->CAPS3, wording_->CAPS4};
    settings.UseClipboard = wording_->UseClipboard;
    return settings;
}

void ProgramEditSettingsLink::SaveCountryNames(const CountrySettings &settings)
{
    if (!wording_)
        return;
    wording_->Country_UK = settings.Country_UK;
    wording_->Country_US = settings.Country_US;
    wording_->CAPS0 = settings.CAPS[0];
    wording_->CAPS1 = settings.CAPS[1];
    wording_->CAPS2 = settings.CAPS[2];
    wording_->CAPS3 = settings.CAPS[3];
    wording_->CAPS4 = settings.CAPS[4];
    wording_->UseClipboard = settings.UseClipboard;
    wording_->SaveCountryNames();
}

int ProgramEditSettingsLink::ShowOtherSettings(OtherSettingsValues &values)
{
    return ShowOtherSettingsDialog(values);
}

bool ProgramEditSettingsLink::IsAllUPPERCase() const
{
    return wording_ && wording_->IsAllUPPERCase();
}

void ProgramEditSettingsLink::SaveAllUPPERCase(bool state)
{
    if (wording_)
        wording_->SaveAllUPPERCase(state);
}

} // namespace korval::lookupwindow
