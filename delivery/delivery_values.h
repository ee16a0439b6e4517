// The program-wide values of the main program that window capture, matching and the key player
// share: what the call-up captured of the application in front, and what the matching chose
// for the coming delivery. The main program owns one of each and hands them to the definition
// store (InterfaceDefClass) at start.
#pragma once

#include "platform/x11/windows.h"

#include <QString>

namespace korval {

// The application in front at the moment of the call-up, as the window capture reads it
// (all texts upper case, UpperInvariant).
using CapturedWindowInfo = x11::CapturedWindowInfo;

// What matching chose for the coming delivery, and what the player leaves for the dispatch.
struct MatchResult {
    QString CurrentDefinition;       // the Def to play
    QString ApplicationDescription;  // its Desc, "Anything" for the default definition
    QString PasteTarget1;            // caption of paste button 1
    QString PasteTarget2;            // caption of paste button 2; "" for one button
    bool ClickIntoFieldFlg = false;  // set by the call-up: the marker field was found
    // The window shows a web page but its focus is in the browser's own bars (accessibility
    // tells so): none but a user's own definition types there.
    bool FocusOutsidePage = false;
    QString CompanyNotPasted;        // set by the player when no group typed the company
};

} // namespace korval
