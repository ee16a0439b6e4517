// The link with bespoke callers: the command mailslot's name and where it is published, the
// command text `BespokeCommand` and the answer value `ReturnedData` that the caller reads.
//
// A caller runs the launcher with a command line (or sends the same text to the main window as
// an Execute); the launcher writes it into the slot published in the per-user settings value
// "TavolyLookup"/"Installed"/"Mail". The main program answers only through the settings value
// "TavolyLookup"/"ReturnedData"/"ReturnedData": "ZZZZRunning" + its window id once it has the
// command, then the answer line after the user has picked an address.
#pragma once

#include <QString>

namespace korval {

// "\\.\mailslot\wxlookup\slot": the command slot's name without its number.
inline const QString CommandSlotPrefix = QStringLiteral("\\\\.\\mailslot\\wxlookup\\slot");
// The slot numbers the main program tries, 1 up to this one.
constexpr int MaxCommandSlotNumber = 100;
// The definition keyword under which a pick is answered through ReturnedData.
inline const QString BespokeDefinition = QStringLiteral("COMOBJECT");
// The first text of the answer while the main program has a caller's command.
inline const QString RunningAnswerPrefix = QStringLiteral("ZZZZRunning");

// CommandSlotPrefix followed by n in decimal.
QString CommandSlotName(int n);
// True for CommandSlotPrefix followed by a number from 1 to MaxCommandSlotNumber written
// without leading zeros: the only names the launcher writes to.
bool IsCommandSlotName(const QString &name);

// Creates the server end of the first free command slot, counting from 1 (a slot another
// running main program owns is passed over), up to MaxCommandSlotNumber. Returns its handle
// with its name in `name`, or 0 (and "") when none could be created.
int CreateCommandMailslot(QString &name);
// The message to show and log when no command slot could be created.
QString NoCommandSlotMessage();

// "Installed"/"Mail": written at every start of the main program, never cleared.
void PublishCommandMailslot(const QString &name);
QString PublishedCommandMailslot();

// The answer value, written whole each time.
void SaveReturnedData(const QString &text);
QString ReadReturnedData();
// "ZZZZRunning" followed by the window id in decimal.
QString RunningAnswer(quint64 windowId);

// A caller's command as the main program reads it.
struct BespokeCommand {
    bool isPlay = false;        // "/play" (exact, first five characters)
    // The fields of a "/play" command, in order; empty for other commands.
    QString flags;              // FLAGS: "T" (capital) anywhere asks for street-level searches
    QString search;             // SEARCH: searched after the call-up when not empty
    QString appName;            // APPNAME: the caller, shown on the paste button and caption
    QString pz;                 // PZ: exactly "-1" asks for postcode geography
    QString a;                  // A: read and not used
    QString b;                  // B: read and not used
    QString host;               // HOST: the caller's home postcode

    bool thoroughfare() const { return flags.contains(u'T'); }
    bool geoData() const { return pz == QStringLiteral("-1"); }
};

// Takes a command apart: after "/play", the text after the first ":" (all of it when there is
// none) with one "|" added gives FLAGS "|" SEARCH "|" APPNAME "|" PZ "|" A "," B "," HOST "|",
// each field up to its delimiter; a field whose delimiter is missing is empty and leaves the
// rest for the next fields.
BespokeCommand ParseBespokeCommand(const QString &command);

} // namespace korval
