// The main program's client of the lookup service: the base URLs, the central request with
// its common reply check, the service pages, the definitions exchange and the takeover of an
// existing account.
#pragma once

#include "service/query.h"
#include "service/servicecontext.h"
#include "service/transport.h"

#include <QString>
#include <QUrl>

namespace korval::service {

class IdentityClass;

// What the common reply check makes of one transport answer.
struct ReplyCheck {
    QString reply;         // the answer with every "&amp;" turned into "&"
    bool timedOut = false; // the answer was "TimeOut"
    bool confirmed = false;
    bool result = false;   // what RequestInformationFromServer returns
    bool errorBox = false; // "Error : " + message is shown
    QString message;       // the ErrorMessage tag
};
// Confirmed: the tag Confirm is "Yes" (exact), or, when Confirm is empty, the lower-case tag
// "<confirm>" is. A silent check counts every answer but "TimeOut" as success.
ReplyCheck CheckServiceReply(const QString &answer, bool Silent);

// One entry of the service pages.
struct StaticPageEntry {
    QString address;
    QString title;
    bool isKey = false;  // false: the text was no page key and is taken as the address
};

class TalkToServerClass {
public:
    TalkToServerClass(ServiceContext &context, HttpTransport &transport, IdentityClass &identity);

    QString AdminServerURL;
    QString AdminServerURLSecure;

    // AdminServerURL + "/CreateAccount.aspx?".
    QString getCreateAccountURL() const;

    // The address and title of a page key (exact case); any other text is its own address.
    StaticPageEntry StaticPage(const QString &id) const;
    // Hides the main window and opens the page in the browser, after a Yes/No question unless
    // `suppressMessage`. A text that is no key opens only when it is an http or https address.
    void GotoStaticPage(const QString &id, bool suppressMessage);

    // One service request: True when the reply is confirmed (or, `Silent`, for any reply but a
    // time-out). `RetrurnedData` receives the reply; it keeps its value after a time-out.
    // `repliedFrom`, when given, receives the address the reply came from (after redirects).
    bool RequestInformationFromServer(const QString &strUrl, QString &RetrurnedData, bool Silent,
                                      QUrl *repliedFrom = nullptr);

    // Definitions exchange: fetched from AdminServerURLSecure, and only over https (an http
    // address is refused and logged, the definitions in use stay).
    bool DownloadNewDefinions();
    // The same for the definitions of `country` (a guest query's country, which is not stored).
    bool DownloadNewDefinions(const QString &country);
    void UpdateDefintions();
    void SendDefTOServer(const QString &Desc, const QString &WindowDef, const QString &Def,
                         const QString &ApplicationTitle, const QString &ChildWindowTitle);
    // The program version numbers these requests send: 2.7.2 gives 2.072 for a download.
    static QString DownloadVersionText();

    // Takes over an account that exists on the service. The reply is read whole into a new
    // record first; the account is replaced only when every value could be read, then saved.
    bool GetExitistingAccount(int COID, const QString &Password);

    ServiceContext &Context() const { return context_; }
    HttpTransport &Transport() const { return transport_; }

private:
    ServiceContext &context_;
    HttpTransport &transport_;
    IdentityClass &identity_;
};

} // namespace korval::service
