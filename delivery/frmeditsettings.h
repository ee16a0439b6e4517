// "Application Definitions": the editor of the user's twenty application definitions (slots 0
// to 19 of the definition store). It shows one user definition at a time in its inputs, stores
// it back when it has changed, copies an existing definition into the slot on display, keeps
// each button's play order numbered, and offers the options menu (hot key, country names,
// definitions download, deletion of the user definitions, upper case everywhere).
//
// Entry point (the settings access of the lookup window):
//   - Loading: `new frmEditSettings(...)` loads the form: `settingsOpenFlg` (the program-wide
//     SettingsOpenFlg) becomes true and stays true, also while the form is hidden, until the
//     form closes or is destroyed. Keep the pointer in a QPointer: "Close" deletes the form.
//   - Each opening: DoStuffWhenShowing() (the list, the user definition matched at the last
//     call-up, the captured data of the application in front), then exec() (modal). The modal
//     showing ends when the editor hides itself ("Change Hot Key", "&Get Definitions from
//     Server", "&Delete User defined settings" hide it without saving; the form stays loaded
//     with its pending edits) or closes.
//   - A call-up while the editor is loaded and visible: SaveIfNeedBe(false), then hide().
//   - Escape closes the editor like its close box; when the shown definition has edits, it
//     first asks whether to save them (Yes: as "Close"; No: they are dropped; Cancel: the
//     editor stays).
//   - "Close" stores the shown definition, reloads the store (Init), sets the flag false and
//     deletes the form (deleteLater). Definitions that could not be written stay in the
//     store's memory through Close and the next opening, and go to disk with the next save
//     that succeeds. Closing it any other way (the close box, destruction) sets the flag
//     false and stores nothing.
#pragma once

#include "delivery/definitions.h"

#include <QDialog>
#include <QString>
#include <array>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace korval {

class EditSettingsLink;
class zHotKey;

class frmEditSettings : public QDialog {
    Q_OBJECT
public:
    // `defs` is the program-wide store, `captured` the captured window values of the last
    // call-up, `settingsOpenFlg` the program-wide SettingsOpenFlg; all outlive the form.
    // `link` (the main program's services) and `hotKey` may be null: their commands then do
    // nothing.
    frmEditSettings(InterfaceDefClass &defs, const CapturedWindowInfo &captured,
                    bool &settingsOpenFlg, EditSettingsLink *link, zHotKey *hotKey,
                    QWidget *parent = nullptr);
    ~frmEditSettings() override;

    // ---- opening, the list, closing ----
    void DoStuffWhenShowing();
    void List1_Click();
    void Command1_Click();  // "Close"

    // ---- fields (the inputs and one definition) ----
    void loadSettings(int Index, bool CalledFromCopy);
    void FillinButtions(QString &Def);
    void SetInpPadWithVisible();
    QString GetButtonDefs();
    void SaveIfNeedBe(bool SendDefNow);
    void UpdateListValues(const QString &text);

    // ---- play order ----
    void InpButtonOrder_GotFocus(int r);
    bool InpButtonOrder_Validate(int r);  // false: "Invalid choice!", the focus stays
    void UpdateOrder(int Index);
    void UpdateOrder2(int Index);

    // ---- commands ----
    void ShowCopy(bool State);
    void Command3_Click();  // "Copy Existing Application Definition"
    void Command4_Click();  // "Copy" (also a double click in List2)
    void Command6_Click();  // "Cancel"
    void Command5_Click();  // "Send" on the criteria tab
    void Command7_Click();  // hidden "Send": store and upload at once
    void Command9_Click();  // "Delete All" of button 1
    void Command8_Click();  // "Delete All" of button 2
    void Label10_Click();   // "Help?"
    void mnuChangeHotKey_Click();
    void mnuSetCountry_Click();
    void mnuGetdefs_Click();
    void mnuDelete_Click();
    void mnuUpper_Click();  // on mnuUpper->trigger(), after the tick has toggled

    // ---- state ----
    bool DefChangedFlg = false;
    int CurrentUserSlot = 0;
    bool RefillingListFlg = false;
    QString OrderOnFocus;

