// The lookup window: the main program's one main window. It stays loaded and hidden between
// lookups; a call-up shows it, the user searches, picks a line, and the address is delivered.
// Closing the window only hides it.
#pragma once

#include "advsearch/advsearch_criteria.h"
#include "lookupwindow/lookuproads.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QTreeWidget;

namespace korval {
class EditSettingsLink;
class frmEditSettings;
}
namespace korval::x11 {
class GlobalHotKeys;
}
namespace korval::ipc {
class ConversationServer;
}

namespace korval::lookupwindow {

using advsearch::AdvSearch;
using advsearch::AdvSearchPanel;
class ProgramIdentityClass;
class TavolyPostCode;

// The hint line after a local search that found nothing.
inline const QString LocalSearchHint = QStringLiteral(
    "Nothing found: local data is searched by postcode. Type a full postcode, optionally with a comma "
    "and the house number or name after it ('ZZ98 7XY,8').");

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    // ---- controls ----
    QLabel *Label1_0 = nullptr;        // "Enter postcode" (the find-box label)
    QLineEdit *txtFind = nullptr;
    QPushButton *Command6 = nullptr;   // "Find"; "STOP" while a service search runs
    QPushButton *Command9 = nullptr;   // Advanced Search
    QListWidget *lstItems = nullptr;
    QLabel *Label7 = nullptr;          // list hint
    QLabel *Label8 = nullptr;          // set-up help for an undefined application
    QLabel *Label9 = nullptr;          // status of a local search
    QLabel *Label10 = nullptr;         // "Demo Data"
    QLabel *Label15 = nullptr;         // "Local Data"
    QGroupBox *Frame1 = nullptr;       // tips frame
    QLabel *Tips = nullptr;
    AdvSearchPanel *Frame2 = nullptr;  // advanced-search panel "Advanced Search"
    QTreeWidget *AdvResultsTree = nullptr;      // its results, beside the panel
    QPushButton *ADVSearchFindButton = nullptr; // the panel's "&Find"
    QTimer *ClearError = nullptr;      // 6000 ms: hides the panel's transient warnings
    QTimer *LoadCombos = nullptr;      // 250 ms: fills the place lists
    // Street panel.
    QGroupBox *Frame3 = nullptr;
    QLineEdit *Text1_4 = nullptr;      // building name
    QPlainTextEdit *Text1_6 = nullptr; // the rest of the address
    QLineEdit *Text1_7 = nullptr;      // house number
    QLineEdit *Text1_8 = nullptr;      // street
    QLabel *Label1_7 = nullptr, *Label1_8 = nullptr, *Label1_9 = nullptr;
    QLabel *Label1_10 = nullptr, *Label1_11 = nullptr;
    // The address boxes (AddressRecord).
    QLineEdit *txtCompany = nullptr, *txtLine1 = nullptr, *txtLine2 = nullptr,
              *txtLine3 = nullptr, *txtTown = nullptr, *txtCounty = nullptr,
              *txtPostcode = nullptr, *txtCountry = nullptr;
    // Buttons.
    QPushButton *Command1 = nullptr;   // paste to the first target
    QPushButton *Command5 = nullptr;   // paste to the first target when there are two
    QPushButton *Command3 = nullptr;   // paste to the second target
    QPushButton *Command2 = nullptr;   // Cancel
    QPushButton *Command7 = nullptr;   // Defs
    QWidget *picClicker0 = nullptr, *picClicker1 = nullptr;
    QLineEdit *Link = nullptr;         // the DDE client box
    // Timers.
    QTimer *Timer1 = nullptr;  // 100 ms: bring the shown window to the front
    QTimer *Timer2 = nullptr;  // 200 ms: ScanForCommand
    QTimer *Timer3 = nullptr;  // 100 ms: events while a search runs
    QTimer *Timer4 = nullptr;  // 4 s: next tip
    QTimer *Timer5 = nullptr;  // 100 ms one shot: search of a bespoke command
    // Menu items ("&Options", "&Help", then three top-level items).
    QAction *MnuLocal = nullptr;
    QAction *mnuaccessSettings = nullptr;
    QAction *mnuSnedKeys = nullptr;
    QAction *mnuThorughfareLicense = nullptr;
    QAction *mnuVideo = nullptr;
    QAction *mnuClose = nullptr;
    QAction *mnuxx979 = nullptr, *mnuManual = nullptr, *mnuSearch = nullptr, *mnudemo = nullptr,
            *mnuworkwithApp = nullptr, *mnuFAQ = nullptr, *mnuSugestApp = nullptr,
            *mnuSupportQ = nullptr, *mnuRemoteSupport = nullptr;
    QAction *mnuUninstall2 = nullptr;
    QAction *mnu435 = nullptr;
    QAction *mnuUpgrade = nullptr;
    QAction *mnuUpdateList = nullptr;
    QAction *mnuKelvane = nullptr;     // the hidden test menu
    QAction *mnubacktonormal = nullptr;
    QAction *mnuTestServer = nullptr;

