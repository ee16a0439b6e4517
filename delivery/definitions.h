// The application definitions of the installation: how to recognise the application in front
// (WindowDef) and how to type an address into it (Def). One InterfaceDefClass holds all of them
// for the whole run: slots 0 to 19 are the user's own ("UserDefinitions.xml"), slots 20 onward
// the lookup service's ("Definitions.xml"). The same class matches the captured window against
// the definitions (definitions_match.cpp) and plays the chosen one (definitions_player.cpp).
#pragma once

#include "common/filenames.h"
#include "delivery/delivery_values.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class QComboBox;

namespace korval {

class DefinitionsService;
class DeliveryTarget;

// The file names, spelt once.

// The built-in definition used when none matches, and the description and caption it shows.
inline const QString DefaultDefinition = QStringLiteral(
    ",,30,,,,,,,,,,1,COMPANY,{enter},,1,LINE1,{enter},,1,LINE2,{enter},,1,LINE3,{enter},,1,TOWN,"
    "{enter},,1,COUNTY,{enter},,1,POSTCODE,{enter},,");
inline const QString AnythingText = QStringLiteral("Anything");
// The default in a window that shows a web document: Enter would submit a web form in the
// middle of the address, so the fields are ended by Tab and the last one by nothing.
inline const QString WebDocumentDefaultDefinition = QStringLiteral(
    ",,30,,,,,,,,,,1,COMPANY,{tab},,1,LINE1,{tab},,1,LINE2,{tab},,1,LINE3,{tab},,1,TOWN,"
    "{tab},,1,COUNTY,{tab},,1,POSTCODE,,,");
// True when the captured outline shows a web document.
bool ShowsWebDocument(const CapturedWindowInfo &captured);
// The definition of every terminal that no user definition matches: the whole address on one
// line, the parts joined by ", ", and no key after it, so nothing reaches the shell as a
// command (the user reads the line and presses Enter himself). The lookup service's
// definitions and the default definition never apply to a terminal.
inline const QString TerminalDefinition = QStringLiteral(
    "Terminal,,20,,,,,,,,,,1,COMPANY,{comma}{space},,1,LINE1,{comma}{space},,1,LINE2,"
    "{comma}{space},,1,LINE3,{comma}{space},,1,TOWN,{comma}{space},,1,COUNTY,{comma}{space},,"
    "1,POSTCODE,,");
inline const QString TerminalText = QStringLiteral("Terminal");
// What the user is told when a web page is shown but the focus is in the browser's own bar
// (the address bar, a tool bar): the form's keys would press its buttons there.
inline const QString FocusOutsidePageText = QStringLiteral(
    "The cursor is in the browser's own bar, not in the web page, so the address was not typed. "
    "Click into the form's first field, then pick the address again.");

// Keyword definitions: the whole Def, compared exactly.
inline const QString GoldmineKeyword = QStringLiteral("GOLDMINE_DDE");
inline const QString ActKeyword = QStringLiteral("ACT_DDE");
inline const QString MaximiserKeyword = QStringLiteral("MAXIMISER_DDE");
inline const QString ComObjectKeyword = QStringLiteral("COMOBJECT");
bool IsKeywordDefinition(const QString &def);

// Play-back method codes (field 3 of a Def) and the editor's names for them.
enum DefinitionMethod : int {
    MethodPasteInOneField = 0,
    MethodEachKey = 1,
    MethodEachKeySlower = 2,
    MethodUseClipboard = 3,
    MethodUseClipboardSlower = 4,
    MethodPasteIntoDosWindow = 5,
    MethodAllOnClipboard = 7,
    MethodFast = 20,
    MethodMedium = 60,
    MethodSlow = 100,
    MethodDebug = 1000,
};
struct MethodName {
    int code;
    const char *text;
};
inline constexpr std::array<MethodName, 11> MethodNames{{
    {0, "Paste in one field"},
    {1, "Each Key"},
    {2, "Each Key Slower"},
    {3, "Use Clipboard"},
    {4, "Use Clipboard Slower"},
    {5, "Paste into DOS Window"},
    {7, "Put All on clipboard to paste Manually"},
    {20, "Fast"},
    {60, "Medium"},
    {100, "Slow"},
    {1000, "Debug"},
}};

// Number of fields of a complete Def: the header (1 to 11) and eight groups of four fields for
// each of the two paste buttons.
inline constexpr int DefFieldCount = 75;
inline constexpr int DefHeaderFields = 11;
inline constexpr int DefGroupsPerButton = 8;

// One slot: four texts.
struct DefinitionRecord {
    QString ID;
    QString Desc;
    QString WindowDef;
    QString Def;
};

class InterfaceDefClass {
public:
    static constexpr int SlotCount = 1001;       // slots 0 to 1000
    static constexpr int UserSlotCount = 20;     // slots 0 to 19
    static constexpr int FirstServiceSlot = 20;
    static constexpr int InitAttempts = 3;       // service requests while the file is missing

