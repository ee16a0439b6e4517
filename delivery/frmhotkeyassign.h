// "Set Hot Keys": the dialog in which the user changes his hot key.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>

namespace korval {

class zHotKey;

class frmHotKeyAssign : public QDialog {
    Q_OBJECT
public:
    // Works on the given hot key (the program-wide HotKey); `parent` may be null.
    explicit frmHotKeyAssign(zHotKey &hotKey, QWidget *parent = nullptr);

    QCheckBox *Check1[4] = {};  // 0 "Shift", 1 "Ctrl", 2 "Alt", 3 "Windows Key"
    QComboBox *Combo1 = nullptr;
    QPushButton *Command1 = nullptr;  // "OK"
    QPushButton *Command2 = nullptr;  // "Reset"

    void Form_Load();
    void Command1_Click();
    void Command2_Click();

private:
    zHotKey &hotKey_;
};

} // namespace korval