    // ---- the advanced search (kept for the run) ----
    std::unique_ptr<TavolyPostCode> LookupObj;
    AdvSearch *AdvSearchObj = nullptr;
    bool AdvSearchFormRet = false;     // set by a successful pick in the result tree

    // Ends the program (leaves the event loop, after which Main releases everything); tests
    // replace it.
    std::function<void()> EndProgram = [] { QCoreApplication::exit(0); };

    // ---- the definitions editor ----
    QPointer<frmEditSettings> EditSettings;  // loaded while SettingsOpenFlg
    bool SettingsUnlocked = false;           // the settings password was accepted this run

    // ---- members ----
    QStringList RecordIds;       // the record id of each service line, by list position
    int LastFetchedIndex = -1;
    QString PendingRecord;       // the list text after a street-level service record
    QString TipLink;
    bool ListHasFocus = false;
    QString WindowsAtShow;
    int ShowCount = 0;
    QString PendingFind;
    QString SavedClipboard;
    QStringList TipTexts;        // 21 tips
    int TipCount = 15;
    int TipIndex = 0;
    bool GetGeoData = false;
    QString GeoHomePostcode;

    // The hot-key controls VBHotKey1 (the user's key, programmed by HotKey), VBHotKey2
    // (Ctrl+F12) and VBHotKey3 (Windows+G) on the desktop's global hot keys; none until
    // SetUpHotKeys.
    x11::GlobalHotKeys *VBHotKeys = nullptr;
    // The window's DDE stand-in service (MainWindowService, MainWindowTopic); none until
    // StartConversationServer.
    ipc::ConversationServer *Conversation = nullptr;
    // Takes the hot keys and programs VBHotKey2 and VBHotKey3 with their design values.
    void SetUpHotKeys(x11::GlobalHotKeys *keys);
    // Turns on the Windows-key flag of VBHotKey2.
    void SetVBHotKey2WindowsKey();
    // Serves Execute strings to the window. False (the reason logged) when it cannot.
    bool StartConversationServer();
    // The end of the run: the "Close" box, then the command mailslot is closed.
    void Form_Terminate();

    // ---- call-up ----
    void ShowMeNow(const QString &command, bool ControlIsDownFlg);
    void HideMeNow(bool DoNotClear);
    void ScanForCommand();
    void StartTips();
    void EndTips();
    void VBHotKey1_HotkeyPressed();
    void VBHotKey2_HotkeyPressed();
    void VBHotKey3_HotkeyPressed();
    void Form_LinkExecute(const QString &command);
    void Form_LinkOpen();
    void Tips_Click();
    // The fields of a "/play" command of a bespoke caller.
    void TakeBespokeCommand(const QString &command);

    // ---- search ----
    void Find(bool &AdvancedSearchFlg);
    void STOP_Button_Start();
    void STOP_Button_Stop();

    // ---- street panel ----
    void DisplayThoroughfareData(const QString &id, QString &Record);
    void DisplayThoroughfareReset();
    void Text1_KeyDown(int Index, int KeyCode);

    // ---- pick and fetch ----
    void SelectAddress(int Index, const QString &AddressID);
    void SwitchCase();
    void SetForTesting();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command5_Click();
    void Command6_Click();
    void Command7_Click();
    void lstItems_DblClick();

