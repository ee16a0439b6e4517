#include "service/querydata.h"

#include "common/files.h"
#include "common/scrambler.h"
#include "common/text.h"
#include "common/topbox.h"
#include "service/frmchangepassword.h"
#include "service/identity.h"
#include "service/query.h"
#include "service/talktoserver.h"

#include <QApplication>

namespace korval::service {

namespace {
double FirstNumber(const QString &text)
{
    int start = 0;
    int end = 0;
    return GetNumberFromText(text, start, end, false).toDouble();
}
} // namespace

QString Querydata::BuildUrl(int COID, const QString &Username, const QString &InPassword)
{
    MainWindowLink &window = context_.Window();
    QString country = Query_Country;
    if (window.StreetLevelSearches())
        country += u'T';
    if (window.GetGeoData())
        country += QStringLiteral("FZ");
    static const QList<QPair<QString, QString>> replacements = {
        {QStringLiteral("!"), QStringLiteral("1")}, {QStringLiteral("\""), QStringLiteral("2")},
        {QStringLiteral("\u00a3"), QStringLiteral("3")}, {QStringLiteral("$"), QStringLiteral("4")},
        {QStringLiteral("%"), QStringLiteral("5")}, {QStringLiteral("^"), QStringLiteral("6")},
        {QStringLiteral("&"), QStringLiteral("7")}, {QStringLiteral("("), QStringLiteral("9")},
        {QStringLiteral(")"), QStringLiteral("0")},
    };
    for (const auto &[from, to] : replacements)
        Query_PostCode.replace(from, to);

    ServiceQuery q(talk_.AdminServerURL + QStringLiteral("/AppQueryData.aspx"));
    q.Add(QStringLiteral("?co="), COID)
        .AddScrambled(QStringLiteral("&ps="), InPassword)
        .AddScrambled(QStringLiteral("&us="), Username)
        .Add(QStringLiteral("&pv="), NumberText(context_.Defs().CurrentProgVersionNo()))
        .Add(QStringLiteral("&cu="), country)
        .Add(QStringLiteral("&ho="), window.GeoHomePostcode());
    const QPair<QString, const QString *> optional[] = {
        {QStringLiteral("&Postcode="), &Query_PostCode}, {QStringLiteral("&County="), &Query_County},
        {QStringLiteral("&Town="), &Query_Town}, {QStringLiteral("&Street="), &Query_Street},
        {QStringLiteral("&Building="), &Query_Building},
        {QStringLiteral("&Organisation="), &Query_Organisation},
    };
    for (const auto &[lead, value] : optional)
        if (!value->isEmpty())
            q.Add(lead, *value);
    q.Add(QStringLiteral("&ap="), context_.Defs().InterfaceWithDefinitionID());
    return q.Url();
}

bool Querydata::Run(const QString &Username, QString &InPassword, int &COID,
                    LookupListCheck *AdvSearch, bool checkForLookupListUpdate)
{
    MainWindowLink &window = context_.Window();
    QString reply;
    for (;;) {
        const QString url = BuildUrl(COID, Username, InPassword);
        if (url.isEmpty()) {
            // Nothing can be sent: say which characters stand in the way.
            LogError(QStringLiteral("Query not sent: an account value cannot be scrambled"));
            const QString inName = CharactersNotScrambled(Username);
            const QString inPassword = CharactersNotScrambled(InPassword);
            QString why = QStringLiteral("Your search could not be sent to the lookup service:");
            if (!inName.isEmpty())
                why += QStringLiteral("\r\nyour user name holds characters that cannot be sent (") + inName + u')';
            if (!inPassword.isEmpty())
                why += QStringLiteral("\r\nthe account password holds characters that cannot be sent (") + inPassword
                       + QStringLiteral("); please change the password on the lookup service's web site");
            window.SetCaption(QStringLiteral("The search could not be sent"));
            TopMsgBox(why, vbCritical + vbOKOnly, ProgramTitle());
            return false;
        }
        if (context_.StopWatchFlg)
            StartStopwatch();
        reply = talk_.Transport().GetURL(url);
        if (reply == u"TimeOut") {
            window.ShowCannotReachServer();
            LogError(QStringLiteral("Find Our Server Timed out"));
            if (context_.StopWatchFlg)
                WriteStopWatchLine(QStringLiteral("Quesry Data Timed out"));
            return false;
        }
        QString message = ReplyTag(reply, QStringLiteral("ErrorMessage"));
        if (ReplyTag(reply, QStringLiteral("Confirm")) == u"Yes")
            break;

        if (message.isEmpty())
            message = reply;
        TopMsgBox(message, vbCritical + vbOKOnly, ProgramTitle());
        if (GuestQuery || !UpperInvariant(message).contains(QStringLiteral("INCORRECT PASSWORD")))
            return false;
        window.HideMainWindow();
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        int ret = 0;
        {
            frmChangePassword dialog(identity_);
            dialog.exec();
            ret = dialog.ret;
        }
        window.ShowMainWindow();
        if (ret != 1)
            return false;
        InPassword = identity_.CO_Password;
    }

    const QString listVersion = ReplyTag(reply, QStringLiteral("LookupListVersion"));
    if (checkForLookupListUpdate && AdvSearch)
        AdvSearch->CheckForAddressUpdates(listVersion);

    // The values in the order they are read; one that is not a whole number ends the search.
    int number = 0;
    if (!WholeNumber(ReplyTag(reply, QStringLiteral("COID")), number))
        return false;
    COID = number;
    CurrentProgVersionNo = FirstNumber(ReplyTag(reply, QStringLiteral("CurrentProgVersionNo")));
    CurrentDefVersionNo = FirstNumber(ReplyTag(reply, QStringLiteral("CurrentDefVersionNo")));
    CO_COUNTRY = ReplyTag(reply, QStringLiteral("CO_COUNTRY"));
    if (!WholeNumber(ReplyTag(reply, QStringLiteral("CO_Domain_ID")), CO_Domain_ID))
        return false;
    Pop_Message = ReplyTag(reply, QStringLiteral("Pop_Message"));
    SmallMessageLine = ReplyTag(reply, QStringLiteral("SmallMessageLine"));
    SmallMessageLineLink = ReplyTag(reply, QStringLiteral("SmallMessageLineLink"));
    AddressData = ReplyTag(reply, QStringLiteral("AddressData"));

    if (!Pop_Message.isEmpty()) {
        TopMsgBox(Pop_Message, vbInformation + vbOKOnly, context_.Words().GenericProgramName());
        return false;
    }

    // Keep the installation's account in step with the service (never for the guest).
    if (!GuestQuery) {
        WordingLink &words = context_.Words();
        if (CO_Domain_ID != identity_.CO_Domain_ID) {
            identity_.CO_Domain_ID = CO_Domain_ID;
            int domain = identity_.CO_Domain_ID;
            words.load(identity_.CO_COUNTRY, domain, true);
            identity_.Save();
        }
        if (CO_COUNTRY != identity_.CO_COUNTRY) {
            identity_.CO_COUNTRY = CO_COUNTRY;
            int domain = identity_.CO_Domain_ID;
            words.load(identity_.CO_COUNTRY, domain,
                       identity_.CO_Domain_ID == 3 || identity_.CO_Domain_ID == 4);
            words.SetLookupWord(CO_COUNTRY == u"UK" ? QStringLiteral("Postcode")
                                                    : QStringLiteral("Zip Code"));
            identity_.Save();
        }
    }

    DefinitionStoreLink &defs = context_.Defs();
    if (QString::number(defs.CurrentDefVersionNo(), 'f', 4) != QString::number(CurrentDefVersionNo, 'f', 4)) {
        // A guest query does not store its country, but asks for the definitions of it.
        if (GuestQuery)
            talk_.DownloadNewDefinions(CO_COUNTRY);
        else
            talk_.DownloadNewDefinions();
        defs.Init();
    }
    if (context_.StopWatchFlg)
        WriteStopWatchLine(QStringLiteral("Query Data"));
    return true;
}

} // namespace korval::service
