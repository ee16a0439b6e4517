// The program-wide objects and values of the main program. The start procedure (Main) creates
// and sets them, the lookup window and the delivery read and write them; nothing else holds
// program-wide state of the main program.
#pragma once

#include "delivery/delivery_values.h"
#include "service/servicecontext.h"

#include <QString>

namespace korval {
class InterfaceDefClass;
class zHotKey;
namespace service {
class HttpTransport;
class IdentityClass;
class TalkToServerClass;
} // namespace service
} // namespace korval

namespace korval::lookupwindow {

class ProgramIdentityClass;
class ServiceRoad;
class LocalLookupRoad;
class WindowRoad;
class DeliveryRoad;
class CrmRoad;
class frmMain;

// The service client's state for the whole run. Its abort flag, stopwatch and local-mode
// switches and its install folder are the program's own values below: one flag each, shared.
extern service::ServiceContext Service;

// Program-wide objects, one each for the whole run; Main creates them before anything uses them.
extern service::IdentityClass *Identity;             // the service account of the installation
extern ProgramIdentityClass *ProgramIdentity;        // the wording settings
extern InterfaceDefClass *InterfaceDefs;             // the application definitions
extern service::HttpTransport *Transport;            // the HTTP transport of every request
extern service::TalkToServerClass *TalkToServer;     // the service requests
extern zHotKey *HotKey;                              // the user's hot key
extern LocalLookupRoad *LocalLookupObject;           // the address lookup library, local mode only

// The roads of the lookup window to the areas it does not own (lookuproads.h); Main sets
// adapters over the objects above, tests set fakes.
extern ServiceRoad *ServiceLookup;                   // address query, record request, pages
extern WindowRoad *WindowInspection;                 // the application in front
extern DeliveryRoad *AddressDelivery;                // the key player and the definition upload
extern CrmRoad *CrmDelivery;                         // DDE to GoldMine, ACT! and Maximiser
extern frmMain *MainWindow;                          // the lookup window, loaded by Main

// Program-wide values (False or empty at start).
extern QString &DataPath;           // install folder, home of every data and settings file
extern bool DevMachineFlg;          // developer machine
extern bool DebugLogFlg;            // step lines to the "debugLog" log
extern bool ThoroughfareDataFlg;    // "PAF_THOURGHFARE.dat" present
extern bool FullDataFlg;            // "PAF_FULL.dat" present
extern bool &UseLocalDataFlg;       // local mode
extern bool &StopWatchFlg;          // request timings to the "StopWatch" log
extern int MailSlotHandle;          // handle of the command mailslot
extern bool &AbortFlg;              // STOP pressed during a service search
extern bool SettingsOpenFlg;        // the definitions editor is loaded
extern bool BespokeThoroughfareFlg; // a bespoke caller asked for street-level searches

// What the call-up captured of the application in front, and what matching chose for it.
extern CapturedWindowInfo CapturedWindow;
extern MatchResult Matched;

} // namespace korval::lookupwindow
