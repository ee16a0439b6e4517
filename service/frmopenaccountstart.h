// "Address Lookup:Open or Select existing Account": the first dialog of a new installation.
#pragma once

#include "service/servicecontext.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace korval::service {

class IdentityClass;
class TalkToServerClass;

class FrmOpenAccountStart : public QDialog {
    Q_OBJECT
public:
    FrmOpenAccountStart(ServiceContext &context, TalkToServerClass &talk, IdentityClass &identity,
                        QWidget *parent = nullptr);

    // 9 the window was closed (quit), 0 open a new account, 1 an existing account was taken over.
    int ret = 9;

    QPushButton *Command1;  // "Open a new account"
    QLineEdit *InpCoID;     // account number: digits only
    QLineEdit *InpPassword;
    QPushButton *Command2;  // "Use existing account"

private:
    void Command1_Click();
    void Command2_Click();

    ServiceContext &context_;
    TalkToServerClass &talk_;
    IdentityClass &identity_;
};

} // namespace korval::service
