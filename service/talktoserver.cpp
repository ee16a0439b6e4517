#include "common/filenames.h"
#include "service/talktoserver.h"

#include "common/files.h"
#include "common/scrambler.h"
#include "common/text.h"
#include "common/topbox.h"
#include "korval_version.h"
#include "service/cursor.h"
#include "service/identity.h"
#include "service/query.h"

#include <QUrl>

namespace korval::service {

namespace {
const QString CrLf = QStringLiteral("\r\n");

QString Formatted4(double value)
{
    return QString::number(value, 'f', 4);
}

// A silent definitions request: the reply, and the version its "DefinitionsVersion" names (0
// when the request failed or the reply names no version). Definitions say which keys reach
// other programs, so they are taken only over https with a verified certificate: a
// definitions address that is not https is refused and logged, nothing is sent, and the
// definitions in use stay.
double RequestDefinitions(TalkToServerClass &talk, const QString &url, QString &reply)
{
    if (QUrl(url).scheme().compare(u"https", Qt::CaseInsensitive) != 0) {
        LogError(QStringLiteral("Definitions refused: the service's definitions are taken only over https"),
                 QUrl(url).scheme());
        return 0;
    }
    QUrl from;
    if (!talk.RequestInformationFromServer(url, reply, true, &from))
        return 0;
    if (from.scheme().compare(u"https", Qt::CaseInsensitive) != 0) {
        LogError(QStringLiteral("Definitions refused: the reply did not come over https"), from.scheme());
        return 0;
    }
    return LeadingNumber(ReplyTag(u' ' + reply, QStringLiteral("DefinitionsVersion")));
}
} // namespace

ReplyCheck CheckServiceReply(const QString &answer, bool Silent)
{
    ReplyCheck c;
    c.reply = answer;
    c.reply.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    if (c.reply == u"TimeOut") {
        c.timedOut = true;
        return c;
    }
    c.message = ReplyTag(c.reply, QStringLiteral("ErrorMessage"));
    QString confirm = ReplyTag(c.reply, QStringLiteral("Confirm"));
    if (confirm.isEmpty())
        confirm = ReplyTag(c.reply, QStringLiteral("confirm"));
    c.confirmed = confirm == u"Yes";
    c.result = c.confirmed || Silent;
    c.errorBox = !c.result;
    return c;
}

TalkToServerClass::TalkToServerClass(ServiceContext &context, HttpTransport &transport,
                                     IdentityClass &identity)
    : AdminServerURL(context.Settings.AdminServerURL),
      AdminServerURLSecure(context.Settings.AdminServerURLSecure), context_(context),
      transport_(transport), identity_(identity)
{
}

QString TalkToServerClass::getCreateAccountURL() const
{
    return AdminServerURL + QStringLiteral("/CreateAccount.aspx?");
}

StaticPageEntry TalkToServerClass::StaticPage(const QString &id) const
{
    const ServiceSettings &s = context_.Settings;
    const QString &help = s.HelpSiteURL;
    const int coid = identity_.COID;
    const int domain = identity_.CO_Domain_ID;
    const auto report = [&](const QString &path, bool rep) {
        ServiceQuery q(AdminServerURL + path);
        q.Add(QStringLiteral("?ID="), coid).Add(QStringLiteral("&DO="), domain);
        if (rep)
            q.Add(QStringLiteral("&rep="), 1);
        return q.Url();
    };
    struct Row {
        const char16_t *key;
        QString address;
        const char16_t *title;
    };
    const Row rows[] = {
        {u"dirRights", s.HelpSite2URL + QStringLiteral("/postcode-desktop-software/directory-rights-error.htm"), u"Help on directory rights"},
        {u"DesktopVideo", help + QStringLiteral("/videoWizard/Slide_11.html"), u"Demo video"},
        {u"AdvSearchhelp", help + QStringLiteral("/postcode_address_search_options.htm#Wildcard"), u"Advanced Search Help"},
        {u"Terms", help + QStringLiteral("/FAQ_terms_and_conditions.htm"), u"Terms"},
        {u"mnuSearch", help + QStringLiteral("/postcode_address_search_options.htm"), u"Search Options"},
        {u"RemoteSupport", s.RemoteSupportURL + QStringLiteral("/"), u"Remote Support web site"},
        {u"ManageAccount",
         ServiceQuery(AdminServerURLSecure + QStringLiteral("/WebAccountLogin.aspx"))
             .Add(QStringLiteral("?do="), domain)
             .AddScrambled(QStringLiteral("&id="), QString::number(coid))
             .Url(),
         u"Manage my account on-line"},
        {u"mnuStatement", report(QStringLiteral("/ReportStatement.aspx"), true), u"Statement report"},
        {u"mnuApplication", help + QStringLiteral("/desktop_postcode_finder_software.htm"), u"Make work with Application"},
        {u"OnLineManual", help + QStringLiteral("/windows_desktop_software.htm"), u"Online Manual"},
        {u"WebOnLineManual", help + QStringLiteral("/windows_desktop_software.htm"), u"Online Manual for Web Page Lookup"},
        {u"HomePage", context_.Words().HomePage(), u"Home Page"},
        {u"FAQ", help + QStringLiteral("/windows-desktop-software-common-q.htm"), u"Frequently Asked Questions"},
        {u"mnuTroubleShooting", help + QStringLiteral("/windows-desktop-software-common-q.htm"), u"Trouble shooting"},
        {u"Firewall", help + QStringLiteral("/software/TroubleShooting.htm#Firewall"), u"Trouble shooting firewall"},
        {u"Support", s.RemoteSupportURL, u"Tavoly Postcode Remote Support"},
        {u"mnuInstOnAnother", help + QStringLiteral("/software/OnLineManual.htm#InstallOnPC"), u"Install on another computer"},
        {u"mnuInstallOnLaptop", help + QStringLiteral("/software/OnLineManual.htm#InstallOnLaptop"), u"Install on a remote Lap top computer"},
        {u"mnuSugestApp", report(QStringLiteral("/SugestApp.aspx"), false), u"Suggest an Application to interface with"},
        {u"CheckForUpgrades", help + QStringLiteral("/software/upgrade.htm"), u"Check for upgrades"},
        {u"UseageReports", report(QStringLiteral("/ReportUseAge.aspx"), true), u"Useage report"},
        {u"mnuSupportQ", report(QStringLiteral("/SupportQ.aspx"), false), u"Support Question"},
    };
    for (const Row &row : rows)
        if (id == QStringView(row.key))
            return {row.address, QString::fromUtf16(row.title), true};
    return {id, QString(), false};
}

void TalkToServerClass::GotoStaticPage(const QString &id, bool suppressMessage)
{
    const StaticPageEntry page = StaticPage(id);
    // Addresses that are no page key come from replies and tips: only web pages open.
    if (!page.isKey && !IsWebAddress(page.address)) {
        LogError(QStringLiteral("Page not opened: not an http or https address"));
        return;
    }
    MainWindowLink &window = context_.Window();
    window.HideMeNow(false);
    if (id == u"CheckForUpgrades")
        context_.Defs().SetCurrentProgVersionNo(0);
    if (suppressMessage) {
        window.SaveReturnedData(QString());
        context_.Open(page.address);
        return;
    }
    const QString last = context_.UseLocalDataFlg
                             ? QStringLiteral("You may not have internet access?   Continue?")
                             : QStringLiteral("Continue?");
    const QString question = QStringLiteral("This option will take you to our web site and display a page on '")
                             + page.title + u'\'' + CrLf + CrLf + last + CrLf;
    if (TopMsgBox(question, vbYesNo + vbQuestion, ProgramTitle()) == vbYes)
        context_.Open(page.address);
    else
        window.ShowMainWindow();
}

bool TalkToServerClass::RequestInformationFromServer(const QString &strUrl, QString &RetrurnedData,
                                                     bool Silent, QUrl *repliedFrom)
{
    if (context_.StopWatchFlg)
        StartStopwatch();
    const ReplyCheck c = CheckServiceReply(transport_.GetURL(strUrl, repliedFrom), Silent);
    bool result = false;
    if (c.timedOut) {
        context_.Window().ShowCannotReachServer();
    } else {
        RetrurnedData = c.reply;
        result = c.result;
        if (c.errorBox)
            TopMsgBox(QStringLiteral("Error : ") + c.message, vbCritical + vbOKOnly, ProgramTitle());
    }
    const QString logged = QStringLiteral("RequestInformationFromServer") + LoggedUrl(strUrl);
    LogActivity(logged, QVariantList(10, QString()));
    if (context_.StopWatchFlg)
        WriteStopWatchLine(logged);
    return result;
}

QString TalkToServerClass::DownloadVersionText()
{
    const QString text = QString::number(KORVAL_VERSION_MAJOR) + u'.'
                         + QStringLiteral("%1").arg(KORVAL_VERSION_MINOR, 2, 10, QChar(u'0'))
                         + QString::number(KORVAL_VERSION_REVISION);
    return NumberText(text.toDouble());
}

bool TalkToServerClass::DownloadNewDefinions()
{
    return DownloadNewDefinions(identity_.CO_COUNTRY);
}

bool TalkToServerClass::DownloadNewDefinions(const QString &country)
{
    const QString url = ServiceQuery(AdminServerURLSecure + QStringLiteral("/GetDefinitions.aspx?"))
                            .Add(QStringLiteral("?pv="), DownloadVersionText())
                            .Add(QStringLiteral("&co="), country)
                            .Url();
    QString reply;
    const double version = RequestDefinitions(*this, url, reply);
    if (version <= 0)
        return false;
    DefinitionStoreLink &defs = context_.Defs();
    defs.SetCurrentDefVersionNo(version);
    context_.Window().SetCaption(QStringLiteral("Upgraded your Definitions to V") + Formatted4(version));
    defs.Save(reply);
    defs.Init();
    LogActivity(QStringLiteral("Definition upgraded to V") + Formatted4(version), QVariantList(10, QString()));
    if (context_.StopWatchFlg)
        WriteStopWatchLine(QStringLiteral("Definition upgraded"), u'V' + Formatted4(version));
    return true;
}

void TalkToServerClass::UpdateDefintions()
{
    const QString url = ServiceQuery(AdminServerURLSecure + QStringLiteral("/GetDefinitions.aspx"))
                            .Add(QStringLiteral("?ver="), GetVersionText())
                            .Add(QStringLiteral("&CO="), identity_.CO_COUNTRY)
                            .Url();
    QString reply;
    if (RequestDefinitions(*this, url, reply) > 0)
        WriteTextFile(JoinPath(context_.DataPath, DefinitionsFileName), reply);
}

void TalkToServerClass::SendDefTOServer(const QString &Desc, const QString &WindowDef,
                                        const QString &Def, const QString &ApplicationTitle,
                                        const QString &ChildWindowTitle)
{
    const QString head = AdminServerURL + QStringLiteral("/SendDefinition.aspx");
    ServiceQuery first(head);
    first.Add(QStringLiteral("?CO="), identity_.COID)
        .Add(QStringLiteral("&DOID="), identity_.CO_Domain_ID)
        .AddScrambled(QStringLiteral("&D="), Desc)
        .AddScrambled(QStringLiteral("&W="), WindowDef)
        .AddScrambled(QStringLiteral("&Ti="), ApplicationTitle)
        .AddScrambled(QStringLiteral("&Wt="), ChildWindowTitle);
    ServiceQuery second(head);
    second.Add(QStringLiteral("?CO="), identity_.COID)
        .AddScrambled(QStringLiteral("&D="), Desc)
        .AddScrambled(QStringLiteral("&De="), Def);
    for (const ServiceQuery *q : {&first, &second}) {
        if (!q->ok()) {
            LogError(QStringLiteral("Definition not sent: a text cannot be scrambled"));
            continue;
        }
        QString reply;
        RequestInformationFromServer(q->Url(), reply, false);
    }
}

bool TalkToServerClass::GetExitistingAccount(int COID, const QString &Password)
{
    const BusyCursor busy;
    ServiceQuery q(AdminServerURL + QStringLiteral("/GetExistingAccount.aspx?"));
    q.AddScrambled(QStringLiteral("COID="), QString::number(COID))
        .AddScrambled(QStringLiteral("&Ps="), Password);
    if (!q.ok()) {
        TopMsgBox(QStringLiteral("Error : The password holds characters that cannot be sent."),
                  vbCritical + vbOKOnly, ProgramTitle());
        return false;
    }
    QString reply;
    if (!RequestInformationFromServer(q.Url(), reply, false))
        return false;

    AccountRecord account;
    account.COID = COID;
    account.CO_Password = Password;
    bool readable = true;
    account.CO_COMPANY = DecodeText(ReplyTag(reply, QStringLiteral("CO_COMPANY")), &readable);
    account.CO_COUNTY = ReplyTag(reply, QStringLiteral("CO_COUNTY"));
    account.CO_COUNTRY = ReplyTag(reply, QStringLiteral("CO_COUNTRY"));
    readable = WholeNumber(ReplyTag(reply, QStringLiteral("CO_Domain_ID")), account.CO_Domain_ID) && readable;
    account.CO_e_mail_address = ReplyTag(reply, QStringLiteral("CO_e_mail_address"));
    account.CO_LINE1 = ReplyTag(reply, QStringLiteral("CO_LINE1"));
    account.CO_LINE2 = ReplyTag(reply, QStringLiteral("CO_LINE2"));
    account.CO_LINE3 = ReplyTag(reply, QStringLiteral("CO_LINE3"));
    account.CO_TOWN = ReplyTag(reply, QStringLiteral("CO_TOWN"));
    account.CO_Contact_Name = ReplyTag(reply, QStringLiteral("CO_Contact_Name"));
    account.CO_POSTCODE = ReplyTag(reply, QStringLiteral("CO_POSTCODE"));
    const QString source = ReplyTag(reply, QStringLiteral("CO_Source_ID"));
    if (!source.trimmed().isEmpty())
        readable = WholeNumber(source, account.CO_Source_ID) && readable;
    if (!readable) {
        LogError(QStringLiteral("Existing account reply could not be read"));
        TopMsgBox(QStringLiteral("Error : The service's reply for this account could not be read.   Please try again later."),
                  vbCritical + vbOKOnly, ProgramTitle());
        return false;
    }
    identity_.TakeOver(account);
    identity_.SaveOrReport();
    return true;
}

} // namespace korval::service