    // ---- delivery ----
    void ShowCopyWindow(const QString &company, const QString &line1, const QString &line2,
                        const QString &line3, const QString &town, const QString &county,
                        const QString &postcode, const QString &country);

    // The address boxes as one record.
    AddressRecord Address() const;
    void SetAddress(const AddressRecord &record);
    // True while a pick is being fetched and delivered.
    bool FetchRunning() const { return fetchRunning_; }

    // ---- places of the advanced search, the menus and the settings ----
    void Command9_Click();             // opens the advanced-search panel
    void Command10_Click();            // empties the advanced-search inputs
    void Command11_Click();            // closes the advanced-search panel
    void ADVSearchFindButton_Click();  // advanced search
    void CreateAdvancedSearch();       // LookupObj and AdvSearchObj of the window
    void AdvResultsTree_DblClick();
    void ADVSearchLoadNewLists_Click();
    // The password gate (once per run), then the definitions editor. `FromGrayRegion`: the
    // user came through "Defs" (no tip afterwards).
    void showsettings(bool FromGrayRegion);
    void SaveAndHideSettings();        // the open definitions editor at a call-up
    QString ReadCommandMessage();      // one message of the command mailslot
    // The double click on the window's free area (and on Label7, Label9, Label15).
    void Form_DblClick();
    void UpdateTestLine(const QString &t);
    void mnuUpgrade_Click();
    void mnuThorughfareLicense_Click();
    void mnuSnedKeys_Click();
    void MnuLocal_Click();
    void mnuUpdateList_Click();
    void mnuVideo_Click();
    void mnuClose_Click();
    void mnuUninstall2_Click();
    void mnu435_Click();
    void mnubacktonormal_Click();
    void mnuTestServer_Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    enum class Road { None, Demonstration, Service, Local };

    void BuildControls();
    void BuildMenus();
    void Form_Load();
    void Timer1_Timer();
    void Timer3_Timer();
    void Timer4_Timer();
    void Timer5_Timer();

    // Search roads and their common ends.
    void FindDemonstration();
    void FindService(bool advancedSearch);
    void FindLocal();
    void StopPath();
    void EndSteps(int count);
    void FinalSteps();

    // Fetch roads: false when nothing may be delivered (the reason is shown).
    bool FetchFromService(int row, const QString &AddressID, bool zipCodePick,
                          AddressRecord &record, QString &recordText);
    bool FetchFromLibrary(int row, AddressRecord &record);
    void FetchFailed(const QString &reason, bool showBox);
    void DebugStep(const QString &step, const QVariant &value = {});

    // Delivery dispatch and its key road.
    void Deliver(int Index, bool zipCodePick, const QString &recordText);
    void KeyDelivery(int Index, bool zipCodePick);

    void SetMousePointer(int pointer);
    // The wording settings (a default set until Main has created them).
    static ProgramIdentityClass &Wording();
    void SetCaptions();

    // Opens a page of the service with its question.
    void GotoPage(const QString &key);
    std::unique_ptr<EditSettingsLink> settingsLink_;
    QStackedWidget *pages_ = nullptr;  // the main area, or the advanced-search panel
    QWidget *mainArea_ = nullptr;            // the find row, the list and the boxes
    QString label7Text_;                     // the hint line under the local search hint
    QString startAdminServerURL_, startAdminServerURLSecure_;  // before the test service

    Road lastFindRoad_ = Road::None;
    QString lastFindText_;
    bool fetchRunning_ = false;
    bool busyCursor_ = false;

    // Call-ups that came while the key player was typing an address: served, in order, once
    // it has ended (a call-up in the middle would take the keys away from the application).
    struct QueuedCallUp {
        QString command;
        bool controlIsDown = false;
    };
    bool keyDeliveryRunning_ = false;
    QList<QueuedCallUp> queuedCallUps_;
    // True (and the call-up queued) while the key player runs.
    bool QueueCallUpDuringDelivery(const QString &command, bool ControlIsDownFlg);
    void ServeQueuedCallUps();
};

} // namespace korval::lookupwindow
