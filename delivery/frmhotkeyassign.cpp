#include "delivery/frmhotkeyassign.h"

#include "common/system.h"
#include "common/topbox.h"
#include "delivery/hotkey.h"
#include "platform/x11/hotkeys.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace korval {

frmHotKeyAssign::frmHotKeyAssign(zHotKey &hotKey, QWidget *parent)
    : QDialog(parent), hotKey_(hotKey)
{
    setWindowTitle(QStringLiteral("Set Hot Keys"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto *layout = new QVBoxLayout(this);
    auto *checks = new QHBoxLayout;
    const char *names[4] = {"Shift", "Ctrl", "Alt", "Windows Key"};
    for (int i = 0; i < 4; ++i) {
        Check1[i] = new QCheckBox(QString::fromLatin1(names[i]), this);
        checks->addWidget(Check1[i]);
    }
    layout->addLayout(checks);

    auto *frame = new QGroupBox(QStringLiteral("Hot Key"), this);
    auto *frameLayout = new QHBoxLayout(frame);
    frameLayout->addWidget(new QLabel(QStringLiteral("Key:"), frame));
    Combo1 = new QComboBox(frame);
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    QStringList keys;
    for (char c = 'A'; c <= 'Z'; ++c)
        keys << QString(QChar(c));
    for (char c = '0'; c <= '9'; ++c)
        keys << QString(QChar(c));
    for (int i = 0; i <= 9; ++i)
        keys << QStringLiteral("NumKey%1").arg(i);
    for (int i = 1; i <= 10; ++i)
        keys << QStringLiteral("F%1").arg(i);
    Combo1->addItems(keys);
    frameLayout->addWidget(Combo1);
    layout->addWidget(frame);

    for (const char *text : {"Some key combinations may not work, please experiment.",
                             "Ctrl + F12 cannot be altered.",
                             "This will override the [Windows] + S key assignment.  ",
                             "Windows 10: The assignment of the Windows Key + [Key] alone will not work",
                             "Other machines on the network will not see changes, until rebooted"})
        layout->addWidget(new QLabel(QString::fromLatin1(text), this));

    auto *buttons = new QHBoxLayout;
    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command2 = new QPushButton(QStringLiteral("Reset"), this);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    layout->addLayout(buttons);
    connect(Command1, &QPushButton::clicked, this, &frmHotKeyAssign::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmHotKeyAssign::Command2_Click);
    Form_Load();
}

void frmHotKeyAssign::Form_Load()
{
    SetWindowTopMost(this);
    Check1[0]->setChecked(hotKey_.KeyShift);
    Check1[1]->setChecked(hotKey_.KeyCtrl);
    Check1[2]->setChecked(hotKey_.KeyAlt);
    Check1[3]->setChecked(hotKey_.KeyWin);
    // The number at the start of KeyMain; none gives 0, shown as "S".
    const QString main = hotKey_.KeyMain.trimmed();
    int digits = 0;
    while (digits < main.size() && main[digits].isDigit() && main[digits].unicode() < 128)
        ++digits;
    Combo1->setEditText(zHotKey::TranslateComboFromKey(main.left(digits).toInt()));
}

void frmHotKeyAssign::Command2_Click()
{
    Check1[0]->setChecked(false);
    Check1[1]->setChecked(false);
    Check1[2]->setChecked(false);
    Check1[3]->setChecked(true);
    Combo1->setEditText(QStringLiteral("S"));
}

void frmHotKeyAssign::Command1_Click()
{
    const QVariant code = zHotKey::TranslateHotFromCombo(Combo1->currentText());
    const QString chosen = Combo1->currentText().trimmed();
    if (!code.isValid() && chosen.size() == 1) {
        TopMsgBox(QStringLiteral("\"%1\" cannot be a hot key: the code of this character is the "
                                 "code of another key. Please choose a letter, a digit, one of "
                                 ": ; < = > ? @, NumKey0 to NumKey9 or F1 to F12.")
                      .arg(chosen),
                  vbExclamation);
        return;
    }
    if (!code.isValid()) {
        TopMsgBox(QStringLiteral("\"%1\" is not a key that can be used. Please choose a letter, a "
                                 "digit, NumKey0 to NumKey9 or F1 to F12.")
                      .arg(Combo1->currentText()),
                  vbExclamation);
        return;
    }
    x11::HotKeyCombination key;
    key.virtualKey = code.toInt();
    key.shift = Check1[0]->isChecked();
    key.ctrl = Check1[1]->isChecked();
    key.alt = Check1[2]->isChecked();
    key.win = Check1[3]->isChecked();
    if (zHotKey::IsFixedHotKey(key)) {
        TopMsgBox(QStringLiteral("%1 is a fixed hot key of the program. Please choose another "
                                 "combination.").arg(x11::HotKeyText(key)),
                  vbExclamation);
        return;
    }
    hotKey_.KeyShift = key.shift;
    hotKey_.KeyCtrl = key.ctrl;
    hotKey_.KeyAlt = key.alt;
    hotKey_.KeyWin = key.win;
    hotKey_.KeyMain = QString::number(key.virtualKey);
    // A key that could not be set (the user has been told why) leaves the old key in force
    // and the dialog open for another choice; a key set but not saved works for this run.
    if (!hotKey_.Save() && hotKey_.Combination() != key)
        return;
    accept();
}

} // namespace korval