    // `dataPath` is the folder of both definitions files; `captured` and `match` are the main
    // program's captured window values and match results. All three must outlive the store.
    InterfaceDefClass(const QString &dataPath, const CapturedWindowInfo &captured,
                      MatchResult &match);

    // Collaborators handed over at start; either may be absent (nullptr).
    void SetDefinitionsService(DefinitionsService *service);
    void SetDeliveryTarget(DeliveryTarget *target);
    // The main program's switches the player reads: the debug log and the wording setting
    // "all upper case".
    void SetDebugLogFlag(const bool *debugLogFlg);
    void SetAllUpperCaseSetting(std::function<bool()> isAllUpperCase);

    // Public fields.
    double CurrentProgVersionNo = 0;
    double CurrentDefVersionNo = 0;
    QString DefinitionsLastUpdated;
    int TopDefinition = FirstServiceSlot;
    int InterfaceWithDefinitionID = 0;  // -1 when the matched record's ID is not a number
    // Whether the last matching chose a user definition (slots 0 to 19), and which slot it
    // chose (-1 for the default definition). The upload after a delivery is gated on these.
    bool UserDefinitionMatched = false;
    int MatchedSlot = -1;
    // The keys that paste the clipboard into a terminal (method 5); a KeyScript. Read from the
    // per-user setting "Delivery/TerminalPasteKeys" by Init; the default is Shift+Insert, which
    // pastes in xterm (the primary selection) and in the other terminals (either selection),
    // and the player offers the text as both.
    static inline const QString DefaultTerminalPasteKeys = QStringLiteral("+{INSERT}");
    QString TerminalPasteKeys = DefaultTerminalPasteKeys;
    // Why the last play-back typed nothing or left keys out; "" after a play-back that typed
    // all of its keys.
    QString PlayError;

    // ---- store ----
    bool CapsLockIsON();
    // Slot accessors. A slot outside 0 to 1000 reads as "" and is not written.
    QString GetDecription(int x) const;
    QString GetWindowDef(int x) const;
    QString GetDef(int x) const;
    QString GetID(int x) const;
    void SaveDefinitions(int x, const QString &Definitions_DescX,
                         const QString &Definitions_WindowDefX, const QString &DefinitionsX);
    void SendToServerFlag(int x);
    void SendToServerIfNeedBe(int x, const QString &ApplicationTitle, const QString &ChildWindow,
                              bool DeleteFlag);
    // The upload after a key delivery: the user definition chosen by the last matching, when
    // one was, through SendToServerIfNeedBe with DeleteFlag set. Nothing after a service or
    // the default definition.
    void SendMatchedUserDefinitionIfNeedBe(const QString &ApplicationTitle,
                                           const QString &ChildWindow);
    void DeleteUserDefinedSettings();
    // Reads both files again. While user definitions wait to be written (the last
    // SaveUserDefined failed), slots 0 to 19 keep them instead of rereading the old file.
    void Init();
    bool Save(const QString &Data);
    // Writes slots 0 to 19 to "UserDefinitions.xml". A file that was there but could not be
    // read (too large, unreadable, no record in it) is never overwritten: it is first renamed
    // aside (UserDefinitionsKeptPath) and the user told once. False when nothing was written.
    bool SaveUserDefined();
    // True from a failed SaveUserDefined until one succeeds: slots 0 to 19 hold definitions
    // that are not on disk.
    bool UserDefinitionsUnsaved() const { return m_userUnsaved; }
    // Where an unreadable "UserDefinitions.xml" is kept once a save needs its place:
    // "UserDefinitions-not-read-" + date and time + ".xml" beside it.
    QString UserDefinitionsKeptPath() const;

    // The files and markers.
    QString DefinitionsPath() const;
    QString UserDefinitionsPath() const;
    // "SendFlg" + two digits + ".log" in the program folder (LogFolder when none is set).
    static QString MarkerPath(int x);
    static QString UserDefinitionsText(const std::array<DefinitionRecord, UserSlotCount> &records,
                                       const QString &dateText);

