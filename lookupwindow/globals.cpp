#include "lookupwindow/globals.h"

namespace korval::lookupwindow {

service::ServiceContext Service;

service::IdentityClass *Identity = nullptr;
ProgramIdentityClass *ProgramIdentity = nullptr;
InterfaceDefClass *InterfaceDefs = nullptr;
service::HttpTransport *Transport = nullptr;
service::TalkToServerClass *TalkToServer = nullptr;
zHotKey *HotKey = nullptr;
LocalLookupRoad *LocalLookupObject = nullptr;

ServiceRoad *ServiceLookup = nullptr;
WindowRoad *WindowInspection = nullptr;
DeliveryRoad *AddressDelivery = nullptr;
CrmRoad *CrmDelivery = nullptr;
frmMain *MainWindow = nullptr;

QString &DataPath = Service.DataPath;
bool DevMachineFlg = false;
bool DebugLogFlg = false;
bool ThoroughfareDataFlg = false;
bool FullDataFlg = false;
bool &UseLocalDataFlg = Service.UseLocalDataFlg;
bool &StopWatchFlg = Service.StopWatchFlg;
int MailSlotHandle = 0;
bool &AbortFlg = Service.AbortFlg;
bool SettingsOpenFlg = false;
bool BespokeThoroughfareFlg = false;

CapturedWindowInfo CapturedWindow;
MatchResult Matched;

} // namespace korval::lookupwindow