    // ---- controls ----
    QListWidget *List1 = nullptr;
    QPushButton *Command3 = nullptr;
    QPushButton *Command7 = nullptr;
    QPushButton *Command1 = nullptr;
    QWidget *Frame1 = nullptr;
    QWidget *Frame5 = nullptr;
    QListWidget *List2 = nullptr;
    QPushButton *Command4 = nullptr;
    QPushButton *Command6 = nullptr;
    QLabel *Label10 = nullptr;
    QTabWidget *SSTab1 = nullptr;
    QLineEdit *InpDesc = nullptr;
    QComboBox *InpAppTitle = nullptr;
    QLineEdit *InpStartTitle = nullptr;
    QComboBox *InpCond1 = nullptr;
    QLineEdit *InpCond1Text = nullptr;
    QComboBox *InpCond2 = nullptr;
    QLineEdit *InpCond2Text = nullptr;
    QPlainTextEdit *InpDetect = nullptr;
    QPushButton *Command5 = nullptr;
    std::array<QLineEdit *, 2> InpBut1Desc{};
    std::array<QLineEdit *, 2> InpBut1Start{};
    std::array<QLineEdit *, 2> InpBut1End{};
    QComboBox *InpPadWith1 = nullptr;
    QComboBox *InpPadWith2 = nullptr;
    QLabel *LabelPadWith1 = nullptr;
    QLabel *LabelPadWith2 = nullptr;
    QPushButton *Command9 = nullptr;
    QPushButton *Command8 = nullptr;
    std::array<QComboBox *, 16> InpPlayBefore{};
    std::array<QComboBox *, 16> InpButtonOrder{};
    std::array<QCheckBox *, 16> Check1{};
    std::array<QComboBox *, 16> Combo1{};
    QComboBox *InpSpeed2 = nullptr;
    QCheckBox *InpUpperCase = nullptr;
    QCheckBox *InpClickOnBar = nullptr;
    QCheckBox *InpDoNotOfferClipboard = nullptr;
    QComboBox *Combo2 = nullptr;
    QLineEdit *InpUKName = nullptr;
    QLineEdit *InpUSName = nullptr;
    QAction *mnuChangeHotKey = nullptr;
    QAction *mnuSetCountry = nullptr;
    QAction *mnuGetdefs = nullptr;
    QAction *mnuDelete = nullptr;
    QAction *mnuUpper = nullptr;

    // Every numbered row of each button at a play order of its own, whatever has the focus:
    // rows sharing a number, or holding a text that is no play order, are renumbered from 1
    // (a row whose order changed since it was shown takes the place of the row that held its
    // number). A changed play order marks the definition as changed. Run by SaveIfNeedBe.
    void SettlePlayOrders();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;  // Escape
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // A group of a Def whose field name has no row: kept with its position and written back
    // there (or into the next free position) when the definition is stored.
    struct KeptGroup {
        int position = 0;  // 1 to 8
        QString fields;    // its four fields, each followed by ","
    };

    void BuildWindow();
    QWidget *BuildCriteriaTab();
    QWidget *BuildButtonTab(int button);
    QWidget *BuildOtherTab();
    void ConnectChangeMarks();
    void Form_Load();
    void FillList1();
    void SelectList1(int index);
    void ReadGroups(QString &D, int button, bool &anyGroup);
    QString ButtonGroups(int button);
    void DeleteAllOfButton(int button);
    bool DownloadDefinitions();  // "&Get Definitions from Server"; true when updated
    void RenumberButton(int button, int Index);
    void NoteShownOrders();
    bool WriteUserDefinitions();  // SaveUserDefined; false (and the user told) when it failed
    void Unload();
    void MarkChanged();

    InterfaceDefClass &defs_;
    const CapturedWindowInfo &captured_;
    bool &settingsOpenFlg_;
    EditSettingsLink *link_;
    zHotKey *hotKey_;
    std::array<std::vector<KeptGroup>, 2> keptGroups_;
    bool orderRefocus_ = false;  // the focus goes back into a play-order box after "Invalid choice!"
    std::array<QString, 16> shownOrders_;  // the play orders as last shown or settled
};

// The rows of a button in their visiting order: 0 to 7 for button 0, 15 down to 8 for button 1.
std::array<int, 8> ButtonRows(int button);

} // namespace korval
