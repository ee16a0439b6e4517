// The account form of a new installation: the details of the new account, an address lookup
// by postcode, the terms, and the creation request.
#pragma once

#include "service/servicecontext.h"

#include <QDialog>
#include <QLabel>
#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QTimer;

namespace korval::service {

class IdentityClass;
class TalkToServerClass;

// A label that reports a click.
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> clicked;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

class frmOpenAccount : public QDialog {
    Q_OBJECT
public:
    frmOpenAccount(ServiceContext &context, TalkToServerClass &talk, IdentityClass &identity,
                   QWidget *parent = nullptr);

    // Shows the form modally until the account is created or the form is closed; after each
    // address lookup it shows itself again.
    void Run();

    QString GetCountrySelected() const;  // "UK" or "US"
    void SetCountry();
    bool Validate();
    // The address arrives upper-cased.
    static bool ValidateEmail(const QString &strEmail);
    static bool EXTisOK(const QString &sEXT);
    // The accepted e-mail endings, upper-cased.
    static const QString &EmailEndings();

    QFrame *Frame1;
    QComboBox *txtCountry;
    QComboBox *txtSource;
    QLineEdit *txtName;
    QLineEdit *txte_mail;
    QLineEdit *txtPassword;
    QLineEdit *txtCompany;
    QLabel *Label3;
    QLineEdit *txtPostcode;
    QPushButton *Command2;
    QLabel *Label6;
    QLabel *Label5;
    QLabel *Label4;
    QLineEdit *txtLine1;
    QLineEdit *txtLine2;
    QLineEdit *txtLine3;
    QLineEdit *txtTown;
    QLineEdit *txtCounty;
    QCheckBox *InpHTML;
    QCheckBox *InpTermsChk;
    ClickLabel *Label1;
    QPushButton *Command1;
    QTimer *Timer2;

private:
    void txtCountry_Click();
    void PostcodeChanged();
    void Timer2_Timer();
    void Label1_Click();
    void Command2_Click();
    void Command1_Click();

    ServiceContext &context_;
    TalkToServerClass &talk_;
    IdentityClass &identity_;
    bool lookupRequested_ = false;
    bool created_ = false;
};

} // namespace korval::service
