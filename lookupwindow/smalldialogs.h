// The small dialogs of the lookup window: the settings password prompt, the "Other Settings"
// dialog of the definitions editor and the About box. Each is modal and leaves its answer in a
// public field (`ret`, or the password box) before it hides itself.
#pragma once

#include "delivery/editsettings_link.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace korval {
class InterfaceDefClass;
namespace service {
class IdentityClass;
}
} // namespace korval

namespace korval::lookupwindow {

// "Enter Pasword": the password of the settings access. While it shows, Timer1 puts the focus
// back into the password box.
class frmPasswordEnter : public QDialog {
    Q_OBJECT
public:
    explicit frmPasswordEnter(QWidget *parent = nullptr);
    QLineEdit *InpPassword = nullptr;
    QPushButton *Command1 = nullptr;  // "OK"
    QTimer *Timer1 = nullptr;         // 200 ms, off until the caller starts it
    void Command1_Click();
    void Timer1_Timer();
};

// "Other Settings": the wording settings the definitions editor offers.
class frmEditOtherSettings : public QDialog {
    Q_OBJECT
public:
    explicit frmEditOtherSettings(QWidget *parent = nullptr);
    QLineEdit *InpUKName = nullptr;
    QLineEdit *InpUSName = nullptr;
    QCheckBox *InpEngland = nullptr;
    QCheckBox *CAPS[5] = {};          // "Company", "Line1-3", "Town", "County", "Country"
    QCheckBox *InpClip = nullptr;
    QPushButton *Command1 = nullptr;  // "OK"
    QPushButton *Command2 = nullptr;  // "Cancel"
    qint32 ret = 0;                   // 1 after "OK", 0 after "Cancel" or the close box

    void SetValues(const OtherSettingsValues &values);
    OtherSettingsValues Values() const;
    void Command1_Click();
    void Command2_Click();
};

// Shows "Other Settings" modally with `values`; returns its `ret` and leaves the controls'
// states in `values`.
int ShowOtherSettingsDialog(OtherSettingsValues &values, QWidget *parent = nullptr);

// "Prog Version:" + major + "." + minor and revision with two digits each + " Def Version:" +
// the definitions version with four decimals; `version` is "major.minor.revision".
QString AboutVersionText(const QString &version, double defVersion);

// "About": the program, its versions, the account and folders and the supported applications.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    // `identity` and `defs` may be null: their lines stay empty.
    frmAbout(const service::IdentityClass *identity, const InterfaceDefClass *defs,
             QWidget *parent = nullptr);
    QLabel *Label1 = nullptr;         // program title
    QLabel *Label2 = nullptr;         // versions
    QLabel *Label3 = nullptr;         // definitions date
    QLabel *Label5 = nullptr;         // account and folders
    QListWidget *List1 = nullptr;     // "Current Supported Apps:"
    QPushButton *Command1 = nullptr;  // "OK"
    QPushButton *Command2 = nullptr;  // the local data manager, local mode only
    qint32 ret = 0;                   // 0 after Command1, 99 after Command2

    void Command1_Click();
    void Command2_Click();

private:
    void Form_Load(const service::IdentityClass *identity, const InterfaceDefClass *defs);
};

} // namespace korval::lookupwindow
