// The copy box of the clipboard delivery: the built text, shown for the user to see, and a
// "Copy" button.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace korval::lookupwindow {

class frmCopy : public QDialog {
    Q_OBJECT
public:
    explicit frmCopy(QWidget *parent = nullptr);
    QPlainTextEdit *InpCopyData = nullptr;
    QPushButton *Command1 = nullptr;  // "Copy"
    int ret = 0;                      // 1 after "Copy"
};

} // namespace korval::lookupwindow
