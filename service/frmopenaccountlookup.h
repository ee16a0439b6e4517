// The account form's own address lookup: an address query for its postcode with the service's
// guest account, a list to pick from, and the chosen record copied into the account form.
#pragma once

#include "service/servicecontext.h"

#include <QDate>
#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QLineEdit;
class QPushButton;
class QTimer;

namespace korval::service {

class IdentityClass;
class TalkToServerClass;
class frmOpenAccount;

// The guest password of a day: the query's (eight digits) or the record request's (six).
QString GuestPassword(const ServiceSettings &settings, bool forQuery, const QDate &day = QDate::currentDate());

class frmOpenAccountLookup : public QDialog {
    Q_OBJECT
public:
    frmOpenAccountLookup(ServiceContext &context, TalkToServerClass &talk, IdentityClass &identity,
                         frmOpenAccount &form, QWidget *parent = nullptr);

    static constexpr int MaximumLines = 1001;

    void GetAddress();
    void SelectAddress();
    // The record ids of the listed lines, in list order.
    const QStringList &RecordIds() const { return recordIds_; }

    QLineEdit *txtPostcode;
    QListWidget *lstItems;
    QPushButton *Command1;
    QLabel *Label1;
    QLabel *Label3;
    QTimer *Timer1;

private:
    void Timer1_Timer();
    void Choose();

    ServiceContext &context_;
    TalkToServerClass &talk_;
    IdentityClass &identity_;
    frmOpenAccount &form_;
    QStringList recordIds_;
};

} // namespace korval::service
