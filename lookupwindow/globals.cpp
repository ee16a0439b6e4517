#include "lookupwindow/globals.h"

namespace korval::lookupwindow {

ProgramIdentityClass *ProgramIdentity = nullptr;
ServiceRoad *ServiceLookup = nullptr;
LocalLookupRoad *LocalLookupObject = nullptr;
WindowRoad *WindowInspection = nullptr;
DeliveryRoad *AddressDelivery = nullptr;
CrmRoad *CrmDelivery = nullptr;
frmMain *MainWindow = nullptr;

QString DataPath;
bool DevMachineFlg = false;
bool DebugLogFlg = false;
bool ThoroughfareDataFlg = false;
bool FullDataFlg = false;
bool UseLocalDataFlg = false;
bool StopWatchFlg = false;
int MailSlotHandle = 0;
bool AbortFlg = false;
bool SettingsOpenFlg = false;
bool BespokeThoroughfareFlg = false;

CapturedWindowInfo CapturedWindow;
MatchResult Matched;

} // namespace korval::lookupwindow
