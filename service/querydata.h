// One address search against the lookup service ("AppQueryData.aspx").
#pragma once

#include "service/servicecontext.h"

#include <QString>

namespace korval::service {

class IdentityClass;
class TalkToServerClass;

class Querydata {
public:
    Querydata(ServiceContext &context, TalkToServerClass &talk, IdentityClass &identity)
        : context_(context), talk_(talk), identity_(identity) {}

    // In.
    QString Query_PostCode;  // changed in place: "!" "\"" "£" "$" "%" "^" "&" "(" ")" become digits
    QString Query_Building;
    QString Query_County;
    QString Query_Town;
    QString Query_Organisation;
    QString Query_Street;
    QString Query_Country;
    // A query of the service's guest account (the account dialog's own address lookup): it
    // never repairs the installation's password and never changes the installation's account.
    bool GuestQuery = false;

    // Out.
    double CurrentProgVersionNo = 0;
    double CurrentDefVersionNo = 0;
    QString CO_COUNTRY;
    int CO_Domain_ID = 0;
    QString Pop_Message;
    QString SmallMessageLine;
    QString SmallMessageLineLink;
    QString AddressData;

    // The request address for the account values given (Query_PostCode is changed first).
    QString BuildUrl(int COID, const QString &Username, const QString &InPassword);

    // Sends the search. True when the service confirmed it and the results were taken over.
    // `InPassword` is replaced when the user enters a new password; `COID` receives the
    // reply's account number. `AdvSearch` (may be null) checks the lookup lists when
    // `checkForLookupListUpdate`.
    bool Run(const QString &Username, QString &InPassword, int &COID, LookupListCheck *AdvSearch,
             bool checkForLookupListUpdate);

private:
    ServiceContext &context_;
    TalkToServerClass &talk_;
    IdentityClass &identity_;
};

} // namespace korval::service
