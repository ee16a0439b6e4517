// The start-up notices: the splash window, the one-line notice strip and, for the clipboard
// delivery, the same strip closing itself.
#pragma once

#include <QDialog>
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

namespace korval::lookupwindow {

// The start-up splash: program name, version and the notice on the address data. Shown
// modally; it hides itself after 4 seconds and is never unloaded by its own code.
class frmSplash : public QDialog {
    Q_OBJECT
public:
    explicit frmSplash(QWidget *parent = nullptr);
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QTimer *Timer1 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
};

// The notice strip: one line of text and a Cancel button that only records the press.
class FrmSpalshFirst : public QWidget {
    Q_OBJECT
public:
    explicit FrmSpalshFirst(QWidget *parent = nullptr);
    QLabel *Label1 = nullptr;
    QPushButton *Command1 = nullptr;
    QTimer *Timer1 = nullptr;  // 5 s, stopped at load: a caller starts it to close the strip
    bool CancelFlg = false;
};

// The internet-access test, shown modally at the first start of a version in service mode.
// `ret`: 1 when the test passed or was skipped, 0 when it was cancelled (or closed).
class FrmFirewall : public QDialog {
    Q_OBJECT
public:
    explicit FrmFirewall(QWidget *parent = nullptr);
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;     // "By-pass test for demo"
    QPushButton *Command1 = nullptr;  // "Test Internet Connection"
    QPushButton *Command2 = nullptr;  // "Cancel"
    int ret = 0;

    void Command1_Click();
    void Command2_Click();
    void Label1_DblClick();
    void Label5_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The splash caption's version: of the last five characters of the program's name, the
// first, ".", the next two, ".", the last two ("KORVAL_V020702" gives "2.07.02").
QString SplashVersion(const QString &programName);

} // namespace korval::lookupwindow
