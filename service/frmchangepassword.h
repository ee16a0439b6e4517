// "Change Password": takes over a password that was changed on the service's pages.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace korval::service {

class IdentityClass;

class frmChangePassword : public QDialog {
    Q_OBJECT
public:
    explicit frmChangePassword(IdentityClass &identity, QWidget *parent = nullptr);

    // 1 a new password was stored, 0 cancelled or closed.
    int ret = 0;
    bool Validate();

    QLineEdit *Text1;
    QPushButton *Command1;
    QPushButton *Command2;

private:
    void Command1_Click();
    void Command2_Click();

    IdentityClass &identity_;
};

} // namespace korval::service
