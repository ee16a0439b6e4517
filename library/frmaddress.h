// The find-an-address dialog of the library: the caller hands the whole search to it; the
// user types a postcode (or address words, optionally ", house"), picks a line and the full
// record lands in the class's result properties.
#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace korval::library {

class TavolyPostCode;

// The title of the dialog's own boxes.
inline const QString DialogBoxTitle = QStringLiteral("Tavoly Postcode Lookup");

class frmAddress : public QDialog {
    Q_OBJECT
public:
    explicit frmAddress(TavolyPostCode *AddressObj, QWidget *parent = nullptr);
    ~frmAddress() override;

    // Public fields the opening method sets.
    QString PostcodePrimer;
    TavolyPostCode *AddressObj;
    bool DisplayErrors = false;
    QString path;
    bool ret = false;
    bool GotoHelp = false;

    // Switches the one-shot start-up step on (it runs as soon as the modal display starts).
    void AboutToDisplay() { Timer1.start(); }
    // Fetches the record of the selected line and closes the dialog.
    void selectaddress();

    // Controls, by their names.
    QLabel *Label1;
    QLineEdit *InpPostcode;
    QPushButton *Command2;
    QLabel *Label10;
    QListWidget *AddressList;
    QLabel *Label2;
    QPushButton *Command1;
    QPushButton *Command3;  // what Enter does
    QPushButton *Command4;  // what Escape does
    QWidget *picClicker[2];
    QTimer Timer1;

    // The handlers, callable as the events would call them.
    void Command2_Click();
    void Command1_Click();
    void Command3_Click();
    void Command4_Click();
    void Label10_Click();
    void Timer1_Timer();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void StopAction();
    void SetBusyPointer(bool busy);
    bool m_busyPointer = false;
};

} // namespace korval::library
