// The program-wide objects and values of the main program. The start procedure (Main) sets
// them, the lookup window and the delivery read and write them; nothing else holds
// program-wide state of the main program.
#pragma once

#include "delivery/delivery_values.h"

#include <QString>

namespace korval::lookupwindow {

class ProgramIdentityClass;
class ServiceRoad;
class LocalLookupRoad;
class WindowRoad;
class DeliveryRoad;
class CrmRoad;
class frmMain;

// Program-wide objects, one each for the whole run; Main sets them before anything uses them.
extern ProgramIdentityClass *ProgramIdentity;  // the wording settings
extern ServiceRoad *ServiceLookup;             // the lookup service: address query, record request
extern LocalLookupRoad *LocalLookupObject;     // the address lookup library, local mode only
extern WindowRoad *WindowInspection;           // the application in front: capture and matching
extern DeliveryRoad *AddressDelivery;          // the key player and the definition upload
extern CrmRoad *CrmDelivery;                   // DDE to GoldMine, ACT! and Maximiser
extern frmMain *MainWindow;                    // the lookup window, loaded by Main

// Program-wide values (False or empty at start).
extern QString DataPath;            // install folder, home of every data and settings file
extern bool DevMachineFlg;          // developer machine
extern bool DebugLogFlg;            // step lines to the "debugLog" log
extern bool ThoroughfareDataFlg;    // "PAF_THOURGHFARE.dat" present
extern bool FullDataFlg;            // "PAF_FULL.dat" present
extern bool UseLocalDataFlg;        // local mode
extern bool StopWatchFlg;           // request timings to the "StopWatch" log
extern int MailSlotHandle;          // handle of the command mailslot
extern bool AbortFlg;               // STOP pressed during a service search
extern bool SettingsOpenFlg;        // the definitions editor is loaded
extern bool BespokeThoroughfareFlg; // a bespoke caller asked for street-level searches

// What the call-up captured of the application in front, and what matching chose for it.
extern CapturedWindowInfo CapturedWindow;
extern MatchResult Matched;

} // namespace korval::lookupwindow