    // ---- window conditions and matching ----
    // In a terminal (CapturedWindowInfo::IsTerminal) only the user's own definitions are
    // tried, and TerminalDefinition stands in for the default definition. A window showing a
    // web document whose focus is not in a multi-line text gets WebDocumentDefaultDefinition.
    // Where accessibility tells that the focus of a window showing a web document is not in
    // a field of the page, only a user definition plays (MatchResult::FocusOutsidePage).
    void ProcessWindowInformation(const QString &ApplicationWhichHasFocus,
                                  const QString &FirstWindowName, const QString &FirstWindowText,
                                  const QString &AllApplicationsRunning);
    bool GetDefintionWhichMatches(const QString &ApplicationWhichHasFocus,
                                  const QString &ChildWindowName, const QString &FirstWindowText,
                                  const QString &AllApplicationsRunning);
    static void GetCommandAndParm(const QString &CommandWord, QString &Command, QString &Parm);
    static void GetCommandAndParmForComboLoadMain(QComboBox *List1);
    static void GetCommandAndParmForComboLoad(QComboBox *List1);
    static QString GetCommandAndParmForCombo(const QString &Text, QString &Command, QString &Parm);
    static QString GetCommandFromCombo(const QString &Command);
    static QStringList MainConditionTexts();     // the three token-1 texts, in combo order
    static QStringList FurtherConditionTexts();  // the seven condition texts, in combo order

    // ---- the paste script player ----
    void PlayCommandLine(int Index, QString &txtCompany, QString &txtLine1, QString &txtLine2,
                         QString &txtLine3, QString &txtTown, QString &txtCounty,
                         const QString &txtPostcode, bool ZipCodeSearchFlag, QString &CountryCode,
                         bool &DoNotOfferClipboard, QString &ClipBoardContents);
    // Ahead of PlayCommandLine for the same button and values: gets the keyboard ready for
    // every character the play-back may type (the definition's key texts and, where the method
    // types them, the values). When it cannot be made ready, the play-back that follows types
    // nothing and says why.
    void PrepareKeys(int Index, const QStringList &values);
    void PlayCommand(const QString &DataToPaste, const QString &p1, const QString &p2,
                     const QString &p3, const QString &p4, int WaitForLength,
                     const QString &AllUpper, int &DateLinesMissed, QString &ClipBoardContents);
    QString PasteInOneProcess(const QString &DataToPaste, const QString &p1, const QString &p2,
                              const QString &p3, const QString &p4, int WaitForLength,
                              const QString &AllUpper, int &DateLinesMissed);
    void PadOutBlankLines(const QString &DateLinesMissedMoveToNext, int WaitForLength,
                          const QString &PadOutIfContainsDateBut, int &DateLinesMissed);
    void SendEachKey(const QString &Text, int WaitForLength, int State = 0);
    void SendDataToDOS(const QString &t);

    // A value as the player delivers it: control characters (C0, DEL, C1) become blanks.
    static QString CleanValue(const QString &value);

    // Bounds of the player: the longest pause one step may take, and how long a paste may take
    // the application to fetch the clipboard.
    static constexpr double MaxPauseMs = 2000;
    static constexpr int ClipboardFetchTimeoutMs = 2000;

private:
    void ReadRecords(QString text, int firstSlot, int lastSlot, int &lastFilled);
    static bool ValidSlot(int x);
    void Pause(double ms);
    void Keys(const QString &script);
    void Messages();
    // One group of the per-key methods: before keys, value, after keys. A pad stands in for
    // a value as a key script (valueIsKeyScript); an address value is data.
    void PlayGroup(const QString &value, bool valueIsKeyScript, const QString &before,
                   const QString &flag, const QString &after, int S, const QString &AllUpper,
                   int &DateLinesMissed, QString &ClipBoardContents);
    void ClickIntoApplication(int S);
    // Whether the focus is known to be outside the page of a window showing a web document,
    // and no user definition matched.
    bool FocusOutsidePage() const;

    const QString &m_dataPath;
    const CapturedWindowInfo &m_captured;
    MatchResult &m_match;
    DefinitionsService *m_service = nullptr;
    DeliveryTarget *m_target = nullptr;
    QString m_prepareError;  // why the keyboard could not be made ready for the play-back
    const bool *m_debugLogFlg = nullptr;
    std::function<bool()> m_isAllUpperCase;
    bool m_toldDefinitionsMissing = false;
    bool m_userUnsaved = false;
    QString m_userFileUnread;  // why the user file there was not read ("" when it was read)
    bool m_loggedBadId = false;
    std::array<QString, SlotCount> m_id;
    std::array<QString, SlotCount> m_desc;
    std::array<QString, SlotCount> m_windowDef;
    std::array<QString, SlotCount> m_def;
};

} // namespace korval
